import QtQuick
import Quorvane.Rooms

// The public (or official) room dialog of the list's create menu.
PublicRoomDialog {
    required property Item roomList
    official: roomList.model !== null && roomList.model.dialog === "official-room"
    onCloseRequested: roomList.closeRoomDialog()
}
