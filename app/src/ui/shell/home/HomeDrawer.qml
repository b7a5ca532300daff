import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Shell

// The drawer of a narrow window with the navigation of the section shown, made while it is open.
Item {
    id: part
    required property Item shell
    readonly property alias drawer: drawer
    C.Drawer {
        id: drawer
        objectName: "home-drawer"
        width: Math.min(334, part.shell.width * 0.86)
        height: part.shell.height
        interactive: part.shell.home.conversationVisible
        background: Rectangle { color: ShellColors.sidebar }
        Loader {
            anchors.fill: parent
            active: drawer.visible
            sourceComponent: part.shell.navigation
        }
    }
}
