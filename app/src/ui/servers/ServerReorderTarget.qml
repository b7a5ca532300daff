import QtQuick
import Quorvane.Foundation

// Wraps one row of a server's channel lists (a category header, a text channel, a voice channel): with the
// right to manage channels the row can be dragged, and a row of the same kind and server dropped on it lands
// just before it. The move rules and the request are the panel model's; nothing moves here until the
// server's list comes back.
Item {
    id: target
    property var panel: null
    property string itemType: "text"
    property var itemId: 0
    readonly property bool dragEnabled: !!panel && panel.canManage
    default property alias content: holder.data
    property bool accepting: false
    objectName: "reorder-" + itemType + "-" + itemId
    implicitHeight: holder.childrenRect.height

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: QvTheme.palette.accent
        opacity: drop.containsDrag && target.accepting ? 0.16 : 0
    }

    Item {
        id: holder
        width: target.width
        height: target.height
        opacity: handler.active ? 0.35 : 1
        z: handler.active ? 10 : 0
        readonly property var payload: target.panel ? target.panel.dragPayload(target.itemType, target.itemId) : ({})
        Drag.keys: ["quorvane-server-item"]
        Drag.source: holder
        Drag.hotSpot.x: handler.centroid.pressPosition.x
        Drag.hotSpot.y: handler.centroid.pressPosition.y
        DragHandler {
            id: handler
            enabled: target.dragEnabled
            target: holder
            onActiveChanged: {
                if (active) {
                    holder.Drag.start()
                } else {
                    holder.Drag.drop()
                    holder.x = 0
                    holder.y = 0
                }
            }
        }
    }

    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["quorvane-server-item"]
        onEntered: (drag) => {
            target.accepting = !!drag.source && target.panel.rowAccepts(target.itemType, target.itemId, drag.source.payload)
            drag.accepted = target.accepting
        }
        onExited: target.accepting = false
        onDropped: (drop) => {
            target.accepting = false
            if (drop.source)
                target.panel.dropOnRow(target.itemType, target.itemId, drop.source.payload)
        }
    }
}
