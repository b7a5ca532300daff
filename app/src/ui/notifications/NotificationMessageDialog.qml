import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The notified message: its author, its time, its text, the note when it carries more than text, and the
// button back to the conversation. Empty once the member, the session or the room is no longer the same.
Item {
    id: dialog
    required property QtObject preview
    signal closeRequested()
    // One flag for every spoiler of the text, hidden at each opening; a tap on a spoiler flips it.
    property bool spoilersRevealed: false
    implicitWidth: 740
    implicitHeight: dialog.preview.shown ? column.implicitHeight + 36 : 0

    ColumnLayout {
        id: column
        visible: dialog.preview.shown
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 18 }
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "notification-message-title"
                Layout.fillWidth: true
                text: QvTr.tr("Message concerné")
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
            }
            QvIconButton {
                objectName: "notification-message-close"
                icon.source: "qrc:/quorvane/notifications/icons/close.svg"
                toolTip: QvTr.tr("Fermer")
                onClicked: dialog.closeRequested()
            }
        }
        StreamerSensitive {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            kind: QvStreamerMode.Private
            message: QvTr.tr("Message masqué — mode streamer")
            ColumnLayout {
                width: parent.width
                spacing: 0
                Item { implicitHeight: 16 }
                Text {
                    objectName: "notification-message-author"
                    text: dialog.preview.author
                    color: QvTheme.palette.text
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.ExtraBold
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    objectName: "notification-message-time"
                    Layout.topMargin: 6
                    text: dialog.preview.time
                    color: QvTheme.palette.muted
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                }
                Item { implicitHeight: 14 }
                // The text as the message card writes it (its markup, spoilers hidden), into the field's
                // document by the formatter: never read as HTML.
                TextEdit {
                    id: body
                    objectName: "notification-message-text"
                    visible: dialog.preview.text !== ""
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    color: QvTheme.palette.text
                    selectionColor: QvTheme.palette.accentSoft
                    onLinkActivated: (link) => formatter.activate(link)
                    Component.onCompleted: formatter.document = body.textDocument
                }
                MessageBodyDocument {
                    id: formatter
                    body: dialog.preview.text
                    mentions: dialog.preview.mentions
                    spoilersRevealed: dialog.spoilersRevealed
                    fontSize: 15
                    fontFamily: dialog.preview.fontFamily
                    palette: QvTheme.palette
                    onSpoilerTapped: dialog.spoilersRevealed = !dialog.spoilersRevealed
                }
                Text {
                    objectName: "notification-message-note"
                    visible: dialog.preview.noteShown
                    textFormat: Text.PlainText
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: QvTr.tr("Ce message contient un média ou une pièce jointe. Consultez la discussion pour le voir.")
                    color: QvTheme.palette.muted
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
                QvButton {
                    objectName: "notification-message-open"
                    Layout.topMargin: 20
                    icon.source: "qrc:/quorvane/notifications/icons/chat.svg"
                    text: QvTr.tr("Voir la discussion")
                    onClicked: dialog.closeRequested()
                }
            }
        }
    }
}
