import QtQuick
import Quorvane.Servers

JoinServerDialog {
    required property Item host
    model: ServerScreens.joinDialog
    width: Math.min(420, host.width - 32)
    onDismissed: ServerScreens.closeJoinDialog()
}
