import QtQuick
import Quorvane.Servers

ServerMembersDialog {
    required property Item host
    model: ServerScreens.moderation.members
    onDismissed: ServerScreens.moderation.close("_ServerMembersDialog")
}
