import QtQuick
import Quorvane.Conversations

// The options menu of the room list's tiles: its menu and dialogs, no button of its own. Made at the first
// tile's menu and kept, so that a dialog it opened outlives the next choice of a tile.
RoomManagementMenu {
    id: part
    required property Item shell
    objectName: "room-list-options"
    menuOnly: true
    function openFor(type, id) {
        roomType = type
        roomId = id
        popupMenu()
    }
}
