import QtQuick
import Quorvane.Servers

ServerChannelDialog {
    required property Item host
    model: ServerScreens.channelDialog
    onDismissed: ServerScreens.closeChannelDialog()
}
