import QtQuick
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n

// The room views' snack bar: the shared notice, at the foot of the view that shows it.
Rectangle {
    id: bar
    readonly property string text: RoomScreens.notice ? RoomScreens.notice.text : ""
    objectName: "rooms-notice"
    visible: text !== ""
    z: 20
    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
    width: Math.min(parent.width - 32, label.implicitWidth + 32)
    height: label.implicitHeight + 20
    radius: 8
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line
    Text {
        id: label
        objectName: "rooms-notice-text"
        anchors.centerIn: parent
        width: parent.width - 32
        wrapMode: Text.Wrap
        // Server messages have no translation and show as they came.
        text: QvTr.tr(bar.text)
        color: QvTheme.palette.text
        font.pixelSize: 14
    }
}
