import QtQuick
import Quorvane.Servers

// The invitation preview of this home's invitations, inside the home's popup that shows it.
ServerInvitationPreview {
    required property Item shell
    model: shell.home.serverInvites.preview
    width: Math.min(480, shell.width - 32)
    availableHeight: shell.height
}
