import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations
import Quorvane.Calls as Calls

// One message of the list: avatar (or, when grouped, an empty space as wide as the avatar, so that the block's
// bubbles line up), header line, reply quote, body bubble
// with its markup, the slots of the later card parts, the poll and the reaction chips. The actions button
// shows on hover, focus or touch; Shift over a message the member may delete shows the quick delete button.
Item {
    id: card
    required property QtObject view        // the conversation state
    required property var messageId
    required property bool grouped
    required property bool callCard
    required property string callTitle
    required property string callDetail
    required property var callMessage       // a call message's fields for the call event card, else undefined
    required property string author
    required property var authorId
    required property var serverTag // server tag
    required property string body
    required property bool hasText
    required property string time
    required property bool edited
    required property bool own
    required property url avatarSource
    required property string profileColor
    required property string presenceStatus
    required property string fontFamily
    required property bool pinned
    required property bool savedByMe
    required property url gifSource
    required property var images
    required property bool spoilerImages
    required property var attachments
    required property var reactions
    required property var poll
    required property bool hasReply
    required property string replyAuthor
    required property string replyPreview
    required property var mentions
    required property string gameActivity
    required property bool canDelete
    required property string linkPreview
    required property var badges   // the author's badges, as the profile shows them
    required property var media   // the message media views' paths and maps
    property Component avatar: null
    // Whether the card shows any of the parts under its text (see their repeater). A kept card lets go of them
    // all but the edit mark of a grouped row, which follows the row's values as the name and time do.
    readonly property bool partsShown: grouped && edited
                                       || !kept && (linkPreview !== "" || media.gif !== "" || media.imageMaps.length > 0
                                                    || (poll !== undefined && poll !== null) || attachments.length > 0
                                                    || reactions.length > 0
                                                    || hasText && (translationState.shown || translationState.loading))
    signal actionRequested(string action, var messageId)
    // The actions button: the view opens the card's menu under it.
    readonly property Item actionsButton: menuButton

    readonly property var colors: QvTheme.palette
    property bool spoilersRevealed: false
    property bool touchMode: false
    readonly property bool actionsShown: touchMode || contentHover.hovered || body.activeFocus || menuButton.activeFocus
    // The list keeps the cards scrolled out of view and gives them to the rows coming into view. A kept card
    // drops what it held of its own row: its revealed spoilers, its touch mode and the parts made for that row
    // (previews, pictures, polls, files, reactions, its translation, its call card), which the next row makes
    // afresh. What every card shows (name, time, text, avatar) follows the new row's values.
    property bool kept: false
    ListView.onPooled: {
        kept = true
        spoilersRevealed = false
        touchMode = false
    }
    ListView.onReused: {
        kept = false
        spoilersRevealed = false
        touchMode = false
    }
    objectName: "message-card-" + messageId
    width: ListView.view ? ListView.view.width : 600
    implicitHeight: callCard ? callEvent.implicitHeight + 8 : row.implicitHeight + (grouped ? 2 : 14)

    // Later parts of the card, at their minimum for now.

    // Translation: the card's own state, which the actions menu reads for its entry and starts; the
    // consent dialog and the notices are the view's.
    readonly property alias translation: translationState
    signal translationConsent(QtObject translation, string provider, string language)
    signal translationNotice(string text)
    MessageTranslationState {
        id: translationState
        controller: card.view ? card.view.controller : null
        messageId: card.messageId
        body: card.body
        onConsentRequested: (provider, language) => card.translationConsent(translationState, provider, language)
        onNotice: (text) => card.translationNotice(text)
    }
    component MessageTranslationControl: MessageTranslationBox { objectName: "translation-control"; translation: translationState }

    Loader {
        id: callEvent
        active: card.callCard && !card.kept
        visible: active
        anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
        // Call messages are the call screens' event card, centred in the list.
        sourceComponent: Calls.CallChatEvent { objectName: "call-event"; message: card.callMessage || ({}) }
    }

    HoverHandler { id: rowHover; enabled: !card.callCard }
    QuickDeleteShift { id: shift; active: card.canDelete && !card.callCard }

    RowLayout {
        id: row
        visible: !card.callCard
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: card.grouped ? 0 : 10; leftMargin: 16; rightMargin: 16 }
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 42
            Layout.preferredHeight: card.grouped ? 1 : 42
            Loader {
                objectName: "message-avatar-" + card.messageId
                active: !card.grouped
                anchors.fill: parent
                TapHandler { onTapped: card.actionRequested("author_profile", card.messageId) }
                sourceComponent: card.avatar ? card.avatar : fallbackAvatar
                onLoaded: {
                    if (item.userName !== undefined) {
                        // The size first: the picture is asked for at the size it is decoded for, once (given
                        // after the address, a first request at the default size went out for nothing).
                        item.size = 42
                        item.userName = Qt.binding(() => card.author)
                        item.profileColor = Qt.binding(() => card.profileColor)
                        item.presenceStatus = Qt.binding(() => card.presenceStatus)
                        item.source = Qt.binding(() => card.avatarSource)
                    }
                }
            }
        }
        Item {
            id: overlay
            objectName: "message-body-" + card.messageId
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            implicitHeight: Math.max(content.implicitHeight, card.touchMode ? 44 : 0)
            HoverHandler {
                id: contentHover
                onPointChanged: if (card.touchMode && point.device.type === PointerDevice.Mouse) card.touchMode = false
            }
            TapHandler {
                acceptedDevices: PointerDevice.TouchScreen | PointerDevice.Stylus
                gesturePolicy: TapHandler.DragThreshold
                onPressedChanged: if (pressed) card.touchMode = true
            }
            ColumnLayout {
                id: content
                anchors { left: parent.left; right: parent.right; rightMargin: 48 }
                spacing: 0
                // The name, the time and the marks beside them: made only for the first row of a block. A grouped
                // row shows none of them, and most rows of a room are grouped: a hidden header still made its
                // texts and loaders, and its parts would stay in the software renderer's list, which works out
                // each frame what every node in it covers.
                Loader {
                    active: !card.grouped
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Flow {
                        spacing: 7
                        // Laid out at once, not at the next polish: the list places the card by the height it has
                        // when it is made or given a row, and the card taken from a grouped row has only just made
                        // its header then.
                        Component.onCompleted: forceLayout()
                        Text { textFormat: Text.PlainText; text: card.author; color: card.colors.text; font.pixelSize: 11; font.weight: 800 }
                        // --- Server tag: the author's tag badge (module Quorvane.Communities, by address: only a
                        // message carrying a tag loads it).
                        Loader {
                            active: !card.kept && card.serverTag !== null && card.serverTag !== undefined
                            visible: active && status === Loader.Ready
                            source: active ? "qrc:/qt/qml/Quorvane/Communities/ServerTagBadge.qml" : ""
                            onLoaded: { item.memberId = Qt.binding(() => card.authorId); item.tag = Qt.binding(() => card.serverTag) }
                        }
                        // --- end of server tag
                        // The author's badges in their compact row (module Quorvane.Profile, by address: only an
                        // author with badges loads it).
                        Loader {
                            active: !card.kept && !!card.badges && card.badges.length > 0
                            visible: active && status === Loader.Ready
                            source: active ? "qrc:/qt/qml/Quorvane/Profile/ProfileBadges.qml" : ""
                            onLoaded: { item.compact = true; item.badges = Qt.binding(() => card.badges) }
                        }
                        Text { textFormat: Text.PlainText; objectName: "message-time-" + card.messageId; text: card.time; color: card.colors.faint; font.pixelSize: 10 }
                        Loader { active: card.edited; visible: active; sourceComponent: editedMark }
                        Loader {
                            active: !card.kept && card.gameActivity !== ""
                            visible: active && status === Loader.Ready
                            source: active ? "qrc:/qt/qml/Quorvane/Profile/GameActivityLabel.qml" : ""
                            onLoaded: {
                                // The label itself, not the loader's item: the width's binding outlives the item
                                // a moment when the loader lets it go, and the loader's item is null by then.
                                const label = item
                                label.colors = Qt.binding(() => card.colors)
                                label.name = Qt.binding(() => card.gameActivity)
                                label.width = Qt.binding(() => Math.min(label.implicitWidth, card.width / 2))
                            }
                        }
                        Loader {
                            active: card.pinned
                            visible: active
                            sourceComponent: RoomIcon {
                                objectName: "pin-mark"
                                iconName: "pin"
                                size: 13
                                color: card.colors.accent
                            }
                        }
                    }
                }
                Loader {
                    active: card.hasReply && !card.kept
                    visible: active
                    Layout.topMargin: 5
                    Layout.maximumWidth: 420
                    Layout.preferredWidth: item ? item.implicitWidth : 0
                    sourceComponent: Rectangle {
                        objectName: "reply-quote"
                        implicitWidth: Math.min(420, quote.implicitWidth + 20)
                        implicitHeight: quote.implicitHeight + 12
                        radius: 6
                        color: Qt.rgba(card.colors.background.r, card.colors.background.g, card.colors.background.b, 0.5)
                        Rectangle { width: 3; height: parent.height; color: card.colors.accent; radius: 1 }
                        ColumnLayout {
                            id: quote
                            anchors { fill: parent; leftMargin: 11; rightMargin: 8; topMargin: 6; bottomMargin: 6 }
                            spacing: 2
                            Text { textFormat: Text.PlainText; text: card.replyAuthor; color: card.colors.accent; font.pixelSize: 11; font.weight: 700 }
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: card.replyPreview; color: card.colors.muted; font.pixelSize: 12; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight }
                        }
                    }
                }
                Rectangle {
                    id: bubble
                    visible: card.body !== ""
                    objectName: "message-bubble"
                    Layout.topMargin: card.grouped ? 0 : 4
                    Layout.fillWidth: true
                    implicitHeight: body.implicitHeight + (card.grouped ? 12 : 20)
                    color: card.own ? card.colors.raised : card.colors.panel
                    radius: 12
                    // The sharper top corner: right for the member's own messages, left for the others'.
                    Rectangle {
                        width: 12; height: 12; radius: 4
                        color: bubble.color
                        x: card.own ? parent.width - width : 0
                        z: -1
                    }
                    Rectangle { anchors { right: parent.right; top: parent.top; bottom: parent.bottom } width: 3; color: card.profileColor !== "" ? card.profileColor : card.colors.line }
                    TextEdit {
                        id: body
                        objectName: "message-text"
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        color: card.colors.text
                        selectionColor: card.colors.accentSoft
                        onLinkActivated: (link) => formatter.activate(link)
                        // The document is filled once the field has set itself up (it clears its document then).
                        Component.onCompleted: formatter.document = body.textDocument
                        HoverHandler { cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }
                    }
                    MessageBodyDocument {
                        id: formatter
                        body: card.body
                        mentions: card.mentions
                        spoilersRevealed: card.spoilersRevealed
                        fontSize: card.view ? card.view.messageFontSize : 14
                        fontFamily: card.fontFamily
                        palette: card.colors
                        onSpoilerTapped: card.spoilersRevealed = !card.spoilersRevealed
                        onLinkTapped: (url) => card.view.openLink(url)
                        onMentionTapped: (memberId) => card.actionRequested("profile:" + memberId, card.messageId)
                    }
                }
                // What follows the text when the message has it: the edit mark of a grouped row, the translation,
                // link preview, GIF, images, poll, files and reactions. Most messages have none, so they are made
                // together, only for a message that has one of them: a card makes one layout repeater for them rather
                // than one loader each. A repeater, not a loader: its column is then the card's column's own child,
                // which lays it out with its own pass, as it did the parts themselves (a column under a loader is
                // laid out a pass later, and the list would place a card given a new row by a height without
                // them).
                QvLayoutRepeater {
                    model: card.partsShown ? 1 : 0
                    delegate: ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Loader { active: card.grouped && card.edited; visible: active; Layout.topMargin: 2; sourceComponent: editedMark }
                        // The translation box exists only while a translation is asked for or shown.
                        Loader { active: !card.kept && card.hasText && (translationState.shown || translationState.loading); Layout.fillWidth: true; Layout.topMargin: item && item.visible ? 8 : 0; sourceComponent: MessageTranslationControl {} }
                        // Message media: link preview, GIF, images or spoiler images.
                        Loader {
                            active: !card.kept && card.linkPreview !== ""
                            visible: active
                            Layout.topMargin: 7
                            Layout.preferredWidth: Math.min(390, content.width)
                            sourceComponent: LinkPreview { address: card.linkPreview; onOpenRequested: (address) => card.view.openLink(address) }
                        }
                        Loader {
                            active: !card.kept && card.media.gif !== ""
                            visible: active
                            Layout.topMargin: 8
                            sourceComponent: NetworkMedia { address: MessageMedia.addresses([card.media.gif])[0] || ""; availableWidth: content.width }
                        }
                        Loader {
                            active: !card.kept && card.media.imageMaps.length > 0
                            visible: active
                            Layout.topMargin: 8
                            sourceComponent: card.spoilerImages ? spoilerGrid : imageGrid
                        }
                        Component {
                            id: spoilerGrid
                            MessageSpoilerGrid {
                                messageId: card.messageId
                                memberId: MessageMedia.memberId()
                                images: card.media.imageMaps
                                availableWidth: content.width
                                onOpenImage: (address) => Qv.showDialog(card, mediaViewer, { barrierColor: "#E9000000", properties: { addresses: [address], startIndex: 0 } })
                            }
                        }
                        Component { id: imageGrid; MessageImageGrid { addresses: MessageMedia.addresses(card.media.images); availableWidth: content.width } }
                        Component { id: mediaViewer; MediaViewerDialog {} }
                        Loader {
                            active: !card.kept && card.poll !== undefined && card.poll !== null
                            Layout.topMargin: 9
                            Layout.preferredWidth: Math.min(420, content.width)
                            sourceComponent: PollCard { poll: card.poll; onVote: (pollId, optionId) => card.view.votePoll(pollId, optionId) }
                        }
                        Loader {
                            active: !card.kept && card.attachments.length > 0
                            visible: active
                            Layout.topMargin: 7
                            Layout.fillWidth: true
                            sourceComponent: attachmentFlow
                        }
                        Component {
                            id: attachmentFlow
                            Flow {
                                spacing: 7
                                // Files as attachment cards; a voice note plays in its own card.
                                Repeater {
                                    model: card.attachments
                                    delegate: Loader {
                                        required property var modelData
                                        required property int index
                                        sourceComponent: modelData.voiceNote ? voiceNoteCard : fileAttachment
                                        Component { id: voiceNoteCard; VoiceNoteCard { conversation: card.view; messageId: card.messageId; file: modelData } }
                                        Component {
                                            id: fileAttachment
                                            AttachmentCard {
                                                name: modelData.name
                                                size: modelData.size
                                                address: MessageMedia.addresses([card.media.attachments[index].url])[0] || ""
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        Loader {
                            active: !card.kept && card.reactions.length > 0
                            visible: active
                            Layout.topMargin: 6
                            Layout.fillWidth: true
                            Layout.preferredHeight: 32
                            sourceComponent: reactionChips
                        }
                        Component {
                            id: reactionChips
                            ListView {
                                objectName: "reactions"
                                orientation: ListView.Horizontal
                                spacing: 5
                                model: card.reactions
                                delegate: Button {
                                    id: chip
                                    required property var modelData
                                    height: 30
                                    onClicked: card.actionRequested("reaction:" + modelData.emoji, card.messageId)
                                    onPressAndHold: card.actionRequested("reaction_details", card.messageId)
                                    background: Rectangle { radius: 15; color: card.colors.background; border.color: card.colors.line }
                                    contentItem: Row {
                                        spacing: 4
                                        RoomIcon {
                                            objectName: "reaction-mine"
                                            visible: chip.modelData.reactedByMe
                                            anchors.verticalCenter: parent.verticalCenter
                                            iconName: "check"
                                            size: 14
                                            color: card.colors.accent
                                        }
                                        // The emoji in the colour emoji font, as the emoji library draws it (the text
                                        // font has outline glyphs for some), its count in the text font.
                                        Text {
                                            objectName: "reaction-emoji"
                                            text: chip.modelData.emoji
                                            font.pixelSize: 13
                                            textFormat: Text.PlainText
                                            font.family: QvTheme.data.emojiFontFamily
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Text { textFormat: Text.PlainText; text: chip.modelData.total; color: card.colors.text; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                                    }
                                }
                            }
                        }
                    }
                }
                // Without them, the room under the text is the poll's margin, which every card has always kept.
                Item { visible: !card.partsShown; Layout.topMargin: 9; Layout.preferredWidth: Math.min(420, content.width) }
            }
            // The actions button, over the top-right corner: a plain box rather than a styled control, as
            // every card has one.
            Rectangle {
                id: menuButton
                objectName: "message-actions-" + card.messageId
                anchors { right: parent.right; top: parent.top }
                width: card.touchMode ? 44 : 32
                height: card.touchMode ? 44 : 28
                radius: 8
                // Hidden, the button stays (it takes the focus on Tab) but has nothing to draw: no box, no
                // picture, so no node in the software renderer's list (see the header above).
                color: card.actionsShown ? card.colors.panel : "transparent"
                opacity: card.actionsShown ? 1 : 0
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: QvTr.tr("Actions du message")
                Accessible.ignored: !card.actionsShown
                Accessible.onPressAction: menuButton.open()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        event.accepted = true
                        menuButton.open()
                    }
                }
                function open() { if (card.actionsShown) card.actionRequested("menu", card.messageId) }
                RoomIcon {
                    objectName: "message-actions-icon"
                    anchors.centerIn: parent
                    iconName: card.actionsShown ? "more-horiz" : ""
                    size: 18
                    color: card.colors.muted
                }
                HoverHandler { id: menuHover; enabled: card.actionsShown }
                TapHandler { enabled: card.actionsShown; onTapped: menuButton.open() }
                QvToolTip { text: QvTr.tr("Actions du message"); enabled: card.actionsShown }
            }
        }
    }
    // Quick delete: Shift held over a message the member may delete; made only while it shows.
    Loader {
        active: !card.kept && shift.shiftDown && rowHover.hovered
        anchors { right: parent.right; top: parent.top; rightMargin: 16; topMargin: card.grouped ? 0 : 10 }
        sourceComponent: quickDeleteButton
    }
    Component {
        id: quickDeleteButton
        Button {
            objectName: "quick-delete-" + card.messageId
            width: 32
            height: 28
            QvToolTip { text: QvTr.tr("Supprimer ce message") }
            onClicked: card.actionRequested("delete", card.messageId)
            background: Rectangle { radius: 8; color: card.colors.panel }
            contentItem: Item {
                RoomIcon {
                    anchors.centerIn: parent
                    iconName: "delete"
                    size: 16
                    color: "#e5484d"
                }
            }
        }
    }
    Component { id: editedMark; QvText { objectName: "edited-mark"; source: "modifié"; color: card.colors.faint; font.pixelSize: 10 } }
    Component {
        id: fallbackAvatar
        Rectangle {
            property string userName: ""
            property string profileColor: ""
            property string presenceStatus: ""
            property url source: ""
            property real size: 42
            radius: width / 2
            color: profileColor !== "" ? profileColor : card.colors.accentSoft
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: parent.userName.substring(0, 1).toUpperCase(); color: "white"; font.pixelSize: 16; font.weight: 700 }
        }
    }
}
