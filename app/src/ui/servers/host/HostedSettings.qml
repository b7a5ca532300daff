import QtQuick
import Quorvane.Servers

// The server settings workspace with the sections the server screens draw themselves.
ServerSettingsDialog {
    id: settingsDialog
    required property Item host
    model: ServerScreens.settingsWorkspace
    // The channels section and the channel-list colours are the server screens' own blocks.
    channelsSection: Component { ServerChannelsWorkspace { server: settingsDialog.model.serverEntry } }
    appearanceSection: Component { ServerChannelThemeSettings { server: settingsDialog.model.serverEntry } }
    // The role workspace without a frame of its own, living while its section is shown.
    rolesSection: Component {
        Item {
            id: rolesHost
            property QtObject roles: null
            // The body's height, so that the workspace's buttons end inside it (a fixed height
            // cut them off in a 720-high window); a short body scrolls it.
            property real viewHeight: 560
            objectName: "server-settings-roles"
            implicitHeight: Math.max(360, viewHeight)
            Component.onCompleted: roles = ServerScreens.roleWorkspaceSection(rolesHost, settingsDialog.model.serverId)
            Loader {
                anchors.fill: parent
                active: rolesHost.roles !== null
                sourceComponent: ServerRoleWorkspace { model: rolesHost.roles }
            }
        }
    }
    width: Math.min(1060, host.width - 32)
    availableHeight: host.height
    onDismissed: ServerScreens.closeSettingsWorkspace()
}
