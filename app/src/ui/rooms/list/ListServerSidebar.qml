import QtQuick
import Quorvane.Servers as Servers

// The server sidebar in place of the list's sections while the server workspace is on.
Servers.ServerSidebarPanel {
    required property Item roomList
    closeAfterSelect: roomList.closeAfterSelect
    onChannelOpened: roomList.closeRequested()
}
