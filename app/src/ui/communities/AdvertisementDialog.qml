import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations
import Quorvane.Communities

// Writes a new advertisement (no entry) or changes one: title, description, optional text and link, icon and
// banner (uploaded as soon as they are chosen) and, for its author, the audience. Closes after a save.
QvDialog {
    id: dialog
    property var entry: ({})
    objectName: "advertisement-editor"
    title: editor.dialogTitle
    preferredWidth: 440
    closable: !editor.busy
    readonly property var colors: QvTheme.palette

    AdvertisementEditorState {
        id: editor
        onSaved: dialog.close(true)
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    Component.onCompleted: editor.entry = dialog.entry || ({})
    Component.onDestruction: editor.dismiss()

    C.ScrollView {
        width: parent.width
        height: Math.min(contentHeight, 440)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 8
            QvLabel { text: QvTr.tr("Titre"); secondary: true }
            QvTextField {
                objectName: "advertisement-title-field"
                Layout.fillWidth: true
                maxCodePoints: 120
                text: editor.title
                onTextEdited: editor.title = text
            }
            QvLabel { text: QvTr.tr("Description"); secondary: true }
            AdvertisementTextArea {
                objectName: "advertisement-description-field"
                Layout.fillWidth: true
                lines: 3
                limit: 1000
                text: editor.description
                onEdited: (value) => editor.description = value
            }
            QvLabel { text: QvTr.tr("Texte facultatif"); secondary: true }
            AdvertisementTextArea {
                objectName: "advertisement-body-field"
                Layout.fillWidth: true
                lines: 4
                limit: 5000
                text: editor.body
                onEdited: (value) => editor.body = value
            }
            QvLabel { text: QvTr.tr("Lien facultatif"); secondary: true }
            QvTextField {
                objectName: "advertisement-link-field"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhUrlCharactersOnly
                text: editor.link
                onTextEdited: editor.link = text
            }
            ContentAudienceEditor {
                objectName: "advertisement-audience"
                Layout.fillWidth: true
                visible: editor.canEditAudience && audience !== null && audience.shown
                audience: editor.audience
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                QvButton {
                    objectName: "advertisement-icon"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: "outlined"
                    enabled: !editor.busy
                    icon.source: "qrc:/quorvane/communities/listings/icons/image.svg"
                    text: editor.iconButtonText
                    onClicked: editor.pick(false)
                }
                QvButton {
                    objectName: "advertisement-banner"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: "outlined"
                    enabled: !editor.busy
                    icon.source: "qrc:/quorvane/communities/listings/icons/landscape.svg"
                    text: editor.bannerButtonText
                    onClicked: editor.pick(true)
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "advertisement-cancel"; kind: "text"; enabled: !editor.busy; text: QvTr.tr("Annuler"); onClicked: dialog.close(undefined) },
        QvButton { objectName: "advertisement-confirm"; enabled: editor.confirmEnabled; text: editor.confirmText; onClicked: editor.save() }
    ]
}
