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
    Component.onCompleted: model = RoomScreens.directMessages(page)
    Connections {
        target: page.model
        function onOpened() { page.conversationOpened() }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {}
        Column {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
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
                        font.pixelSize: 24
                        font.weight: Font.Black
                    }
                    Text {
                        text: QvTr.tr("Vos discussions et groupes ouverts.")
                        color: QvTheme.palette.muted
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
                        toolTip: "Mon QR code Quorvane"
                        enabled: page.model !== null && page.model.qrEnabled
                        onClicked: qrDialog.open()
                    }
                    QvIconButton {
                        objectName: "private-add-friend"
                        icon.source: RoomLook.icon("person-add")
                        toolTip: "Ajouter un ami par pseudo"
                        onClicked: addFriend.open()
                    }
                    QvIconButton {
                        objectName: "private-start"
                        icon.source: RoomLook.icon("chat")
                        toolTip: "Ouvrir une discussion"
                        onClicked: startConversation.open()
                    }
                    QvIconButton {
                        objectName: "private-group"
                        icon.source: RoomLook.icon("group-add")
                        toolTip: "Créer un groupe"
                        onClicked: group.open()
                    }
                    QvIconButton {
                        objectName: "private-refresh"
                        icon.source: RoomLook.icon("refresh")
                        toolTip: "Actualiser"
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
                Column {
                    id: requests
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 6
                    Text {
                        text: QvTr.tr("Demandes d’amis")
                        color: QvTheme.palette.text
                        font.pixelSize: 15
                        font.weight: Font.ExtraBold
                    }
                    Text {
                        objectName: "friend-requests-received"
                        visible: page.model !== null && page.model.received.length > 0
                        text: QvTr.tr("Reçues")
                        color: QvTheme.palette.muted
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
                visible: page.model !== null && page.model.conversations.length === 0
                width: parent.width
                topPadding: 40
                horizontalAlignment: Text.AlignHCenter
                text: QvTr.tr("Aucune discussion privée ouverte.")
                color: QvTheme.palette.muted
                font.pixelSize: 14
            }
            Column {
                width: parent.width
                spacing: 7
                Repeater {
                    model: page.model ? page.model.conversations : []
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        objectName: "private-card-" + modelData.id
                        width: parent.width
                        height: 64
                        radius: 13
                        color: QvTheme.palette.raised
                        MouseArea { anchors.fill: parent; onClicked: page.model.openConversation(card.modelData.id) }
                        RowLayout {
                            anchors { fill: parent; leftMargin: 12; rightMargin: 6 }
                            spacing: 12
                            Rectangle {
                                visible: card.modelData.isGroup
                                width: 40; height: 40; radius: 20
                                color: QvTheme.palette.accentSoft
                                Image { anchors.centerIn: parent; source: RoomLook.icon("groups"); sourceSize: Qt.size(20, 20) }
                            }
                            Avatar {
                                visible: !card.modelData.isGroup
                                size: 40
                                userName: card.modelData.name
                                profileColor: card.modelData.profileColor
                                source: card.modelData.avatar
                            }
                            Column {
                                Layout.fillWidth: true
                                Text {
                                    width: parent.width
                                    text: card.modelData.name
                                    color: QvTheme.palette.text
                                    font.pixelSize: 14
                                    font.weight: Font.ExtraBold
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "private-card-subtitle"
                                    width: parent.width
                                    text: card.modelData.subtitle
                                    color: QvTheme.palette.muted
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Item { visible: card.modelData.callLabel !== ""; width: 1; height: 4 }
                                Calls.GroupCallPresenceLabel {
                                    visible: card.modelData.callLabel !== ""
                                    width: parent.width
                                    presence: card.modelData.groupCall
                                }
                            }
                            Rectangle {
                                visible: card.modelData.counter !== ""
                                implicitWidth: Math.max(24, badge.implicitWidth + 10)
                                implicitHeight: 24
                                radius: 12
                                color: QvTheme.palette.accent
                                Text { id: badge; anchors.centerIn: parent; text: card.modelData.counter; font.pixelSize: 10; color: "#111521" }
                            }
                            QvIconButton {
                                objectName: "_RoomManagementMenu"
                                icon.source: RoomLook.icon("more")
                                toolTip: "Options : " + card.modelData.name
                                onClicked: page.roomOptionsRequested("private", card.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    RoomsPopup { id: addFriend; objectName: "add-friend-popup"; content: AddFriendDialog { onCloseRequested: addFriend.close() } }
    RoomsPopup { id: startConversation; objectName: "start-dm-popup"; content: StartDirectMessageDialog { onCloseRequested: startConversation.close() } }
    RoomsPopup { id: group; objectName: "group-popup"; content: GroupDialog { onCloseRequested: group.close() } }
    RoomsPopup {
        id: qrDialog
        content: Rectangle {
            implicitWidth: 360; implicitHeight: 300; radius: 14; color: QvTheme.palette.raised
            HomePlaceholder { anchors.fill: parent; part: "_FriendShareDialog"; title: page.model ? page.model.userName : "" }
        }
    }
    RoomsNoticeBar {}
}
