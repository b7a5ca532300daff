import QtQuick
import Quorvane.Servers

ServerInvitationPreview {
    required property Item host
    model: ServerScreens.invitePreview
    width: Math.min(480, host.width - 32)
    availableHeight: host.height
}
