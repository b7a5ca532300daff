import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The listing editor: "Créer un poste serveur" for a new listing, "Modifier le serveur" for an edit.
QvDialog {
    id: dialog
    // The listing to edit, or null for a new one.
    property var entry: null
    readonly property var colors: QvTheme.palette

    objectName: "server-post-editor"
    title: editor.isNew ? QvTr.asWritten("Créer un poste serveur") : QvTr.asWritten("Modifier le serveur")
    preferredWidth: 540 + 48
    closable: !editor.busy

    ServerPostEditorState {
        id: editor
        onCloseRequested: dialog.close()
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    Component.onCompleted: editor.start(dialog.entry)
    Component.onDestruction: editor.dismiss()

    function texts() {
        return { title: titleField.text, description: descriptionField.text, prerequisites: prerequisitesField.text,
                 address: addressField.text, schedule: scheduleField.text, custom: customField.text }
    }

    C.ScrollView {
        id: scroll
        width: parent.width
        height: Math.min(contentHeight, 720 - 48 - 150)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 10
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                QvLabel { text: QvTr.tr("Serveur Quorvane"); secondary: true }
                QvComboBox {
                    objectName: "server-post-server"
                    Layout.fillWidth: true
                    enabled: editor.serverChangeable
                    model: editor.servers
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: editor.serverIndex
                    onActivated: index => editor.chooseServer(editor.servers[index].value)
                }
                Text {
                    Layout.fillWidth: true
                    text: QvTr.asWritten("Visible uniquement par les membres de ce serveur.")
                    textFormat: Text.PlainText
                    color: dialog.colors.muted
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }
            }
            ServerPostField {
                id: titleField
                Layout.fillWidth: true
                key: "title"
                label: QvTr.key("Titre")
                limit: 120
                initial: editor.initialTexts.title || ""
            }
            ServerPostField {
                id: descriptionField
                Layout.fillWidth: true
                key: "description"
                label: QvTr.key("Description")
                minLines: 3
                maxLines: 7
                limit: 5000
                initial: editor.initialTexts.description || ""
            }
            ServerPostField {
                id: prerequisitesField
                Layout.fillWidth: true
                key: "prerequisites"
                label: QvTr.key("Prérequis (facultatifs)")
                minLines: 2
                maxLines: 5
                limit: 5000
                note: QvTr.asWritten("Les liens https:// seront cliquables")
                initial: editor.initialTexts.prerequisites || ""
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                QvLabel { text: QvTr.tr("État"); secondary: true }
                QvComboBox {
                    objectName: "server-post-status-choice"
                    Layout.fillWidth: true
                    enabled: !editor.busy
                    model: editor.statusChoices.map(choice => ({ value: choice.value, text: QvTr.tr(choice.label) }))
                    textRole: "text"
                    valueRole: "value"
                    placeholder: QvTr.tr("Choisir un état")
                    currentIndex: editor.statusIndex
                    onActivated: index => editor.chooseStatus(editor.statusChoices[index].value)
                }
            }
            ServerPostField {
                id: customField
                Layout.fillWidth: true
                visible: editor.customShown
                key: "custom"
                label: QvTr.key("État personnalisé")
                limit: 64
                initial: editor.initialTexts.custom || ""
            }
            ServerPostField {
                id: addressField
                Layout.fillWidth: true
                key: "address"
                label: QvTr.key("IP / adresse de connexion (facultative)")
                limit: 255
                initial: editor.initialTexts.address || ""
            }
            ServerPostField {
                id: scheduleField
                Layout.fillWidth: true
                key: "schedule"
                label: QvTr.key("Redémarrages (facultatif)")
                limit: 255
                hint: QvTr.asWritten("ex. tous les jours à 00:00")
                initial: editor.initialTexts.schedule || ""
            }
            QvSwitch {
                objectName: "server-post-whitelist"
                text: QvTr.tr("Serveur sous whitelist")
                enabled: !editor.busy
                checked: editor.whitelistEnabled
                onToggled: editor.whitelistEnabled = checked
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "server-post-logo-button"
                    kind: "outlined"
                    enabled: !editor.busy
                    text: editor.logoPath !== "" ? QvTr.asWritten("Logo envoyé") : QvTr.asWritten("Ajouter un logo")
                    icon.source: "qrc:/quorvane/communities/listings/icons/add-photo.svg"
                    onClicked: editor.upload(false)
                }
                QvButton {
                    objectName: "server-post-banner-button"
                    kind: "outlined"
                    enabled: !editor.busy
                    text: editor.bannerPath !== "" ? QvTr.asWritten("Bannière envoyée") : QvTr.asWritten("Ajouter une bannière")
                    icon.source: "qrc:/quorvane/communities/listings/icons/landscape.svg"
                    onClicked: editor.upload(true)
                }
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !editor.busy; onClicked: dialog.close() },
        QvButton {
            objectName: "server-post-save"
            text: editor.isNew ? QvTr.asWritten("Créer") : QvTr.asWritten("Enregistrer")
            enabled: !editor.busy
            onClicked: editor.save(dialog.texts())
        }
    ]
}
