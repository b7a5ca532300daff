import QtQuick
import Quorvane.Servers

ServerRolesDialog {
    required property Item host
    model: ServerScreens.roleWorkspace
    preferredWidth: Math.min(1040, host.width - 32)
    onDismissed: ServerScreens.closeRoleWorkspace()
}
