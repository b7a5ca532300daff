import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.Calls
import Quorvane.Rooms
import Quorvane.L10n

// The selected server's panel: the hero with the options menu, then the channels grouped by category; the
// welcome view when no server is selected.
Rectangle {
    id: root
    property bool closeAfterSelect: false
    property real windowWidth: 1024
    readonly property var panel: ServerScreens.panel
    // The server's channel-list colours; the hero keeps the ambient palette.
    readonly property var themed: panel && panel.hasServer ? panel.channelColors : ({})
    readonly property color channelBackground: themed.background || QvTheme.palette.sidebar
    readonly property color channelText: themed.text || QvTheme.palette.text
    readonly property color channelMuted: themed.muted || QvTheme.palette.muted
    readonly property color channelAccent: themed.accent || QvTheme.palette.accent
    readonly property color channelSurface: themed.surface || QvTheme.data.highlight
    // The palette the channel rows are drawn with: the ambient one under the server's channel colours.
    readonly property var channelPalette: Object.keys(themed).length > 0 ? ServerScreens.channelPalette(QvTheme.palette, themed)
                                                                           : QvTheme.palette
    signal channelOpened()
    objectName: panel && panel.hasServer ? "workspace-channel-background-" + panel.serverId : "workspace-welcome-panel"
    color: channelBackground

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
                text: QvTr.tr("Bienvenue")
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: QvTr.tr("Rejoignez un serveur avec une invitation ou créez le vôtre. Vos messages privés restent accessibles.")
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
                Rectangle { anchors.fill: parent; color: QvTheme.palette.sidebar }
                Rectangle {
                    objectName: "workspace-server-banner"
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    height: 105
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: QvTheme.palette.accentSoft }
                        GradientStop { position: 1; color: QvTheme.palette.raised }
                    }
                    Image {
                        anchors.fill: parent
                        source: root.panel ? root.panel.bannerSource : ""
                        visible: status === Image.Ready
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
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
                                source: root.panel ? root.panel.iconSource : ""
                                textSize: 16
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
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
                        textFormat: Text.PlainText
                        visible: !!root.panel && root.panel.official
                        text: QvTr.tr("✓ Serveur officiel Quorvane")
                        color: QvTheme.palette.accent
                        font.pixelSize: 11
                    }
                    Text {
                        textFormat: Text.PlainText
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
                    // At most a third of the panel, never under three entries: the channels stay in view.
                    WorkspaceServerOptions { Layout.fillWidth: true; maximumListHeight: Math.max(3 * 42, channels.height / 3) }
                }
                Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: QvTheme.palette.line }
            }
            Item {
                objectName: root.panel && root.panel.hasServer ? "workspace-channel-theme-" + root.panel.serverId : ""
                implicitHeight: 8
            }
            QvLayoutRepeater {
                model: root.panel ? root.panel.rows : []
                delegate: Loader {
                    required property var modelData
                    QvTheme.data: ServerScreens.channelTheme(root.channelPalette)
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
                textFormat: Text.PlainText
                Layout.margins: 14
                Layout.fillWidth: true
                text: QvTr.tr("Aucun salon accessible dans ce serveur.")
                wrapMode: Text.Wrap
                color: root.channelMuted
                font.pixelSize: 12
                lineHeight: 1.65
            }
            QvButton {
                id: addButton
                objectName: "workspace-add-channel"
                visible: !!root.panel && root.panel.canManage
                Layout.topMargin: 16
                Layout.leftMargin: 8
                // Never past the panel's edge, and its words whole beside the plus in the panel's width (268
                // beside the rail): the plus, the gap and the paddings are a little smaller than an outlined
                // button's own, which would leave the words too little room.
                Layout.maximumWidth: column.width - 16
                leftPadding: 10
                rightPadding: 10
                spacing: 4
                icon.width: 14
                icon.height: 14
                kind: "outlined"
                foreground: root.channelAccent
                icon.source: "qrc:/quorvane/servers/icons/plus.svg"
                text: QvTr.tr("Ajouter un salon ou une catégorie")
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
        ServerReorderTarget {
            id: header
            property var row: ({})
            panel: root.panel
            itemType: "category"
            itemId: row.id || 0
            Item {
                width: header.width
                implicitHeight: 16 + 28
                // A channel dropped here moves into this category.
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: channelDrop.containsDrag && channelDrop.accepting ? Qt.rgba(root.channelAccent.r, root.channelAccent.g, root.channelAccent.b, 0.2) : "transparent"
                }
                Row {
                    anchors { left: parent.left; leftMargin: 2; bottom: parent.bottom; bottomMargin: 4 }
                    spacing: 2
                    ServerIcon {
                        objectName: "workspace-category-arrow-" + header.row.id
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: header.row.expanded ? "chevron-down" : "chevron-right"
                        color: root.channelMuted
                    }
                    Text {
                        objectName: "workspace-category-" + header.row.id
                        anchors.verticalCenter: parent.verticalCenter
                        text: header.row.name || "SALONS"
                        color: root.channelMuted
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: 800
                        font.letterSpacing: 0.4
                    }
                }
                // A tap folds the category; a secondary click or a long press opens its menu at the pointer.
                TapHandler {
                    id: headerTap
                    onTapped: root.panel.toggleCategory(header.row.key)
                    onLongPressed: {
                        if (root.panel.canManage) {
                            const p = root.mapFromItem(null, headerTap.point.scenePosition.x, headerTap.point.scenePosition.y)
                            root.openCategoryMenu(header.row.id, p.x, p.y, true)
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    enabled: root.panel.canManage
                    onClicked: (mouse) => {
                        const p = mapToItem(root, mouse.x, mouse.y)
                        root.openCategoryMenu(header.row.id, p.x, p.y, true)
                    }
                }
                ServerIcon {
                    objectName: "workspace-category-menu-" + header.row.id
                    visible: root.panel.canManage
                    anchors { right: parent.right; rightMargin: 8; bottom: parent.bottom; bottomMargin: 4 }
                    iconName: "more-horiz"
                    color: root.channelMuted
                    // Takes the click, so that the header under it does not fold the category as well.
                    MouseArea {
                        objectName: "workspace-category-menu-area-" + header.row.id
                        anchors { fill: parent; margins: -6 }
                        QvToolTip { text: QvTr.tr("Gérer la catégorie") }
                        onClicked: {
                            const p = header.mapToItem(root, header.width - 230, header.height)
                            root.openCategoryMenu(header.row.id, p.x, p.y)
                        }
                    }
                }
                DropArea {
                    id: channelDrop
                    property bool accepting: false
                    anchors.fill: parent
                    keys: ["quorvane-server-item"]
                    onEntered: (drag) => {
                        accepting = !!drag.source && root.panel.headerAccepts(drag.source.payload)
                        drag.accepted = accepting
                    }
                    onExited: accepting = false
                    onDropped: (drop) => {
                        accepting = false
                        if (drop.source)
                            root.panel.dropOnCategory(header.row.id, drop.source.payload)
                    }
                }
            }
        }
    }
    Component {
        id: textRow
        ServerReorderTarget {
            id: textTarget
            property var row: ({})
            panel: root.panel
            itemType: "text"
            itemId: row.id || 0
            Item {
                width: textTarget.width
                implicitHeight: tile.height + 3
                RoomTile {
                    id: tile
                    objectName: "workspace-text-channel-" + textTarget.row.id
                    width: parent.width
                    height: root.windowWidth >= 780 ? 38 : 44
                    room: textTarget.row
                    // The row drags: taps and presses are the panel's handlers, which give way to the drag.
                    handlesPointer: false
                    onManageRequested: root.panel.manageChannel("text", textTarget.row.id)
                }
                TapHandler {
                    onTapped: {
                        root.panel.openChannel(textTarget.row.id)
                        if (root.closeAfterSelect)
                            root.channelOpened()
                    }
                    onLongPressed: {
                        const p = root.mapFromItem(null, point.scenePosition.x, point.scenePosition.y)
                        root.openChannelMenu(textTarget.row.id, p.x, p.y)
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => {
                        const p = root.mapFromItem(null, point.scenePosition.x, point.scenePosition.y)
                        root.openChannelMenu(textTarget.row.id, p.x, p.y)
                    }
                }
            }
        }
    }
    Component {
        id: voiceRow
        ServerReorderTarget {
            id: voiceTarget
            property var row: ({})
            panel: root.panel
            itemType: "voice"
            itemId: row.id || 0
            VoiceChannelTile {
                width: voiceTarget.width
                channel: voiceTarget.row.channel || ({})
            }
        }
    }

    function openCategoryMenu(categoryId, x, y, atPointer) {
        const entries = root.panel.categoryMenu(atPointer === true)
        if (entries.length === 0)
            return
        categoryMenu.categoryId = categoryId
        categoryMenu.entries = entries
        categoryMenu.x = Math.max(0, Math.min(x, root.width - categoryMenu.width))
        categoryMenu.y = y
        categoryMenu.visible = true
    }
    function openChannelMenu(channelId, x, y) {
        const entries = root.panel.channelMenu(channelId)
        if (entries.length === 0)
            return
        channelMenu.channelId = channelId
        channelMenu.entries = entries
        channelMenu.x = Math.max(0, Math.min(x, root.width - channelMenu.width))
        channelMenu.y = Math.max(0, Math.min(y, root.height - channelMenu.height))
        channelMenu.visible = true
    }
    ServerPopupMenu {
        id: channelMenu
        property var channelId: 0
        objectName: "workspace-channel-menu"
        onChosen: (value) => root.panel.chooseChannelEntry(channelId, value)
    }
    ServerPopupMenu {
        id: categoryMenu
        property var categoryId: 0
        objectName: "workspace-category-menu"
        onChosen: (value) => root.panel.chooseCategoryEntry(categoryId, value)
    }

    ServerPopupMenu {
        id: creationMenu
        objectName: "workspace-creation-menu"
        onChosen: (value) => root.panel.chooseCreation(value)
    }
}
