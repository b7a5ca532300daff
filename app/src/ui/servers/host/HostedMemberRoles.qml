import QtQuick
import Quorvane.Servers

ServerMemberRolesDialog {
    required property Item host
    model: ServerScreens.moderation.memberRoles
    onDismissed: ServerScreens.moderation.close("_ServerMemberRolesDialog")
}
