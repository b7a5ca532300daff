import QtQuick
import Quorvane.Foundation

// A modal sheet rising from the bottom edge.
FocusScope {
    id: host
    property QvRoute route
    property alias slot: slot
    readonly property Item content: route ? route.content : null
    readonly property real progress: route ? route.progress : 0

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Rectangle {
        anchors.fill: parent
        color: host.route ? host.route.barrierColor : "transparent"
        opacity: host.progress
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: host.route.dismiss()
        }
    }
    Item {
        id: slot
        objectName: "qvSheetSlot"
        width: Math.min(host.width, 640)
        height: host.content ? Math.min(host.content.implicitHeight, host.height * 9 / 16) : 0
        x: (host.width - width) / 2
        y: host.height - height * host.progress
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
    Binding { target: host.content; property: "width"; value: slot.width; when: host.content !== null }
    Binding { target: host.content; property: "height"; value: slot.height; when: host.content !== null }
}
