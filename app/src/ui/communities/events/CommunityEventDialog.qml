import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// Creates a community event or changes one: organiser server (new events, with the workspace on), title,
// description, place, local start, voice channel, icon and banner. Closes after a successful save.
QvDialog {
    id: dialog
    property var session: null
    property var event: ({})
    property real initialServerId: 0
    objectName: "community-event-editor"
    title: QvTr.tr(editor.dialogTitle)
    preferredWidth: 508
    closable: !editor.saving

    CommunityEventEditorState {
        id: editor
        session: dialog.session
        event: dialog.event || ({})
        initialServerId: dialog.initialServerId
        onSaved: dialog.close(true)
        onNotice: (text) => Qv.showNotice(dialog, QvTr.tr(text))
    }
    Component.onCompleted: editor.open()
    Component.onDestruction: editor.dismiss()

    component Counter: QvLabel {
        property string value: ""
        property int limit: 0
        Layout.alignment: Qt.AlignRight
        font.pixelSize: 11
        color: QvTheme.palette.muted
        text: Qv.codePointCount(value) + " / " + limit
    }

    Flickable {
        width: parent.width
        implicitHeight: Math.min(content.implicitHeight, 470)
        height: implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        ColumnLayout {
            id: content
            width: 460
            spacing: 6
            QvLabel { visible: editor.workspaceOn; text: QvTr.tr("Serveur organisateur"); secondary: true }
            QvComboBox {
                objectName: "community-event-server"
                visible: editor.workspaceOn
                Layout.fillWidth: true
                enabled: editor.isNew && !editor.saving
                model: editor.serverRows.map(r => r.text)
                currentIndex: editor.serverIndex
                onActivated: (index) => editor.chooseServer(index)
            }
            QvLabel { text: QvTr.tr("Titre"); secondary: true }
            QvTextField {
                objectName: "community-event-title-field"
                Layout.fillWidth: true
                maxCodePoints: 120
                text: editor.title
                onTextChanged: editor.title = text
            }
            Counter { value: editor.title; limit: 120 }
            QvLabel { text: QvTr.tr("Description facultative"); secondary: true }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.max(2, Math.min(4, descriptionField.lineCount)) * 18 + 22
                radius: 10
                color: QvTheme.palette.background
                border.color: descriptionField.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                TextEdit {
                    id: descriptionField
                    objectName: "community-event-description"
                    anchors.fill: parent
                    anchors.margins: 10
                    clip: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: editor.description
                    color: QvTheme.palette.text
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 13
                    onTextChanged: { Qv.limitCodePoints(descriptionField, 3000); editor.description = text }
                }
            }
            Counter { value: editor.description; limit: 3000 }
            QvLabel { text: QvTr.tr("Emplacement facultatif"); secondary: true }
            QvTextField {
                objectName: "community-event-location"
                Layout.fillWidth: true
                maxCodePoints: 255
                text: editor.location
                onTextChanged: editor.location = text
            }
            Counter { value: editor.location; limit: 255 }
            QvLabel { text: QvTr.tr("Début (YYYY-MM-DDTHH:MM)"); secondary: true }
            QvTextField {
                objectName: "community-event-start"
                Layout.fillWidth: true
                text: editor.startsAt
                onTextChanged: editor.startsAt = text
            }
            QvLabel { text: QvTr.tr("Salon vocal associé"); secondary: true }
            QvComboBox {
                objectName: "community-event-voice-choice"
                Layout.fillWidth: true
                model: editor.voiceRows.map(r => r.text)
                currentIndex: editor.voiceIndex
                onActivated: (index) => editor.chooseVoice(index)
            }
            RowLayout {
                Layout.topMargin: 6
                spacing: 8
                QvButton {
                    objectName: "community-event-icon"
                    kind: "outlined"
                    enabled: !editor.saving
                    text: QvTr.tr(editor.iconButtonText)
                    onClicked: editor.pickMedia(false)
                }
                QvButton {
                    objectName: "community-event-banner-button"
                    kind: "outlined"
                    enabled: !editor.saving
                    text: QvTr.tr(editor.bannerButtonText)
                    onClicked: editor.pickMedia(true)
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "community-event-cancel"; kind: "text"; enabled: !editor.saving; text: QvTr.tr("Annuler"); onClicked: dialog.close(undefined) },
        QvButton {
            objectName: "community-event-save"
            enabled: !editor.saving
            text: editor.saving ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer")
            onClicked: editor.save()
        }
    ]
}
