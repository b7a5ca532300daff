import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// Creating a text or voice channel, or changing or deleting one (`model.creating` tells which). The form and
// its request live in the model; this lays them out and asks before a deletion.
QvDialog {
    id: dialog
    property var model: null
    property bool confirmingDelete: false
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.busy
    // From the deletion question, Escape goes back to the form, as "Annuler" does there.
    function closeRequested() {
        if (dialog.confirmingDelete)
            dialog.confirmingDelete = false
        else
            dialog.dismissed()
    }
    objectName: model && model.creating ? "_CreateServerChannelDialog" : "_ServerChannelDialog"
    title: model ? model.title : ""
    preferredWidth: 460

    function labelled(entries) {
        return entries.map(e => ({ text: e.label, value: e.value }))
    }

    Flickable {
        width: parent.width
        implicitHeight: Math.min(form.implicitHeight, 520)
        height: implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 10
            visible: !dialog.confirmingDelete
            QvLabel { visible: dialog.model.showKind; text: QvTr.tr("Type de salon"); secondary: true }
            QvComboBox {
                objectName: "channel-kind"
                visible: dialog.model.showKind
                enabled: !dialog.model.busy
                Layout.fillWidth: true
                model: dialog.model.kinds.map(k => ({ text: k.label, value: k.value }))
                currentIndex: dialog.model.kinds.findIndex(k => k.value === dialog.model.kind)
                onActivated: (index) => dialog.model.kind = dialog.model.kinds[index].value
            }
            QvLabel { text: QvTr.tr("Nom du salon"); secondary: true }
            QvTextField {
                objectName: "channel-name"
                Layout.fillWidth: true
                maxCodePoints: 40
                focus: dialog.model.creating
                text: dialog.model.name
                onTextEdited: dialog.model.name = text
            }
            QvLabel { text: QvTr.tr("Icône (emoji ou caractère, facultatif)"); secondary: true }
            QvTextField {
                objectName: "channel-icon"
                Layout.fillWidth: true
                maxCodePoints: 16
                text: dialog.model.icon
                onTextEdited: dialog.model.icon = text
            }
            QvLabel { text: QvTr.tr("Catégorie"); secondary: true }
            QvComboBox {
                objectName: "channel-category"
                Layout.fillWidth: true
                enabled: !dialog.model.busy
                model: dialog.labelled(dialog.model.categories)
                currentIndex: dialog.model.categoryIndex
                onActivated: (index) => dialog.model.categoryId = dialog.model.categories[index].value
            }
            QvSwitch {
                objectName: "channel-private"
                text: QvTr.tr("Salon privé")
                enabled: !dialog.model.busy
                checked: dialog.model.isPrivate
                onToggled: dialog.model.isPrivate = checked
            }
            QvLabel {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                secondary: true
                text: dialog.model.creating ? QvTr.tr("Les permissions se règlent dans le serveur.")
                                            : QvTr.tr("Seuls les membres choisis peuvent y accéder.")
            }
            QvSwitch {
                objectName: "channel-nsfw"
                visible: dialog.model.showNsfw
                text: QvTr.tr("Salon NSFW · contenu adulte (18+)")
                enabled: !dialog.model.busy
                checked: dialog.model.nsfw
                onToggled: dialog.model.nsfw = checked
                // The 18+ picture before the label.
                icon.source: "qrc:/quorvane/servers/icons/nsfw.svg"
            }
            QvLabel {
                visible: dialog.model.showNsfw
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                secondary: true
                text: QvTr.tr("Le salon est identifié par une icône 18+.")
            }
            RowLayout {
                objectName: "channel-slowmode-label"
                visible: dialog.model.showSlowmode
                spacing: 8
                Layout.fillWidth: true
                ServerIcon {
                    iconName: "timer"
                    color: QvTheme.palette.muted
                }
                QvLabel {
                    text: QvTr.tr("Mode lent · délai entre les messages (secondes)")
                    secondary: true
                    Layout.fillWidth: true
                }
            }
            QvTextField {
                objectName: "channel-slowmode"
                visible: dialog.model.showSlowmode
                enabled: !dialog.model.busy
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhDigitsOnly
                text: dialog.model.slowmode
                onTextEdited: dialog.model.slowmode = text
            }
            QvLabel {
                visible: dialog.model.showSlowmode
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                maximumLineCount: 3
                secondary: true
                font.pixelSize: 11
                text: QvTr.tr("Facultatif : 0 désactive le délai. Maximum 21 600 secondes (6 h), par membre dans ce salon.")
            }
            // The allowed members, for a channel being changed while it is private.
            QvLabel { visible: !dialog.model.creating && dialog.model.isPrivate; text: QvTr.tr("Membres autorisés") }
            C.BusyIndicator {
                visible: !dialog.model.creating && dialog.model.isPrivate && !dialog.model.membersLoaded
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            QvLayoutRepeater {
                model: !dialog.model.creating && dialog.model.isPrivate && dialog.model.membersLoaded ? dialog.model.members : []
                delegate: QvCheckBox {
                    required property var modelData
                    objectName: "allowed-member-" + modelData.id
                    text: modelData.username
                    checked: modelData.checked
                    enabled: !dialog.model.busy
                    onToggled: dialog.model.setMemberChecked(modelData.id, checked)
                }
            }
            QvButton {
                visible: !dialog.model.creating
                kind: "outlined"
                text: QvTr.tr("Permissions avancées")
                onClicked: ServerScreens.panel.openChannelPermissions(dialog.model.channelType, dialog.model.channelId)
            }
            QvButton {
                objectName: "channel-delete"
                visible: !dialog.model.creating
                kind: "text"
                foreground: QvTheme.data.error
                enabled: !dialog.model.busy
                text: QvTr.tr("Supprimer le salon")
                onClicked: dialog.confirmingDelete = true
            }
        }
    }
    // The deletion question, in place of the form.
    ColumnLayout {
        visible: dialog.confirmingDelete
        width: parent.width
        QvLabel { text: QvTr.tr("Supprimer ce salon ?"); font.weight: Font.Bold }
        QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialog.model.deleteQuestion }
    }

    actions: [
        QvButton {
            kind: "text"
            text: QvTr.tr("Annuler")
            enabled: !dialog.model.busy
            onClicked: dialog.confirmingDelete ? dialog.confirmingDelete = false : dialog.dismissed()
        },
        QvButton {
            objectName: dialog.confirmingDelete ? "channel-delete-confirm" : "channel-save"
            text: dialog.confirmingDelete ? QvTr.tr("Supprimer") : dialog.model.saveLabel
            enabled: !dialog.model.busy
            onClicked: {
                if (dialog.confirmingDelete) {
                    dialog.confirmingDelete = false
                    dialog.model.remove()
                } else {
                    dialog.model.save()
                }
            }
        }
    ]
}
