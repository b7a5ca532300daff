import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// The translation under a message body, while it is held and shown.
Rectangle {
    id: box
    required property QtObject translation
    readonly property var colors: QvTheme.palette
    objectName: "translation-box"
    visible: translation !== null && translation.shown
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    color: Qt.rgba(colors.accent.r, colors.accent.g, colors.accent.b, 0.07)
    Rectangle { width: 3; height: parent.height; color: box.colors.accent }
    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6
        Text { textFormat: Text.PlainText; objectName: "translation-heading"; text: box.translation ? box.translation.heading : ""; color: box.colors.muted; font.pixelSize: 11 }
        TextEdit {
            objectName: "translation-text"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: box.translation ? box.translation.translation : ""
            color: box.colors.text
        }
    }
}
