import QtQuick
import QtQuick.Layouts

// The signed-in phase until the home window exists: its frame with the member's name.
Rectangle {
    id: frame
    required property QtObject model
    color: ShellColors.background

    Rectangle {
        id: rail
        width: 72
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        color: ShellColors.panel
        BrandMark { size: 44; anchors.horizontalCenter: parent.horizontalCenter; y: 16 }
    }
    Rectangle {
        id: topBar
        height: 56
        anchors { left: rail.right; right: parent.right; top: parent.top }
        color: ShellColors.panel
        border.color: ShellColors.line
        Text {
            objectName: "home-user"
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            text: frame.model.userName
            color: ShellColors.text
            font.pixelSize: 17
            font.bold: true
        }
    }
}
