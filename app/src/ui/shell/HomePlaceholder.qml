import QtQuick
import Quorvane.L10n

// A part of the home whose view comes later: its title, centred, in a box that names it.
Rectangle {
    id: placeholder
    property string title: ""
    // The part's name, for tests and for a person looking at the screen.
    property string part: ""
    default property alias extra: column.data
    objectName: part
    color: "transparent"
    border.color: ShellColors.line
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 14
        Text {
            objectName: placeholder.part + "-title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: QvTr.tr(placeholder.title)
            color: ShellColors.text
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.part
            color: ShellColors.muted
            font.pixelSize: 12
        }
    }
}
