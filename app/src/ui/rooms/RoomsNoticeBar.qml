import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n

// The room views' snack bar: the shared notice, at the foot of the view that shows it. A popup, so that it
// stands above a dialog still open (a refused friend request keeps its dialog) instead of under its shade.
C.Popup {
    id: bar
    readonly property string text: RoomScreens.notice ? RoomScreens.notice.text : ""
    objectName: "rooms-notice"
    visible: text !== ""
    closePolicy: C.Popup.NoAutoClose
    modal: false
    focus: false
    z: 20
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(parent ? parent.width - 32 : 0, label.implicitWidth + 32)
    padding: 0
    background: Rectangle {
        radius: 8
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
    }
    contentItem: Item {
        implicitHeight: label.implicitHeight + 20
        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "rooms-notice-text"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            wrapMode: Text.Wrap
            // Server messages have no translation and show as they came.
            text: QvTr.tr(bar.text)
            color: QvTheme.palette.text
            font.pixelSize: 14
        }
    }
}
