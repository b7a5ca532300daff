import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Calls as Calls

// The "Messages privés" page: the header with the member's social actions, the stories, the pending friend
// requests and the list of conversations and groups. A tap opens the conversation and hands over to the
// shell.
Rectangle {
    id: page
    property QtObject model: null
    signal conversationOpened()
    // The options menu of a conversation: the home opens it.
    signal roomOptionsRequested(string type, var id)
    objectName: "_DirectMessagesPage"
    color: "transparent"
    Component.onCompleted: {
        model = RoomScreens.directMessages(page)
        // No current card: the view would keep it alive far off screen.
        list.currentIndex = -1
    }
    Connections {
        target: page.model
        function onOpened() { page.conversationOpened() }
    }

    // One list view: the header, the stories, the requests and the empty text are its header, and only the
    // cards on screen (and a few beyond) exist, however many conversations the member has.
    ListView {
        id: list
        objectName: "private-list"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 7
        bottomMargin: 24
        C.ScrollBar.vertical: C.ScrollBar {}
        model: page.model ? page.model.rows : null

        header: Item {
            width: list.width
            // The cards start 16 pixels under the last part above them, as every part under the previous one.
            height: 24 + column.implicitHeight + (list.count > 0 ? 16 : 0)
            Column {
                id: column
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16

                // Title and buttons share a row from 640 pixels; below, the buttons go under the title.
                Item {
                    id: header
                    objectName: "private-header"
                    readonly property bool wide: page.model !== null && page.model.wideHeader(width)
                    width: parent.width
                    height: wide ? Math.max(titleBlock.height, buttons.height) : titleBlock.height + 12 + buttons.height
                    Column {
                        id: titleBlock
                        width: header.wide ? header.width - buttons.width - 16 : header.width
                        Text {
                            text: QvTr.tr("Messages privés")
                            color: QvTheme.palette.text
                            textFormat: Text.PlainText
                            font.pixelSize: 24
                            font.weight: Font.Black
                        }
                        Text {
                            text: QvTr.tr("Vos discussions et groupes ouverts.")
                            color: QvTheme.palette.muted
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                        }
                    }
                    Flow {
                        id: buttons
                        objectName: "private-header-buttons"
                        spacing: 8
                        width: header.wide ? Math.min(header.width, 5 * 48 + 4 * 8) : header.width
                        x: header.wide ? header.width - width : 0
                        y: header.wide ? 0 : titleBlock.height + 12
                        QvIconButton {
                            objectName: "private-qr"
                            icon.source: RoomLook.icon("qr")
                            toolTip: QvTr.tr("Mon QR code Quorvane")
                            enabled: page.model !== null && page.model.qrEnabled
                            onClicked: page.showFriendShare()
                        }
                        QvIconButton {
                            objectName: "private-add-friend"
                            icon.source: RoomLook.icon("person-add")
                            toolTip: QvTr.tr("Ajouter un ami par pseudo")
                            onClicked: addFriend.open()
                        }
                        QvIconButton {
                            objectName: "private-start"
                            icon.source: RoomLook.icon("chat")
                            toolTip: QvTr.tr("Ouvrir une discussion")
                            onClicked: startConversation.open()
                        }
                        QvIconButton {
                            objectName: "private-group"
                            icon.source: RoomLook.icon("group-add")
                            toolTip: QvTr.tr("Créer un groupe")
                            onClicked: group.open()
                        }
                        QvIconButton {
                            objectName: "private-refresh"
                            icon.source: RoomLook.icon("refresh")
                            toolTip: QvTr.tr("Actualiser")
                            enabled: page.model !== null && !page.model.refreshing
                            onClicked: page.model.refresh()
                        }
                    }
                }

                // The stories strip (conversations/stories), given the home's avatar for its authors.
                Loader {
                    objectName: "stories-strip"
                    width: parent.width
                    source: "qrc:/qt/qml/Quorvane/Conversations/stories/StoriesStrip.qml"
                    onLoaded: item.avatar = storyAvatar
                    Component { id: storyAvatar; Avatar {} }
                }

                Rectangle {
                    objectName: "friend-requests"
                    visible: page.model !== null && page.model.requestCard
                    width: parent.width
                    height: visible ? requests.implicitHeight + 28 : 0
                    radius: 13
                    color: QvTheme.palette.raised
                    border.color: QvTheme.palette.line
                    Column {
                        id: requests
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 6
                        Text {
                            text: QvTr.tr("Demandes d’amis")
                            color: QvTheme.palette.text
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.weight: Font.ExtraBold
                        }
                        Text {
                            objectName: "friend-requests-received"
                            visible: page.model !== null && page.model.received.length > 0
                            text: QvTr.tr("Reçues")
                            color: QvTheme.palette.muted
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                        }
                        Repeater {
                            model: page.model ? page.model.received : []
                            delegate: FriendRequestEntry { required property var modelData; member: modelData; received: true; model: page.model; width: requests.width }
                        }
                        Text {
                            objectName: "friend-requests-sent"
                            visible: page.model !== null && page.model.sent.length > 0
                            text: QvTr.tr("Envoyées")
                            color: QvTheme.palette.muted
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                        }
                        Repeater {
                            model: page.model ? page.model.sent : []
                            delegate: FriendRequestEntry { required property var modelData; member: modelData; received: false; model: page.model; width: requests.width }
                        }
                    }
                }

                Text {
                    objectName: "private-empty"
                    visible: page.model !== null && list.count === 0
                    textFormat: Text.PlainText
                    width: parent.width
                    topPadding: 40
                    horizontalAlignment: Text.AlignHCenter
                    text: QvTr.tr("Aucune discussion privée ouverte.")
                    color: QvTheme.palette.muted
                    font.pixelSize: 14
                }
            }
        }

        // A card in the raised colour, outlined so that it stands out on a light palette too.
        delegate: Rectangle {
            id: card
            required property var roomId
            required property string name
            required property bool isGroup
            required property string subtitle
            required property string callLabel
            required property var groupCall
            required property string counter
            required property string profileColor
            required property url avatar
            required property string gameActivity
            objectName: "private-card-" + roomId
            x: 24
            width: ListView.view.width - 48
            height: 64
            radius: 13
            color: QvTheme.palette.raised
            border.color: QvTheme.palette.line
            MouseArea { anchors.fill: parent; onClicked: page.model.openConversation(card.roomId) }
            RowLayout {
                anchors { fill: parent; leftMargin: 12; rightMargin: 6 }
                spacing: 12
                Rectangle {
                    visible: card.isGroup
                    width: 40; height: 40; radius: 20
                    color: QvTheme.palette.accentSoft
                    Image { anchors.centerIn: parent; source: RoomLook.icon("groups"); sourceSize: Qt.size(20, 20) }
                }
                Avatar {
                    visible: !card.isGroup
                    size: 40
                    userName: card.name
                    profileColor: card.profileColor
                    source: card.avatar
                }
                Column {
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: card.name
                        color: QvTheme.palette.text
                        font.pixelSize: 14
                        font.weight: Font.ExtraBold
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "private-card-subtitle"
                        width: parent.width
                        text: card.subtitle
                        color: QvTheme.palette.muted
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Loader {
                        active: card.gameActivity !== ""
                        visible: active && status === Loader.Ready
                        width: parent.width
                        source: active ? "qrc:/qt/qml/Quorvane/Profile/GameActivityLabel.qml" : ""
                        onLoaded: {
                            item.name = Qt.binding(() => card.gameActivity)
                        }
                    }
                    Item { visible: card.callLabel !== ""; width: 1; height: 4 }
                    Calls.GroupCallPresenceLabel {
                        visible: card.callLabel !== ""
                        width: parent.width
                        presence: card.groupCall
                    }
                }
                Rectangle {
                    objectName: "private-card-counter"
                    visible: card.counter !== ""
                    implicitWidth: Math.max(24, badge.implicitWidth + 10)
                    implicitHeight: 24
                    radius: 12
                    color: QvTheme.palette.accent
                    Text { textFormat: Text.PlainText; id: badge; objectName: "private-card-counter-text"; anchors.centerIn: parent; text: card.counter; font.pixelSize: 10; color: QvTheme.data.onPrimary }
                }
                QvIconButton {
                    objectName: "_RoomManagementMenu"
                    icon.source: RoomLook.icon("more")
                    toolTip: QvTr.tr("Options : {name}", { name: card.name })
                    onClicked: page.roomOptionsRequested("private", card.roomId)
                }
            }
        }
    }

    RoomsPopup { id: addFriend; objectName: "add-friend-popup"; content: AddFriendDialog { onCloseRequested: addFriend.close() } }
    RoomsPopup { id: startConversation; objectName: "start-dm-popup"; content: StartDirectMessageDialog { onCloseRequested: startConversation.close() } }
    RoomsPopup { id: group; objectName: "group-popup"; content: GroupDialog { onCloseRequested: group.close() } }
    // The friend QR code of the member profile, made by address when first asked for: the page does not
    // depend on the profile's module.
    property Component friendShareDialog: null
    function showFriendShare() {
        if (!page.friendShareDialog)
            page.friendShareDialog = Qt.createComponent("qrc:/qt/qml/Quorvane/Profile/FriendShareDialog.qml")
        Qv.showDialog(page, page.friendShareDialog, { properties: { username: page.model.userName } })
    }
    RoomsNoticeBar {}
}
