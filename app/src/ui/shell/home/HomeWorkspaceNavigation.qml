import QtQuick
import Quorvane.Shell
import Quorvane.Servers
import Quorvane.Profile

// The server workspace's navigation pane.
ServerWorkspaceNavigation {
    id: part
    required property Item shell
    inDrawer: shell.narrow
    onCloseRequested: part.shell.closeDrawer()
    // A member row of the server dialogs opens the member's profile, scoped to that server.
    memberProfileOpener: (userId, serverId) => MemberProfile.show(part.shell, ServerScreens.controller, userId, serverId)
    profileFooter: part.shell.profileFooter
}
