import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// The server workspace's navigation pane: header, rail of servers with the create and join buttons, and
// the selected server's panel; the signed-in member's footer under them.
Rectangle {
    id: root
    objectName: "workspace-navigation"
    property bool inDrawer: false
    // Opens a member's profile for the server dialogs (user id, server id).
    property var memberProfileOpener: null
    // The signed-in member's footer at the foot of the pane: the home gives it.
    property Component profileFooter: null
    property real windowWidth: Window.width > 0 ? Window.width : 1024
    signal closeRequested()
    readonly property var nav: ServerScreens.navigation
    color: QvTheme.palette.sidebar

    Rectangle {
        id: header
        objectName: "workspace-header"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 73
        color: "transparent"
        RowLayout {
            anchors { fill: parent; leftMargin: 18; rightMargin: 12 }
            spacing: 10
            Rectangle { width: 9; height: 9; radius: 4.5; color: QvTheme.palette.accent }
            Text {
                objectName: "workspace-title"
                Layout.fillWidth: true
                text: root.nav ? root.nav.headerTitle : QvTr.tr("Mes serveurs")
                elide: Text.ElideRight
                maximumLineCount: 1
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            QvIconButton {
                visible: root.inDrawer
                objectName: "workspace-close"
                icon.source: "qrc:/quorvane/servers/icons/close.svg"
                toolTip: QvTr.tr("Fermer le menu des serveurs")
                onClicked: root.closeRequested()
            }
        }
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: QvTheme.palette.line }
    }

    Rectangle {
        id: rail
        objectName: "workspace-server-rail"
        anchors { left: parent.left; top: header.bottom; bottom: footer.top }
        width: root.nav ? root.nav.railWidth(root.windowWidth) : 60
        color: QvTheme.palette.rail
        Rectangle { anchors { right: parent.right; top: parent.top; bottom: parent.bottom } width: 1; color: QvTheme.palette.line }
        Flickable {
            anchors { fill: parent; margins: 7; rightMargin: 8 }
            contentHeight: railColumn.implicitHeight
            clip: true
            Column {
                id: railColumn
                width: parent.width
                spacing: 10
                Repeater {
                    model: root.nav ? root.nav.railButtons : []
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "workspace-rail-" + modelData.id
                        width: railColumn.width
                        height: 44
                        radius: modelData.selected ? 11 : 16
                        color: modelData.selected ? QvTheme.palette.accentSoft : QvTheme.palette.raised
                        border.color: modelData.selected ? QvTheme.palette.accent : QvTheme.palette.line
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.checked: modelData.selected
                        ServerImage { anchors.fill: parent; radius: parent.radius; initials: modelData.initials; source: modelData.iconSource }
                        MouseArea { anchors.fill: parent; onClicked: root.nav.select(modelData.id) }
                        QvToolTip { text: modelData.label }
                    }
                }
                Repeater {
                    model: [{ key: "create", label: QvTr.tr("Créer un serveur"), icon: "plus" }, { key: "join", label: QvTr.tr("Rejoindre avec un lien"), icon: "north-east" }]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "workspace-rail-" + modelData.key
                        width: railColumn.width
                        height: 44
                        radius: 16
                        color: QvTheme.palette.raised
                        border.color: QvTheme.palette.line
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        ServerIcon {
                            anchors.centerIn: parent
                            iconName: modelData.icon
                            size: 22
                            color: QvTheme.palette.accent
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: modelData.key === "create" ? root.nav.createServer() : root.nav.joinServer()
                        }
                        QvToolTip { text: modelData.label }
                    }
                }
            }
        }
    }

    // The server screens' dialogs and notices cover the whole window. The narrow window holds this
    // navigation twice (its hidden pane and its drawer): only the first to claim the host draws them. The
    // drawer steps aside when one of them shows, whichever navigation draws it: the drawer is drawn over the
    // window's content, the host included.
    readonly property bool dialogsShowing: ServerScreens.dialogHost !== null && ServerScreens.dialogHost.item
                                           ? ServerScreens.dialogHost.item.showing : false
    onDialogsShowingChanged: if (dialogsShowing && root.inDrawer && root.visible) root.closeRequested()
    Loader {
        id: dialogHost
        objectName: "server-dialog-host"
        parent: root.Window.contentItem
        anchors.fill: parent
        readonly property bool drawing: ServerScreens.dialogHost === dialogHost
        active: drawing
        Component.onCompleted: ServerScreens.claimDialogHost(dialogHost)
        Component.onDestruction: ServerScreens.releaseDialogHost(dialogHost)
        Connections {
            target: ServerScreens
            function onDialogHostChanged() {
                if (ServerScreens.dialogHost === null)
                    ServerScreens.claimDialogHost(dialogHost)
            }
        }
        sourceComponent: ServerDialogHost { memberProfileOpener: root.memberProfileOpener; toolTipContext: root }
    }

    WorkspaceServerPanel {
        anchors { left: rail.right; right: parent.right; top: header.bottom; bottom: footer.top }
        closeAfterSelect: root.inDrawer
        onChannelOpened: root.closeRequested()
        windowWidth: root.windowWidth
    }

    Loader {
        id: footer
        objectName: "workspace-footer"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: item ? item.implicitHeight : 0
        sourceComponent: root.profileFooter
    }
}
