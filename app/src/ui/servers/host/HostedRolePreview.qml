import QtQuick
import Quorvane.Servers

ServerRolePreview {
    required property Item host
    model: ServerScreens.rolePreview
    preferredWidth: Math.min(680, host.width - 32)
    screenHeight: host.height
    onDismissed: ServerScreens.closeRolePreview()
}
