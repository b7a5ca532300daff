import QtQuick
import Quorvane.Foundation

// The unread badge: the count in digits, no cap; nothing for an empty text (a count of 0).
Rectangle {
    id: counter
    property string text: ""
    objectName: "room-counter"
    visible: text !== ""
    implicitHeight: 20
    implicitWidth: Math.max(20, label.implicitWidth + 12)
    radius: 20
    color: QvTheme.palette.accent
    Text {
        textFormat: Text.PlainText
        id: label
        objectName: "room-counter-text"
        anchors.centerIn: parent
        text: counter.text
        font.pixelSize: 11
        font.weight: Font.Bold
        color: QvTheme.data.onPrimary
    }
}
