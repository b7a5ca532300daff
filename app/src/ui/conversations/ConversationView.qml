import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations
import Quorvane.Profile
import Quorvane.Calls as Calls

// The open room: header and tools, the message list, the delivery notice, who is typing, the reply bar, the
// draft's save status and the composer (or the read-only note). It follows the room the controller has open.
Item {
    id: screen
    objectName: "conversation-view"
    // The composer row and the author's avatar come from the home window.
    property Component composer: null
    property Component avatar: null
    property real textScale: 1.0
    readonly property var colors: QvTheme.palette
    readonly property alias conversationState: conversation
    readonly property bool compact: conversation.compactHeader(width, textScale)
    property var menuMessage: null

    ConversationState { id: conversation }
    readonly property var window: Window.window
    onWindowChanged: conversation.attachWindow(window)
    Component.onCompleted: conversation.attachWindow(window)
    // The cards' texts are made ready once the home has drawn itself, before the member opens a room.
    MessageTextWarmUp { window: screen.window; bodyFontSize: conversation.messageFontSize }

    // A header tool: one of the header's icons (room/icons/<name>.svg), tinted by the palette like the rest of
    // the interface.
    component HeaderTool: Button {
        id: tool
        property string tip: ""
        property string iconName: ""
        objectName: "header-" + tip
        width: 36; height: 36
        QvToolTip { text: parent.tip }
        background: Rectangle { radius: 18; color: parent.hovered ? screen.colors.raised : "transparent" }
        contentItem: Item {
            RoomIcon {
                objectName: "header-icon"
                anchors.centerIn: parent
                iconName: tool.iconName
                size: 20
                color: screen.colors.muted
                opacity: tool.enabled ? 1 : 0.4
            }
        }
    }

    Text {
        objectName: "conversation-empty"
        visible: !conversation.hasRoom
        textFormat: Text.PlainText
        anchors.centerIn: parent
        // Read only while shown: a refresh changes it ("Chargement des discussions…" and back) under an open room.
        text: visible ? conversation.emptyText : ""
        color: screen.colors.muted
        font.pixelSize: 15
    }

    ColumnLayout {
        anchors.fill: parent
        visible: conversation.hasRoom
        spacing: 0

        Rectangle {
            objectName: "conversation-header"
            Layout.fillWidth: true
            Layout.preferredHeight: 66
            color: screen.colors.panel
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: screen.colors.line }
            RowLayout {
                anchors { fill: parent; leftMargin: 18; rightMargin: 12 }
                spacing: 8
                RoomIcon {
                    objectName: "room-icon-lock"
                    visible: conversation.roomIcon === "lock"
                    iconName: "lock"
                    size: 20
                    color: screen.colors.muted
                }
                Text {
                    objectName: "room-icon"
                    visible: conversation.roomIcon !== "lock"
                    text: conversation.roomIcon === "nsfw" ? "18+" : "#"
                    color: screen.colors.muted
                    font.pixelSize: conversation.roomIcon === "nsfw" ? 13 : 20
                    font.weight: 800
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "conversation-name"
                    Layout.fillWidth: true
                    text: conversation.roomName
                    color: screen.colors.text
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: 800
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    visible: !screen.compact
                    spacing: 2
                    HeaderTool { visible: conversation.privateRoom; tip: QvTr.tr("Appel audio"); iconName: "call"; enabled: conversation.callsEnabled; onClicked: conversation.startCall("audio") }
                    HeaderTool { visible: conversation.privateRoom; tip: QvTr.tr("Appel vidéo"); iconName: "videocam"; enabled: conversation.callsEnabled; onClicked: conversation.startCall("video") }
                    HeaderTool {
                        tip: conversation.muted ? QvTr.tr("Réactiver les notifications") : QvTr.tr("Mettre les notifications en sourdine")
                        iconName: conversation.muted ? "bell-off" : "bell"
                        onClicked: conversation.toggleRoomNotifications()
                    }
                    HeaderTool { tip: QvTr.tr("Messages épinglés"); iconName: "pin"; onClicked: screen.openMessageLists("pinned") }
                    HeaderTool { tip: QvTr.tr("Messages enregistrés"); iconName: "bookmark"; onClicked: screen.openMessageLists("saved") }
                    HeaderTool { tip: QvTr.tr("Actualiser"); iconName: "refresh"; onClicked: conversation.refresh() }
                }
                // The room's options menu, and for a private conversation its close button.
                RoomManagementMenu {
                    openRoom: true
                    tools: true
                    compact: screen.compact
                    labelled: !screen.compact
                    canStartCall: true
                    toolTip: QvTr.tr("Options de la discussion")
                    onCallRequested: kind => conversation.startCall(kind)
                }
                RoomManagementMenu { openRoom: true; closeOnly: true; visible: conversation.privateRoom }
            }
        }

        // --- call screens: the band of the group call going on in this group, above the messages; joining
        // starts an audio call here, which joins the ongoing one.
        Calls.GroupCallPresenceBanner {
            // Both counters only grow: their sum changes with either, so the band follows the engine and the room.
            readonly property var groupCall: Calls.CallOverlays.openRoomGroupCall(Calls.CallOverlays.revision + conversation.roomRevision)
            visible: groupCall.presence !== undefined
            Layout.fillWidth: true
            presence: groupCall.presence || ({})
            inCall: groupCall.inCall === true
            canJoin: groupCall.canJoin === true
            onJoinRequested: conversation.startCall("audio")
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            QvText {
                objectName: "no-messages"
                visible: conversation.messagesEmpty
                anchors.centerIn: parent
                source: "Aucun message pour le moment."
                color: screen.colors.muted
            }
            MessageList {
                id: list
                // Placed by its top: it takes its own height (see MessageList).
                anchors { left: parent.left; right: parent.right; top: parent.top }
                visible: !conversation.messagesEmpty
                conversation: screen.conversationState
                messages: screen.conversationState.messages
                avatar: screen.avatar
                onActionRequested: (action, messageId, card) => screen.handleAction(action, messageId, card)
                onTranslationConsent: (translation, provider, language) => screen.openPicker("pickers/TranslationConsentDialog.qml", { translation: translation, provider: provider, language: language })
                onTranslationNotice: (text) => screen.showNotice(text)
            }
        }

        MessageOutboxPanel {
            Layout.fillWidth: true
            composerState: composerSlot.item && composerSlot.item.composerState !== undefined ? composerSlot.item.composerState : null
            viewHeight: screen.height
        }
        Text {
            objectName: "message-delivery-notice"
            visible: conversation.deliveryNoticeVisible
            textFormat: Text.PlainText
            Layout.leftMargin: 18
            text: QvTr.tr("Envoi en cours…")
            color: screen.colors.muted
            font.pixelSize: 12
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Text {
            objectName: "typing-line"
            visible: conversation.typingText !== ""
            Layout.leftMargin: 18
            text: conversation.typingText
            color: screen.colors.muted
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.italic: true
        }
        RowLayout {
            objectName: "reply-bar"
            visible: conversation.replyLine !== "" && conversation.canSend
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 12
            RoomIcon {
                iconName: "reply"
                size: 14
                color: screen.colors.muted
            }
            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: conversation.replyLine; color: screen.colors.muted; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
            Button {
                objectName: "reply-cancel"
                Accessible.name: QvTr.tr("Annuler la réponse")
                QvToolTip { text: QvTr.tr("Annuler la réponse") }
                onClicked: conversation.cancelReply()
                background: Item {}
                contentItem: RoomIcon {
                    iconName: "close"
                    size: 14
                    color: screen.colors.muted
                }
            }
        }
        RowLayout {
            objectName: "composer-save-status"
            visible: conversation.saveStatus !== "" && conversation.canSend
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 12
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: conversation.saveStatus
                color: conversation.saveStatusError ? QvTheme.data.error : screen.colors.muted
                font.pixelSize: 11
                wrapMode: Text.Wrap
                maximumLineCount: 2
            }
            QvButton { visible: conversation.saveStatusError; kind: "outlined"; text: QvTr.tr("Réessayer la sauvegarde"); onClicked: conversation.retrySave() }
        }
        Loader {
            id: composerSlot
            objectName: "composer-slot"
            Layout.fillWidth: true
            active: conversation.canSend && screen.composer !== null
            visible: active
            sourceComponent: screen.composer
            // The composer row works on this view's state, at this view's size.
            onLoaded: {
                if (item.conversation === undefined)
                    return
                item.conversation = conversation
                item.avatar = Qt.binding(() => screen.avatar)
                item.viewWidth = Qt.binding(() => screen.width)
                item.viewHeight = Qt.binding(() => screen.height)
            }
        }
        QvText {
            objectName: "read-only-note"
            visible: !conversation.canSend
            Layout.fillWidth: true
            Layout.margins: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            source: "Vous pouvez lire ce salon, mais votre rôle ne permet pas d’y envoyer des messages."
            color: screen.colors.muted
        }
    }

    // The card's actions menu, in order, each entry under its condition.
    function handleAction(action, messageId, card) {
        if (action === "menu") {
            screen.menuMessage = card
            // Under the card's actions button, right edges aligned; the menu keeps itself inside the window.
            const anchor = card.actionsButton || card
            const menu = screen.made(actionsMenu)
            menu.popup(anchor, anchor.width - menu.width, anchor.height + 4)
        } else if (action.startsWith("reaction:")) {
            conversation.react(messageId, action.substring(9))
        } else if (action === "delete") {
            if (conversation.canDelete(messageId)) {
                const confirmation = screen.made(confirmDelete)
                confirmation.messageId = messageId
                confirmation.open()
            }
        } else if (action === "pin") {
            conversation.togglePin(messageId)
        } else if (action === "save") {
            conversation.toggleSaved(messageId)
        } else if (action === "copy") {
            conversation.copyMessage(messageId)
        } else if (action === "reply") {
            conversation.startReply(messageId)
        } else if (action === "reaction_picker") {
            screen.openPicker("pickers/EmojiSheet.qml", { reactionPicker: true }).chosen.connect((emoji) => conversation.react(messageId, emoji))
        } else if (action === "reaction_details") {
            screen.openPicker("pickers/ReactionDetailsDialog.qml", { controller: conversation.controller, messageId: messageId },
                              dialog => dialog.profileRequested.connect((userId) => screen.handleAction("profile:" + userId, dialog.messageId, null)))
        } else if (action === "edit") {
            if (card && card.own)
                screen.openPicker("pickers/EditMessageDialog.qml", { controller: conversation.controller, messageId: messageId, body: card.body },
                                  dialog => dialog.notice.connect((text) => screen.showNotice(text)))
        } else if (action === "translate") {
            if (card)
                card.translation.translateOrToggle()
        } else if (action === "author_profile") {
            // The author's avatar: scoped to the server of a public room.
            if (card)
                MemberProfile.show(screen, conversation.controller, Number(card.authorId) || 0, conversation.profileServerId, screen.avatar)
        } else if (action.startsWith("profile:")) {
            MemberProfile.show(screen, conversation.controller, Number(action.substring(8)) || 0, 0, screen.avatar)
        }
    }
    component ActionItem: MenuItem {
        property string value: ""
        property var card: screen.menuMessage
        // A tinted picture before the label (the reactions' own labels start with their emoji instead).
        property string iconName: ""
        icon.source: iconName !== "" ? "qrc:/quorvane/conversations/room/icons/" + iconName + ".svg" : ""
        icon.width: 18
        icon.height: 18
        icon.color: screen.colors.muted
        objectName: "action-" + value
        height: visible ? 48 : 0
        onTriggered: screen.handleAction(value, card.messageId, card)
    }
    // A reaction entry: its emoji drawn in the colour emoji family, as the reaction chips and the emoji library
    // draw it (the interface's family has none, and a fallback family draws some as plain outlines), then its word.
    component ReactionItem: ActionItem {
        id: reaction
        property string emoji: ""
        property string word: ""
        value: "reaction:" + emoji
        text: emoji + "  " + QvTr.tr(word)
        contentItem: Row {
            spacing: 8
            Text {
                objectName: "action-emoji"
                anchors.verticalCenter: parent.verticalCenter
                text: reaction.emoji
                font.family: QvTheme.data.emojiFontFamily
                textFormat: Text.PlainText
                font.pixelSize: reaction.font.pixelSize
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: QvTr.tr(reaction.word)
                font: reaction.font
                color: screen.colors.text
            }
        }
    }
    // The menus and popups below are made at their first opening, then kept (see made()).
    Component {
        id: actionsMenu
        Menu {
            objectName: "message-actions-menu"
            width: 260
            palette.window: screen.colors.panel
            palette.windowText: screen.colors.text
            palette.light: screen.colors.raised
            palette.midlight: screen.colors.raised
            palette.mid: screen.colors.line
            palette.dark: screen.colors.line
            palette.highlight: screen.colors.accentSoft
            palette.highlightedText: screen.colors.text
            palette.brightText: screen.colors.text
            ReactionItem { emoji: "\u{1F44D}"; word: QvTr.key("Réagir") }
            ReactionItem { emoji: "\u2764\uFE0F"; word: QvTr.key("J’aime") }
            ReactionItem { emoji: "\u{1F602}"; word: QvTr.key("Amusant") }
            ReactionItem { emoji: "\u{1F440}"; word: "Vu" }
            ActionItem { value: "reaction_picker"; iconName: "add-reaction"; text: QvTr.tr("Choisir un emoji…") }
            ActionItem { value: "reaction_details"; iconName: "people"; visible: card !== null && card.reactions.length > 0; text: QvTr.tr("Voir les réactions") }
            MenuSeparator {}
            ActionItem { value: "reply"; iconName: "reply"; text: QvTr.tr("Répondre") }
            ActionItem { value: "save"; iconName: "bookmark"; text: card !== null && card.savedByMe ? QvTr.tr("Retirer des enregistrés") : QvTr.tr("Enregistrer le message") }
            ActionItem { value: "copy"; iconName: "copy"; text: QvTr.tr("Copier le message") }
            ActionItem { value: "translate"; iconName: "translate"; visible: card !== null && card.hasText && conversation.memberSignedIn; enabled: card !== null && card.translation.actionEnabled; text: card !== null ? QvTr.tr(card.translation.label) : QvTr.tr("Traduire") }
            ActionItem { value: "pin"; iconName: "pin"; text: card !== null && card.pinned ? QvTr.tr("Désépingler") : QvTr.tr("Épingler") }
            ActionItem { value: "edit"; iconName: "edit"; visible: card !== null && card.own; text: QvTr.tr("Modifier") }
            ActionItem { value: "delete"; iconName: "delete"; visible: card !== null && card.canDelete; text: QvTr.tr("Supprimer") }
        }
    }
    Component {
        id: confirmDelete
        Popup {
            id: confirmation
            objectName: "confirm-delete"
            property var messageId: null
            modal: true
            anchors.centerIn: parent
            width: 360
            padding: 20
            background: Rectangle { radius: 14; color: screen.colors.panel; border.color: screen.colors.line }
            contentItem: ColumnLayout {
                spacing: 12
                QvText { source: "Supprimer le message ?"; color: screen.colors.text; font.pixelSize: 17; font.weight: 700 }
                QvText { source: "Cette action est définitive."; color: screen.colors.muted }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    QvButton { objectName: "confirm-delete-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirmation.close() }
                    QvButton {
                        objectName: "confirm-delete-accept"
                        text: QvTr.tr("Supprimer")
                        onClicked: {
                            conversation.deleteMessage(confirmation.messageId)
                            confirmation.close()
                        }
                    }
                }
            }
        }
    }
    // Pinned and saved messages, from the header's buttons.
    Component {
        id: messageLists
        Popup {
            id: listsPopup
            objectName: "message-lists-popup"
            property string kind: "pinned"
            anchors.centerIn: parent
            modal: true
            padding: 0
            background: null
            // Read with the list's kind before it is made: it asks for its rows as it is completed.
            function openFor(kind) {
                listsPopup.kind = kind
                listsDialog.setSource(screen.documents + "room/MessageListDialog.qml", { kind: kind })
                listsPopup.open()
            }
            contentItem: Loader {
                id: listsDialog
                active: listsPopup.visible
                onLoaded: item.closeRequested.connect(listsPopup.close)
            }
        }
    }
    function openMessageLists(kind) { screen.made(messageLists).openFor(kind) }

    // The dialogs, pickers and menus are read from their documents by address at their first opening: naming
    // their types here would read each document, and every document it names, with the view, none being open.
    readonly property string documents: "qrc:/qt/qml/Quorvane/Conversations/"
    property var readDocuments: ({})
    function document(path) {
        let component = readDocuments[path]
        if (component === undefined) {
            component = Qt.createComponent(screen.documents + path)
            if (component.status === Component.Error)
                console.warn(component.errorString())
            readDocuments[path] = component
        }
        return component
    }
    // A menu or popup of this view (an inline component), made at its first opening and kept.
    property var madePopups: ({})
    function made(component) {
        const key = component === actionsMenu ? "actions" : component === confirmDelete ? "delete" : "lists"
        if (!madePopups[key])
            madePopups[key] = component.createObject(screen)
        return madePopups[key]
    }

    // Pickers and message dialogs: one made per opening, which destroys itself once closed; `wire` connects its
    // signals before it opens. The composer's emoji, GIF, poll and sticker buttons open theirs; a composer without
    // those signals opens none.
    function openPicker(path, properties, wire) {
        const picker = screen.document(path).createObject(screen, properties)
        if (wire)
            wire(picker)
        picker.open()
        return picker
    }
    // A picker of the composer's buttons hands the keyboard back to the text field when it closes, however it
    // closes: the button that opened it would otherwise keep the focus, and Space would open it again.
    function openComposerPicker(path, properties, wire) {
        const composer = composerSlot.item
        const picker = screen.openPicker(path, properties, wire)
        picker.closed.connect(() => { if (composer && composer.field) composer.field.forceActiveFocus() })
        return picker
    }
    function showNotice(text) { noticeBar.text = text; noticeTimer.restart() }
    Connections {
        target: composerSlot.item
        ignoreUnknownSignals: true
        function onEmojiRequested() {
            const composer = composerSlot.item
            screen.openComposerPicker("pickers/EmojiSheet.qml", {}).chosen.connect((emoji) => { if (composer && composer.insertAtCursor) composer.insertAtCursor(emoji) })
        }
        function onGifRequested() { screen.openComposerPicker("pickers/GifDialog.qml", { controller: conversation.controller }) }
        function onPollRequested() {
            screen.openComposerPicker("pickers/PollDialog.qml", { controller: conversation.controller },
                                      dialog => dialog.notice.connect((text) => screen.showNotice(text)))
        }
        function onStickerRequested() {
            const composer = composerSlot.item
            AccountDialog.show(screen, screen.document("pickers/StickerPicker.qml"),
                               { properties: { controller: conversation.controller, pickAction: composer && composer.attachSticker ? (path) => composer.attachSticker(path) : null } })
        }
    }

    // Transient notices (4 s).
    Rectangle {
        id: noticeBar
        objectName: "conversation-notice"
        property string text: ""
        visible: text !== ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 90 }
        width: noticeText.implicitWidth + 32
        height: 40
        radius: 8
        color: screen.colors.raised
        border.color: screen.colors.line
        Text { textFormat: Text.PlainText; id: noticeText; anchors.centerIn: parent; text: noticeBar.text; color: screen.colors.text }
        Timer { id: noticeTimer; interval: 4000; onTriggered: noticeBar.text = "" }
    }
    Connections {
        target: conversation
        function onNotice(text) { screen.showNotice(text) }
    }
}
