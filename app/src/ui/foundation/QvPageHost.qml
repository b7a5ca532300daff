import QtQuick
import Quorvane.Foundation

// Holds one page of a navigator; the page fills it.
FocusScope {
    id: host
    property QvRoute route
    property alias slot: slot
    readonly property Item content: route ? route.content : null

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Item {
        id: slot
        anchors.fill: parent
    }
    Binding { target: host.content; property: "width"; value: slot.width; when: host.content !== null }
    Binding { target: host.content; property: "height"; value: slot.height; when: host.content !== null }
}
