import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.Calls
import Quorvane.Rooms
import Quorvane.L10n

// The sidebar of the classic room list while the workspace is on: a header with join and create, and one
// card per server with its channels by category and its menus.
Rectangle {
    id: root
    objectName: "server-sidebar"
    property bool closeAfterSelect: false
    signal channelOpened()
    readonly property var sidebar: ServerScreens.sidebar
    color: QvTheme.palette.sidebar

    function openMenu(menu, entries, x, y) {
        if (entries.length === 0)
            return
        menu.entries = entries
        menu.x = Math.max(0, Math.min(x, root.width - menu.width))
        menu.y = Math.max(0, Math.min(y, root.height - menu.height))
        menu.visible = true
    }

    RowLayout {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        Text {
            objectName: "server-sidebar-title"
            Layout.fillWidth: true
            text: root.sidebar ? root.sidebar.title : QvTr.tr("Serveur")
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: QvTheme.palette.text
            font.family: QvTheme.data.fontFamily
            font.pixelSize: 18
            font.weight: Font.ExtraBold
        }
        QvIconButton { objectName: "sidebar-join-server"; icon.source: "qrc:/quorvane/servers/icons/link.svg"; toolTip: QvTr.tr("Rejoindre avec un lien"); onClicked: root.sidebar.joinServer() }
        QvIconButton { objectName: "sidebar-create-server"; icon.source: "qrc:/quorvane/servers/icons/add-circle.svg"; toolTip: QvTr.tr("Créer un serveur"); onClicked: root.sidebar.createServer() }
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; margins: 10 }
        contentHeight: cards.implicitHeight
        clip: true
        ColumnLayout {
            id: cards
            width: parent.width
            spacing: 9
            QvLayoutRepeater {
                model: root.sidebar ? root.sidebar.cards : []
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    property bool open: true
                    objectName: "server-card-" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight
                    radius: 14
                    color: QvTheme.palette.raised
                    clip: true
                    ColumnLayout {
                        id: cardColumn
                        width: parent.width
                        spacing: 4
                        // The tint and the banner over it, rounded at the top like the card (its clip is square).
                        Item {
                            Layout.fillWidth: true; implicitHeight: 78
                            Image {
                                id: banner
                                visible: false
                                source: card.modelData.bannerSource
                                asynchronous: true
                            }
                            QvRoundedPicture {
                                objectName: "server-card-banner"
                                anchors.fill: parent
                                fill: Qt.rgba(QvTheme.palette.accent.r, QvTheme.palette.accent.g, QvTheme.palette.accent.b, 0.26)
                                source: banner.status === Image.Ready ? banner.source : ""
                                ready: source.toString() !== ""
                                pictureWidth: banner.implicitWidth
                                pictureHeight: banner.implicitHeight
                                topLeftRadius: card.radius
                                topRightRadius: card.radius
                                bottomLeftRadius: 0
                                bottomRightRadius: 0
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12
                            text: card.modelData.name
                            elide: Text.ElideRight
                            color: QvTheme.palette.text
                            font.pixelSize: 17; font.weight: Font.ExtraBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12
                            visible: card.modelData.description !== ""
                            text: card.modelData.description
                            wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight
                            color: QvTheme.palette.muted
                            font.pixelSize: 11; lineHeight: 1.35
                        }
                        RowLayout {
                            Layout.fillWidth: true; Layout.margins: 10
                            spacing: 10
                            ServerImage {
                                implicitWidth: 34; implicitHeight: 34; radius: 17; color: "#6575dc"
                                initials: card.modelData.initials
                                source: card.modelData.iconSource
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Text { textFormat: Text.PlainText; text: QvTr.tr("Salons"); color: QvTheme.palette.text; font.weight: Font.ExtraBold; font.pixelSize: 13 }
                                Text { textFormat: Text.PlainText; objectName: "server-card-members-" + card.modelData.id; text: card.modelData.memberText; color: QvTheme.palette.faint; font.pixelSize: 11 }
                            }
                            QvIconButton {
                                id: optionsButton
                                objectName: "server-card-options-" + card.modelData.id
                                icon.source: "qrc:/quorvane/servers/icons/more-horiz.svg"
                                toolTip: QvTr.tr("Options du serveur")
                                onClicked: {
                                    const p = optionsButton.mapToItem(root, 0, optionsButton.height)
                                    cardMenu.serverId = card.modelData.id
                                    root.openMenu(cardMenu, root.sidebar.cardMenu(card.modelData.id), p.x - 180, p.y)
                                }
                            }
                            MouseArea { Layout.preferredWidth: 20; Layout.fillHeight: true; onClicked: card.open = !card.open
                                ServerIcon {
                                    objectName: "server-card-fold-" + card.modelData.id
                                    anchors.centerIn: parent
                                    iconName: card.open ? "chevron-down" : "chevron-right"
                                    color: QvTheme.palette.muted
                                } }
                        }
                        QvLayoutRepeater {
                            model: card.open ? card.modelData.sections : []
                            delegate: ColumnLayout {
                                id: section
                                required property var modelData
                                Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; Layout.bottomMargin: 6
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    visible: !section.modelData.isCategory
                                    text: section.modelData.label.toUpperCase()
                                    color: QvTheme.palette.muted; font.pixelSize: 11; font.weight: Font.Bold
                                }
                                // A category header: dragged among the card's categories, and a channel dropped
                                // on it moves into the category.
                                ServerReorderTarget {
                                    id: categoryTarget
                                    visible: section.modelData.isCategory
                                    Layout.fillWidth: true
                                    panel: ordering
                                    itemType: "category"
                                    itemId: section.modelData.categoryId
                                    Item {
                                        objectName: "server-card-category-" + section.modelData.categoryId
                                        width: categoryTarget.width
                                        implicitHeight: 22
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: 9
                                            color: channelDrop.containsDrag && channelDrop.accepting ? Qt.rgba(QvTheme.palette.accent.r, QvTheme.palette.accent.g, QvTheme.palette.accent.b, 0.2) : "transparent"
                                        }
                                        Text {
                                            textFormat: Text.PlainText
                                            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                                            text: section.modelData.label || "SALONS"
                                            color: QvTheme.palette.muted; font.pixelSize: 11; font.weight: Font.Bold
                                        }
                                        DropArea {
                                            id: channelDrop
                                            property bool accepting: false
                                            anchors.fill: parent
                                            keys: ["quorvane-server-item"]
                                            onEntered: (drag) => {
                                                accepting = !!drag.source && root.sidebar.headerAccepts(card.modelData.id, drag.source.payload)
                                                drag.accepted = accepting
                                            }
                                            onExited: accepting = false
                                            onDropped: (drop) => {
                                                accepting = false
                                                if (drop.source)
                                                    root.sidebar.dropOnCategory(card.modelData.id, section.modelData.categoryId, drop.source.payload)
                                            }
                                        }
                                    }
                                }
                                QvLayoutRepeater {
                                    model: section.modelData.channels
                                    delegate: ServerReorderTarget {
                                        id: channelTarget
                                        required property var modelData
                                        Layout.fillWidth: true
                                        panel: ordering
                                        itemType: modelData.kind === "voice" ? "voice" : "text"
                                        itemId: modelData.id
                                        Loader {
                                            width: channelTarget.width
                                            sourceComponent: channelTarget.modelData.kind === "voice" ? sidebarVoice : sidebarText
                                            onLoaded: { item.row = channelTarget.modelData; item.serverId = card.modelData.id }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    // The card's rows drag within the card's own server (the panel's rules).
                    QtObject {
                        id: ordering
                        readonly property bool canManage: card.modelData.canManage
                        function dragPayload(type, id) { return root.sidebar.dragPayload(card.modelData.id, type, id) }
                        function rowAccepts(type, id, payload) { return root.sidebar.rowAccepts(card.modelData.id, type, id, payload) }
                        function dropOnRow(type, id, payload) { root.sidebar.dropOnRow(card.modelData.id, type, id, payload) }
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onClicked: (mouse) => {
                            const p = mapToItem(root, mouse.x, mouse.y)
                            creationMenu.serverId = card.modelData.id
                            root.openMenu(creationMenu, root.sidebar.creationMenu(card.modelData.id), p.x, p.y)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: sidebarText
        RoomTile {
            property var row: ({})
            property var serverId: 0
            objectName: "server-card-text-" + row.id
            room: row
            // The row drags: the tap is this handler's, which gives way to the drag.
            handlesPointer: false
            TapHandler {
                onTapped: {
                    root.sidebar.openChannel(serverId, row.id)
                    if (root.closeAfterSelect)
                        root.channelOpened()
                }
            }
            // The channel dialog takes the server's full record of the channel before editing.
            onManageRequested: ServerScreens.openChannelDialog(serverId, "text", { id: row.id })
        }
    }
    Component {
        id: sidebarVoice
        VoiceChannelTile {
            property var row: ({})
            property var serverId: 0
            channel: row.channel || ({})
        }
    }

    ServerPopupMenu {
        id: cardMenu
        objectName: "server-card-menu"
        property var serverId: 0
        onChosen: (value) => root.sidebar.chooseCardEntry(serverId, value)
    }
    ServerPopupMenu {
        id: creationMenu
        objectName: "server-card-creation-menu"
        property var serverId: 0
        onChosen: (value) => root.sidebar.chooseCreation(serverId, value)
    }
}
