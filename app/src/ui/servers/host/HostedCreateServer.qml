import QtQuick
import Quorvane.Servers

CreateServerDialog {
    required property Item host
    model: ServerScreens.createDialog
    onDismissed: ServerScreens.closeCreateDialog()
}
