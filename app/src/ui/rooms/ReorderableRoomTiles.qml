import QtQuick
import Quorvane.Foundation
import Quorvane.Calls as Calls

// The rooms (or voice rooms) of one section, dragged into a new order after a long press. A drop hands the
// list model the toolkit's pair: the old index and the new one, which counts the dragged row. The rows do
// not move by themselves: the server's order comes back with the refresh.
Column {
    id: list
    required property var rows
    required property int section
    required property QtObject model
    property bool voice: false
    property int dragIndex: -1
    property int target: -1
    readonly property real rowHeight: 42
    signal opened(int id)
    signal menuRequested(int id, real sceneX, real sceneY)
    signal manageRequested(int id)
    signal roomMenuRequested(var room)

    // The slot under a point given in scene coordinates (voice rows grow with their members).
    function slotAt(sceneY) {
        const local = mapFromItem(null, 0, sceneY).y
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item && local < item.y + item.height)
                return i
        }
        return Math.max(0, rows.length - 1)
    }
    function finish() {
        if (dragIndex >= 0 && target >= 0)
            model.drop(section, voice, dragIndex, target > dragIndex ? target + 1 : target)
        dragIndex = -1
        target = -1
    }

    Repeater {
        id: repeater
        model: list.rows
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: (list.voice ? "reorder-voice-" : "reorder-public-") + modelData.id
            width: list.width
            height: list.voice ? Math.max(list.rowHeight, tileLoader.implicitHeight + 2) : list.rowHeight
            Rectangle {
                visible: list.target === row.index && list.dragIndex !== row.index
                anchors { left: parent.left; right: parent.right; top: list.target < list.dragIndex ? parent.top : undefined; bottom: list.target > list.dragIndex ? parent.bottom : undefined }
                height: 2
                color: QvTheme.palette.accent
            }
            Loader {
                id: tileLoader
                width: parent.width
                height: list.voice ? implicitHeight : 40
                opacity: list.dragIndex === row.index ? 0.55 : 1
                sourceComponent: list.voice ? voiceTile : roomTile
            }
            Component {
                id: roomTile
                RoomTile {
                    room: row.modelData
                    reorderable: true
                    onOpened: list.opened(row.modelData.id)
                    onMenuRequested: function(x, y) { list.menuRequested(row.modelData.id, x, y) }
                    onManageRequested: list.manageRequested(row.modelData.id)
                    onRoomMenuRequested: list.roomMenuRequested(row.modelData)
                    onDragStarted: { list.dragIndex = row.index; list.target = row.index }
                    onDragMoved: function(y) { list.target = list.slotAt(y) }
                    onDragFinished: list.finish()
                }
            }
            Component {
                id: voiceTile
                Calls.VoiceChannelTile {
                    channel: row.modelData
                    reorderable: true
                    onDragStarted: { list.dragIndex = row.index; list.target = row.index }
                    onDragMoved: function(y) { list.target = list.slotAt(y) }
                    onDragFinished: list.finish()
                }
            }
        }
    }
}
