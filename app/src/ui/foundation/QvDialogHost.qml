import QtQuick
import Quorvane.Foundation

// A modal dialog over the barrier, centred, fading with the route's transition.
FocusScope {
    id: host
    property QvRoute route
    property alias slot: slot
    readonly property Item content: route ? route.content : null
    readonly property real progress: route ? route.progress : 0

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Rectangle {
        objectName: "qvBarrier"
        anchors.fill: parent
        color: host.route ? host.route.barrierColor : "transparent"
        opacity: host.progress
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            // A dialog that must not be left now (`closable` false: a save in flight) stays.
            onClicked: if (!host.content || host.content.closable !== false) host.route.dismiss()
        }
    }
    Item {
        id: slot
        objectName: "qvDialogSlot"
        anchors.centerIn: parent
        width: host.content ? Math.min(Math.max(host.content.implicitWidth, 280), host.width - 80) : 0
        height: host.content ? Math.min(host.content.implicitHeight, host.height - 48) : 0
        opacity: host.progress
        // Clicks on the dialog never reach the barrier.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
    Binding { target: host.content; property: "width"; value: slot.width; when: host.content !== null }
    Binding { target: host.content; property: "height"; value: slot.height; when: host.content !== null }
}
