import QtQuick
import Quorvane.L10n
import Quorvane.Foundation

// While streamer mode is on, a bar across the top says so and offers to switch it off.
Item {
    id: frame
    default property alias content: body.data
    readonly property bool active: QvStreamerMode.enabled

    Rectangle {
        id: bar
        objectName: "qvStreamerBar"
        visible: frame.active
        width: parent.width
        height: frame.active ? 36 : 0
        color: QvTheme.data.primaryContainer
        Behavior on color { ColorAnimation { duration: 200 } }
        // Its content (and the button module it draws with) is made only while the mode is on: the start-up and
        // sign-in pages show no bar and load no Quick Controls for it.
        Loader {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            active: frame.active
            source: "StreamerBar.qml"
        }
    }
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
