import QtQuick
import Quorvane.Servers

ServerAdministrationDialog {
    required property Item host
    model: ServerScreens.moderation.administration
    screenHeight: host.height
    onDismissed: ServerScreens.moderation.close("_ServerAdministrationDialog")
}
