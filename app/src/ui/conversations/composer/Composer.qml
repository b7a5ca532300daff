import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Controls.impl as Impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The composer row under the message list: mention suggestions, the draft's file chips and the row itself,
// wide (every tool as a button) or narrow (one menu "Joindre ou insérer"). Children given to the row go
// into the text field (its context menu). The sticker, GIF, poll and emoji dialogs are opened by whoever
// listens to the four requests; they answer through `insertAtCursor` and `attachSticker`.
Item {
    id: composer
    objectName: "composer-row"
    property QtObject conversation: null
    property Component avatar: null
    // The size given to the conversation view: the layout and the field's height follow it.
    property real viewWidth: width
    property real viewHeight: 600
    readonly property bool narrow: viewWidth < 700
    readonly property alias field: field
    readonly property alias composerState: rowState
    readonly property var colors: QvTheme.palette
    default property alias fieldData: field.data
    signal emojiRequested()
    signal gifRequested()
    signal pollRequested()
    signal stickerRequested()

    function insertAtCursor(text) { rowState.insertText(text, field.selectionStart, field.selectionEnd) }
    function attachSticker(sticker) { rowState.attachSticker(sticker) }
    function pasteImage() { rowState.pasteImage() }

    implicitHeight: column.implicitHeight + 20
    // The row may get its conversation after it was made (the view's loader hands it over once loaded): the
    // field shows that conversation's draft then, before any keystroke could save over it.
    onConversationChanged: if (conversation && field.text !== conversation.composerText) field.text = conversation.composerText

    ComposerState {
        id: rowState
        conversation: composer.conversation
        covered: T.Overlay.overlay !== null && T.Overlay.overlay.children.length > 0
        onStickerRequested: composer.stickerRequested()
    }
    Connections {
        target: composer.conversation
        function onComposerTextChanged() {
            if (field.text !== composer.conversation.composerText)
                field.text = composer.conversation.composerText
        }
    }
    Connections {
        target: rowState
        function onSelectionRequested(start, end) { field.select(start, end) }
        function onFocusRequested() { field.forceActiveFocus() }
        function onPasteText() { field.paste() }
    }

    component Tool: Button {
        id: tool
        property string tip: ""
        property string glyph: ""
        // A tinted icon of the room's icons (room/icons/<name>.svg) in place of the glyph.
        property string iconName: ""
        property color glyphColor: composer.colors.muted
        objectName: "composer-tool-" + tip
        implicitWidth: 36; implicitHeight: 36
        // A click leaves the keyboard in the text field; Tab still reaches every tool.
        focusPolicy: Qt.TabFocus
        // A layout short of room shrinks what it may: never a tool (the field gives way instead).
        Layout.minimumWidth: implicitWidth
        QvToolTip { text: tool.tip }
        Accessible.name: tip
        background: Rectangle { radius: 18; color: tool.hovered && tool.enabled ? composer.colors.raised : "transparent" }
        contentItem: Item {
            Text {
                visible: tool.iconName === ""
                anchors.fill: parent
                text: tool.glyph
                opacity: tool.enabled ? 1 : 0.4
                textFormat: Text.PlainText
                color: tool.glyphColor
                font.pixelSize: 17
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Impl.IconImage {
                objectName: "composer-icon"
                visible: tool.iconName !== ""
                anchors.centerIn: parent
                source: tool.iconName === "" ? "" : "qrc:/quorvane/conversations/room/icons/" + tool.iconName + ".svg"
                sourceSize: Qt.size(20, 20)
                color: tool.glyphColor
                opacity: tool.enabled ? 1 : 0.4
            }
        }
    }
    component VoiceButton: Tool {
        objectName: "composer-voice"
        tip: rowState.voiceTooltip
        iconName: rowState.recording ? "stop" : "mic"
        glyphColor: rowState.recording ? "#DF5965" : composer.colors.muted
        enabled: !rowState.controllerSending
        onClicked: rowState.toggleVoiceNote()
    }

    function runMenu(value) {
        if (value === "schedule") rowState.scheduleMessage(composer)
        else if (value === "stickers") rowState.pickSticker()
        else if (value === "images") rowState.pickImages()
        else if (value === "files") rowState.pickAttachments()
        else if (value === "voice") rowState.toggleVoiceNote()
        else if (value === "poll") composer.pollRequested()
        else if (value === "gif") composer.gifRequested()
        else if (value === "emoji") composer.emojiRequested()
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
        spacing: 6

        // Members to mention.
        ListView {
            id: mentions
            objectName: "mention-suggestions"
            visible: count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(164, contentHeight)
            clip: true
            model: rowState.mentionSuggestions
            delegate: ItemDelegate {
                required property var modelData
                objectName: "mention-" + modelData.username
                width: ListView.view.width
                height: 40
                onClicked: rowState.insertMention(modelData.username)
                contentItem: RowLayout {
                    spacing: 10
                    Loader {
                        Layout.preferredWidth: 28; Layout.preferredHeight: 28
                        sourceComponent: composer.avatar ? composer.avatar : initialAvatar
                        Component {
                            id: initialAvatar
                            Rectangle {
                                radius: 14
                                color: modelData.profileColor
                                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: modelData.username.charAt(0).toUpperCase(); color: "white"; font.weight: 700 }
                            }
                        }
                        onLoaded: {
                            if (item.userName !== undefined) {
                                item.userName = modelData.username
                                item.profileColor = modelData.profileColor
                                item.size = 28
                            }
                        }
                    }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: "@" + modelData.username; color: composer.colors.text; font.pixelSize: 13 }
                }
                background: Rectangle { color: parent.hovered ? composer.colors.raised : composer.colors.panel }
            }
        }

        // The draft's files: images first, then documents.
        Flickable {
            id: strip
            objectName: "composer-attachments"
            visible: rowState.draftImages.length + rowState.draftAttachments.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(chips.implicitHeight, ComposerLook.stripHeight(composer.viewHeight))
            contentHeight: chips.implicitHeight
            clip: true
            Flow {
                id: chips
                width: strip.width
                spacing: 6
                Repeater {
                    model: rowState.draftImages
                    delegate: AttachmentChip {
                        required property var modelData
                        file: modelData.file
                        label: modelData.name
                        selected: modelData.spoiler
                        tip: modelData.tooltip
                        thumbnail: modelData.thumbnail
                        labelWidth: ComposerLook.chipLabelWidth(composer.viewWidth)
                        onToggled: rowState.toggleDraftImageSpoiler(modelData.file)
                        onRemoved: rowState.removeDraftFile(modelData.file)
                    }
                }
                Repeater {
                    model: rowState.draftAttachments
                    delegate: AttachmentChip {
                        required property var modelData
                        file: modelData.file
                        label: modelData.name
                        iconName: modelData.audio ? "mic" : "attachment"
                        labelWidth: ComposerLook.chipLabelWidth(composer.viewWidth)
                        onRemoved: rowState.removeDraftFile(modelData.file)
                    }
                }
            }
        }

        Rectangle {
            objectName: "composer"
            Layout.fillWidth: true
            Layout.preferredHeight: row.implicitHeight + 12
            radius: 12
            color: composer.colors.panel
            border.color: composer.colors.line
            RowLayout {
                id: row
                anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
                spacing: 2

                // Narrow: one menu for every tool.
                Tool {
                    id: attachMenuButton
                    objectName: "composer-attach-menu"
                    visible: composer.narrow
                    tip: QvTr.tr("Joindre ou insérer")
                    iconName: "plus"
                    enabled: !rowState.controllerSending
                    // Made at its first opening, then kept, as the format menu.
                    property Menu madeMenu: null
                    onClicked: {
                        if (!madeMenu)
                            madeMenu = attachMenu.createObject(attachMenuButton)
                        madeMenu.popup(attachMenuButton, 0, -madeMenu.implicitHeight)
                    }
                    Component {
                        id: attachMenu
                        Menu {
                            objectName: "composer-attach-entries"
                            Repeater {
                                model: rowState.narrowMenu
                                delegate: MenuItem {
                                    required property var modelData
                                    objectName: "composer-menu-" + modelData.value
                                    text: QvTr.tr(modelData.label)
                                    onTriggered: composer.runMenu(modelData.value)
                                }
                            }
                        }
                    }
                }
                VoiceButton { visible: composer.narrow && ComposerLook.narrowVoiceShown(composer.viewWidth, rowState.recording) }

                // Wide: every tool.
                Tool { visible: !composer.narrow; tip: QvTr.tr("Choisir un sticker"); iconName: "sticker"; enabled: !rowState.controllerSending; onClicked: rowState.pickSticker() }
                Tool { visible: !composer.narrow; tip: QvTr.tr("Ajouter des images"); iconName: "photo"; enabled: !rowState.controllerSending; onClicked: rowState.pickImages() }
                Tool { visible: !composer.narrow; tip: QvTr.tr("Ajouter un document"); iconName: "attachment"; enabled: !rowState.controllerSending; onClicked: rowState.pickAttachments() }
                VoiceButton { visible: !composer.narrow }
                Text {
                    objectName: "composer-recording-time"
                    visible: !composer.narrow && rowState.recording
                    text: rowState.recordingLabel
                    color: "#DF5965"
                    font.pixelSize: 11 * 4 / 3
                    textFormat: Text.PlainText
                    font.weight: 800
                }
                Tool { visible: !composer.narrow; tip: QvTr.tr("Créer un sondage"); iconName: "poll"; enabled: !rowState.controllerSending; onClicked: composer.pollRequested() }
                Tool { visible: !composer.narrow; tip: QvTr.tr("Envoyer un GIF"); glyph: "GIF"; enabled: !rowState.controllerSending; onClicked: composer.gifRequested() }
                Tool { visible: !composer.narrow; tip: QvTr.tr("Bibliothèque d’emoji"); iconName: "emoji"; onClicked: composer.emojiRequested() }
                Tool {
                    id: formatButton
                    visible: !composer.narrow
                    tip: QvTr.tr("Mettre en forme le texte sélectionné")
                    glyph: "Aa"
                    property Menu madeMenu: null
                    onClicked: {
                        if (!madeMenu)
                            madeMenu = formatMenu.createObject(formatButton)
                        madeMenu.selectionStart = field.selectionStart === field.selectionEnd ? field.cursorPosition : field.selectionStart
                        madeMenu.selectionEnd = field.selectionStart === field.selectionEnd ? field.cursorPosition : field.selectionEnd
                        madeMenu.popup(formatButton, 0, -madeMenu.implicitHeight)
                    }
                    Component {
                        id: formatMenu
                        Menu {
                            id: formatEntries
                            objectName: "composer-format-menu"
                            property int selectionStart: -1
                            property int selectionEnd: -1
                            Repeater {
                                model: rowState.formatMenu
                                delegate: MenuItem {
                                    required property var modelData
                                    objectName: "composer-format-" + modelData.value
                                    text: QvTr.tr(modelData.label)
                                    onTriggered: rowState.wrapSelection(modelData.value, formatEntries.selectionStart, formatEntries.selectionEnd)
                                }
                            }
                        }
                    }
                }

                ScrollView {
                    id: fieldScroll
                    Layout.fillWidth: true
                    // The field takes the room the tools leave, whatever its hint's length.
                    Layout.preferredWidth: 120
                    Layout.minimumWidth: 60
                    Layout.preferredHeight: Math.min(field.implicitHeight, ComposerLook.fieldHeight(composer.viewHeight, field.font.pixelSize) + field.topPadding + field.bottomPadding)
                    TextArea {
                        textFormat: TextEdit.PlainText
                        id: field
                        objectName: "message-composer"
                        Accessible.name: "message-composer"
                        enabled: rowState.fieldEnabled
                        wrapMode: TextEdit.Wrap
                        placeholderText: rowState.fieldHint
                        placeholderTextColor: composer.colors.muted
                        color: composer.colors.text
                        font.pixelSize: 14
                        background: Item {}
                        Component.onCompleted: if (composer.conversation) text = composer.conversation.composerText
                        onTextChanged: {
                            if (composer.conversation && text !== composer.conversation.composerText) {
                                composer.conversation.composerText = text
                                rowState.edited(text)
                            }
                        }
                        onActiveFocusChanged: if (composer.conversation) composer.conversation.composerFocused = activeFocus
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Return && !(event.modifiers & Qt.ShiftModifier) && !event.isAutoRepeat) {
                                event.accepted = true
                                rowState.send()
                            } else if (event.matches(StandardKey.Paste)) {
                                event.accepted = true
                                rowState.pasteImage()
                            }
                        }
                    }
                }
                Tool {
                    visible: !composer.narrow
                    tip: QvTr.tr("Programmer un message")
                    iconName: "schedule"
                    enabled: rowState.scheduleEnabled
                    onClicked: rowState.scheduleMessage(composer)
                }
                Button {
                    id: sendButton
                    objectName: "message-send"
                    enabled: rowState.sendEnabled
                    QvToolTip { text: QvTr.tr("Envoyer") }
                    Accessible.name: QvTr.tr("Envoyer")
                    implicitWidth: 40; implicitHeight: 36
                    Layout.minimumWidth: implicitWidth
                    onClicked: rowState.send()
                    background: Rectangle { radius: 18; color: composer.colors.accent; opacity: sendButton.enabled ? 1 : 0.45 }
                    contentItem: Item {
                        RoomIcon {
                            objectName: "message-send-icon"
                            anchors.centerIn: parent
                            iconName: "send"
                            size: 18
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
