import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// "Créer une story": a message, an optional picture and the audience; "Publier" uploads the picture, then
// creates the story, and the dialog closes. A refusal is a notice and the dialog keeps what was entered.
QvDialog {
    id: dialog
    objectName: "story-creation-dialog"
    title: QvTr.tr("Créer une story")
    preferredWidth: 528
    readonly property var colors: QvTheme.palette

    StoryCreationState {
        id: creation
        onCloseRequested: dialog.close()
        onNotice: (text) => Qv.showNotice(dialog, QvTr.tr(text))
    }

    C.ScrollView {
        width: 480
        height: Math.min(contentHeight, 460)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 12
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 44
                radius: 12
                color: dialog.colors.accentSoft
                RowLayout {
                    anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                    spacing: 10
                    Image { source: "qrc:/quorvane/conversations/stories/icons/stories.svg"; sourceSize: Qt.size(20, 20) }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: QvTr.tr("Visible pendant 24 heures."); color: dialog.colors.text; font.pixelSize: 13 }
                }
            }
            QvLabel { text: QvTr.tr("Votre message"); secondary: true }
            C.TextArea {
                textFormat: TextEdit.PlainText
                id: message
                objectName: "story-message"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(3 * 20 + 24, Math.min(6 * 20 + 24, implicitHeight))
                placeholderText: QvTr.tr("Une actualité à partager ?")
                wrapMode: TextEdit.Wrap
                color: dialog.colors.text
                placeholderTextColor: dialog.colors.faint
                font.pixelSize: 13
                focus: true
                onTextChanged: Qv.limitCodePoints(this, 500)
                background: Rectangle { radius: 10; color: dialog.colors.background; border.color: message.activeFocus ? dialog.colors.accent : dialog.colors.line }
            }
            Text { textFormat: Text.PlainText; Layout.alignment: Qt.AlignRight; text: Qv.codePointCount(message.text) + "/500"; color: dialog.colors.faint; font.pixelSize: 11 }
            QvButton {
                objectName: "story-image"
                kind: "outlined"
                Layout.fillWidth: true
                text: QvTr.tr(creation.imageLabel)
                onClicked: creation.chooseImage()
            }
            PickedImagePreview {
                objectName: "story-image-preview"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                source: creation.imagePreview
                previewHeight: 156
            }
            ContentAudienceEditor { Layout.fillWidth: true; audience: creation.audience }
            Text { textFormat: Text.PlainText; text: QvTr.tr("Visible pendant 24 heures."); color: dialog.colors.muted; font.pixelSize: 12 }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !creation.busy; onClicked: dialog.close() },
        QvButton { objectName: "story-publish"; text: QvTr.tr("Publier"); enabled: !creation.busy; onClicked: creation.publish(message.text) }
    ]
}
