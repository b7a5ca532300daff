import QtQuick
import Quorvane.Foundation

// A popup menu at its position, kept inside the overlay; a click elsewhere dismisses it.
FocusScope {
    id: host
    property QvRoute route
    property alias slot: slot
    readonly property Item content: route ? route.content : null
    readonly property real progress: route ? route.progress : 0
    readonly property real margin: 8

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: host.route.dismiss()
    }
    Item {
        id: slot
        objectName: "qvMenuSlot"
        width: host.content ? Math.min(host.content.implicitWidth, host.width - 2 * host.margin) : 0
        height: host.content ? Math.min(host.content.implicitHeight, host.height - 2 * host.margin) : 0
        x: host.route ? Math.max(host.margin, Math.min(host.route.position.left, host.width - width - host.margin)) : 0
        y: {
            if (!host.route)
                return 0
            const top = host.route.position.top
            if (top + height <= host.height - host.margin)
                return top
            return Math.max(host.margin, top - height)
        }
        opacity: host.progress
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
    Binding { target: host.content; property: "width"; value: slot.width; when: host.content !== null }
    Binding { target: host.content; property: "height"; value: slot.height; when: host.content !== null }
}
