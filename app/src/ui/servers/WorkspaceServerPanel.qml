import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// The selected server's panel: the hero with the options menu, then the channels grouped by category; the
// welcome view when no server is selected.
Rectangle {
    id: root
    property bool closeAfterSelect: false
    property real windowWidth: 1024
    readonly property var panel: ServerScreens.panel
    signal channelOpened()
    objectName: panel && panel.hasServer ? "workspace-channel-background-" + panel.serverId : "workspace-welcome-panel"
    color: QvTheme.palette.sidebar

    function openCreationMenu(x, y) {
        if (!panel || panel.creationMenu().length === 0)
            return
        creationMenu.entries = panel.creationMenu()
        creationMenu.x = Math.min(x, root.width - creationMenu.width)
        creationMenu.y = y
        creationMenu.visible = true
    }

    Flickable {
        id: welcome
        objectName: "workspace-welcome"
        visible: !root.panel || !root.panel.hasServer
        anchors { fill: parent; margins: 18 }
        contentHeight: welcomeColumn.implicitHeight
        ColumnLayout {
            id: welcomeColumn
            width: parent.width
            spacing: 12
            Text {
                text: "Bienvenue"
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Text {
                Layout.fillWidth: true
                text: "Rejoignez un serveur avec une invitation ou créez le vôtre. Vos messages privés restent accessibles."
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 12
                lineHeight: 1.65
            }
            QvButton { objectName: "workspace-welcome-create"; Layout.fillWidth: true; text: QvTr.tr("Créer un serveur"); onClicked: root.panel.createServer() }
            QvButton { objectName: "workspace-welcome-join"; Layout.fillWidth: true; kind: "outlined"; text: QvTr.tr("Rejoindre un serveur"); onClicked: root.panel.joinServer() }
        }
    }

    Flickable {
        id: channels
        objectName: !!root.panel && root.panel.hasServer ? "workspace-channels-" + root.panel.serverId : "workspace-channels"
        visible: !!root.panel && root.panel.hasServer
        anchors.fill: parent
        contentHeight: column.implicitHeight + 20
        clip: true
        ColumnLayout {
            id: column
            width: channels.width
            spacing: 0
            // Hero: never recoloured by the channel theme.
            Item {
                objectName: "workspace-server-hero"
                Layout.fillWidth: true
                implicitHeight: heroColumn.y + heroColumn.implicitHeight + 16
                Rectangle {
                    objectName: "workspace-server-banner"
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: 105
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: QvTheme.palette.accentSoft }
                        GradientStop { position: 1; color: QvTheme.palette.raised }
                    }
                }
                ColumnLayout {
                    id: heroColumn
                    x: 12
                    y: 83
                    width: parent.width - 24
                    spacing: 6
                    RowLayout {
                        spacing: 10
                        Rectangle {
                            objectName: "workspace-server-logo"
                            implicitWidth: 60; implicitHeight: 60
                            radius: 18
                            color: QvTheme.palette.sidebar
                            ServerImage {
                                anchors { fill: parent; margins: 3 }
                                radius: 15
                                color: QvTheme.palette.raised
                                initials: root.panel ? root.panel.initials : ""
                                iconPath: root.panel ? root.panel.iconPath : ""
                                textSize: 16
                            }
                        }
                        Text {
                            Layout.topMargin: 24
                            Layout.fillWidth: true
                            objectName: "workspace-server-name"
                            text: root.panel ? root.panel.name : ""
                            elide: Text.ElideRight
                            color: QvTheme.palette.text
                            font.family: QvTheme.data.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.ExtraBold
                        }
                    }
                    Text {
                        visible: !!root.panel && root.panel.official
                        text: "✓ Serveur officiel Quorvane"
                        color: QvTheme.palette.accent
                        font.pixelSize: 11
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: root.panel ? root.panel.description : ""
                        wrapMode: Text.Wrap
                        color: QvTheme.palette.muted
                        font.family: QvTheme.data.fontFamily
                        font.pixelSize: 12
                        lineHeight: 1.65
                    }
                    Item { implicitHeight: 6 }
                    WorkspaceServerOptions { Layout.fillWidth: true }
                }
                Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: QvTheme.palette.line }
            }
            Item { implicitHeight: 8 }
            Repeater {
                model: root.panel ? root.panel.rows : []
                delegate: Loader {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    sourceComponent: modelData.kind === "category" ? categoryRow : modelData.kind === "voice" ? voiceRow : textRow
                    onLoaded: item.row = modelData
                }
            }
            Text {
                objectName: "workspace-no-channel"
                visible: !!root.panel && root.panel.noChannels
                Layout.margins: 14
                Layout.fillWidth: true
                text: "Aucun salon accessible dans ce serveur."
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 12
                lineHeight: 1.65
            }
            QvButton {
                id: addButton
                objectName: "workspace-add-channel"
                visible: !!root.panel && root.panel.canManage
                Layout.topMargin: 16
                Layout.leftMargin: 10
                kind: "outlined"
                text: "+  " + QvTr.tr("Ajouter un salon ou une catégorie")
                onClicked: {
                    const p = addButton.mapToItem(root, 0, 0)
                    root.openCreationMenu(p.x, p.y)
                }
            }
        }
        MouseArea {
            anchors.fill: column
            acceptedButtons: Qt.RightButton
            enabled: !!root.panel && root.panel.canManage
            onClicked: (mouse) => {
                const p = mapToItem(root, mouse.x, mouse.y)
                root.openCreationMenu(p.x, p.y)
            }
            onPressAndHold: (mouse) => {
                const p = mapToItem(root, mouse.x, mouse.y)
                root.openCreationMenu(p.x, p.y)
            }
        }
    }

    Component {
        id: categoryRow
        Item {
            property var row: ({})
            implicitHeight: 16 + 28
            Text {
                objectName: "workspace-category-" + row.id
                anchors { left: parent.left; leftMargin: 6; bottom: parent.bottom; bottomMargin: 6 }
                text: (row.expanded ? "▾ " : "▸ ") + (row.name || "").toUpperCase()
                color: QvTheme.palette.muted
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.6
            }
            MouseArea { anchors.fill: parent; onClicked: root.panel.toggleCategory(row.key) }
        }
    }
    Component {
        id: textRow
        Rectangle {
            property var row: ({})
            objectName: "workspace-text-channel-" + row.id
            implicitHeight: (root.windowWidth >= 780 ? 38 : 44) + 3
            color: "transparent"
            Text {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: (row.channelKind === "forum" ? "💬 " : row.channelKind === "announcement" ? "📣 " : "# ") + row.name
                color: QvTheme.palette.muted
                font.pixelSize: 13
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    root.panel.openChannel(row.id)
                    if (root.closeAfterSelect)
                        root.channelOpened()
                }
            }
        }
    }
    Component {
        id: voiceRow
        // The voice channel tile comes with the call screens; this stands in under its final name.
        Rectangle {
            property var row: ({})
            objectName: "_VoiceChannelTile"
            implicitHeight: 40 + 9
            color: "transparent"
            Rectangle {
                anchors { fill: parent; bottomMargin: 9 }
                radius: 10
                color: QvTheme.palette.raised
                border.color: QvTheme.palette.line
                Text {
                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                    text: "🔊 " + row.name
                    color: QvTheme.palette.text
                    font.pixelSize: 13
                }
            }
        }
    }

    ServerPopupMenu {
        id: creationMenu
        objectName: "workspace-creation-menu"
        onChosen: (value) => root.panel.chooseCreation(value)
    }
}
