import QtQuick
import Quorvane.Foundation

// One button of the stories strip: a 51 px ring (accent unless the story was seen) around the picture, the
// initials or the add icon, and the label under it, shown as it is.
Item {
    id: button
    property string label: ""
    property bool add: false
    property bool seen: false
    property url avatar: ""
    property string profileColor: "#7c8cff"
    property Component avatarDelegate: null
    signal tapped()
    width: 58
    height: 51 + 4 + 14
    readonly property var colors: QvTheme.palette

    Rectangle {
        id: ring
        objectName: "story-ring"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 51
        height: 51
        radius: 25.5
        color: "transparent"
        border.width: 2
        border.color: button.add || !button.seen ? button.colors.accent : button.colors.faint
        Rectangle {
            visible: button.add
            anchors.centerIn: parent
            width: 47; height: 47; radius: 23.5
            color: button.colors.accentSoft
            Text {
                objectName: "story-add-icon"
                anchors.centerIn: parent
                text: "+"
                color: button.colors.accent
                textFormat: Text.PlainText
                font.pixelSize: 28
                font.weight: Font.Bold
            }
        }
        // Without the home's avatar (previews), the initial on the profile colour.
        Rectangle {
            visible: !button.add && button.avatarDelegate === null
            anchors.centerIn: parent
            width: 47; height: 47; radius: 23.5
            color: button.profileColor
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: button.label.charAt(0).toUpperCase(); color: "white"; font.pixelSize: 16; font.weight: Font.Black }
        }
        Loader {
            active: !button.add && button.avatarDelegate !== null
            anchors.centerIn: parent
            width: 47
            height: 47
            sourceComponent: button.avatarDelegate
            onLoaded: {
                item.size = 47
                item.userName = Qt.binding(() => button.label)
                item.profileColor = Qt.binding(() => button.profileColor)
                item.source = Qt.binding(() => button.avatar)
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors { top: ring.bottom; topMargin: 4; horizontalCenter: parent.horizontalCenter }
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: button.label
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 10
        font.weight: Font.Bold
        color: button.colors.text
    }
    MouseArea {
        objectName: "story-button-area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
