import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The private reply to a story: a field that takes the focus at once and "Envoyer". The viewer closes the
// sheet when the reply went out; a refusal is a notice over the sheet, which keeps the text.
Rectangle {
    id: sheet
    property QvRoute route
    property QtObject viewer: null
    objectName: "story-reply-sheet"
    implicitHeight: layout.implicitHeight + 36
    color: QvTheme.palette.raised
    radius: 16
    readonly property var colors: QvTheme.palette

    Connections {
        target: sheet.viewer
        function onReplyFailed(text) { Qv.showNotice(sheet, text) }
    }
    RowLayout {
        id: layout
        anchors { fill: parent; margins: 18 }
        spacing: 10
        C.TextArea {
            textFormat: TextEdit.PlainText
            id: field
            objectName: "story-reply-field"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(4 * 20 + 20, Math.max(40, implicitHeight))
            placeholderText: QvTr.tr("Répondre en privé…")
            wrapMode: TextEdit.Wrap
            color: sheet.colors.text
            placeholderTextColor: sheet.colors.faint
            focus: true
            onTextChanged: Qv.limitCodePoints(this, 1000)
            Component.onCompleted: forceActiveFocus()
            background: Rectangle { radius: 10; color: sheet.colors.background; border.color: field.activeFocus ? sheet.colors.accent : sheet.colors.line }
        }
        QvButton {
            objectName: "story-reply-send"
            icon.source: "qrc:/quorvane/conversations/stories/icons/send.svg"
            text: QvTr.tr("Envoyer")
            onClicked: sheet.viewer.reply(field.text)
        }
    }
}
