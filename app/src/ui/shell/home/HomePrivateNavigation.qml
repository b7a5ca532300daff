import QtQuick
import Quorvane.Rooms

// The navigation pane beside an open private conversation.
PrivateConversationNavigation {
    id: part
    required property Item shell
    closeAfterSelect: shell.narrow
    onBackRequested: part.shell.home.selectSection(1)
    onCloseRequested: part.shell.closeDrawer()
}
