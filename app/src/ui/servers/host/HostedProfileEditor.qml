import QtQuick
import Quorvane.Servers

ServerProfileEditor {
    required property Item host
    model: ServerScreens.profileEditor
    onDismissed: ServerScreens.closeProfileEditor()
}
