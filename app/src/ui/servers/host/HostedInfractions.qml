import QtQuick
import Quorvane.Servers

ServerInfractionsDialog {
    required property Item host
    model: ServerScreens.moderation.infractions
    screenHeight: host.height
    onDismissed: ServerScreens.moderation.close("_ServerInfractionsDialog")
}
