import QtQuick
import Quorvane.Servers

ServerPermissionsDialog {
    required property Item host
    model: ServerScreens.permissionsDialog
    onDismissed: ServerScreens.closePermissionsDialog()
}
