import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The options menu of one room or private conversation: a menu button (or a close button, or nothing), the
// confirmation of closing, leaving or deleting, the dialogs its entries open and the refusals in a bar.
Item {
    id: root
    property string roomType: ""
    property var roomId: 0
    property bool openRoom: false
    property bool tools: false
    property bool compact: false
    property bool labelled: false
    property bool closeOnly: false
    // Only the menu and its dialogs, opened by popupMenu(): no button of its own is drawn.
    property bool menuOnly: false
    // The conversation header's own start-call operation is given: the call entries appear.
    property bool canStartCall: false
    property string toolTip: QvTr.tr("Options : {name}", { name: menuState.roomName })
    readonly property var colors: QvTheme.palette
    readonly property alias menuState: menuState
    signal callRequested(string kind)

    objectName: closeOnly ? "room-close-button" : "_RoomManagementMenu"
    visible: menuState.shape !== "none"
    implicitWidth: visible && !menuOnly ? button.implicitWidth : 0
    implicitHeight: menuOnly ? 0 : 36

    // Opens the menu at the pointer (the room list's tiles ask for it this way).
    function popupMenu() {
        if (menuState.shape === "close")
            menuState.choose("close")
        else if (menuState.shape === "menu")
            optionsMenu.popup()
    }

    RoomMenuState {
        id: menuState
        roomType: root.roomType
        roomId: root.roomId
        openRoom: root.openRoom
        tools: root.tools
        compact: root.compact
        closeOnly: root.closeOnly
        startCall: root.canStartCall
        onCallRequested: kind => root.callRequested(kind)
        onDialogRequested: kind => {
            // The library is a dialog of the navigator, so that the viewer and the message it opens stack above it.
            if (kind === "media_library") {
                Qv.showDialog(root, libraryDialog, {})
                return
            }
            if (kind === "directory") {
                if (!root.directoryDialog)
                    root.directoryDialog = Qt.createComponent("qrc:/qt/qml/Quorvane/Rooms/DirectoryDialog.qml")
                Qv.showDialog(root, root.directoryDialog, { properties: { profileOpener: userId => menuState.openMemberProfile(root, Number(userId) || 0) } })
                return
            }
            dialogs.kind = kind
            dialogs.open()
        }
        onNotice: text => { noticeBar.text = text; noticeTimer.restart() }
    }

    C.Button {
        id: button
        objectName: root.closeOnly ? "room-close" : "room-options"
        visible: !root.menuOnly
        anchors.fill: parent
        // The close cross, the menu lines before "Options", or the vertical dots: tinted pictures.
        text: !root.closeOnly && root.labelled ? QvTr.tr("Options") : ""
        Accessible.name: root.closeOnly ? QvTr.tr("Fermer la conversation") : root.toolTip
        QvToolTip { text: root.closeOnly ? QvTr.tr("Fermer la conversation") : root.toolTip }
        onClicked: root.closeOnly ? menuState.choose("close") : optionsMenu.popup(button, 0, button.height)
        background: Rectangle { implicitWidth: 36; radius: 8; color: button.hovered ? root.colors.raised : "transparent" }
        contentItem: Item {
            implicitWidth: buttonRow.implicitWidth
            implicitHeight: buttonRow.implicitHeight
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 6
                RoomIcon {
                    objectName: "room-button-icon"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: root.closeOnly ? "close" : root.labelled ? "menu" : "more"
                    size: 16
                    color: root.colors.text
                }
                Text {
                    visible: button.text !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.text
                    color: root.colors.text
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                }
            }
        }
    }

    C.Menu {
        id: optionsMenu
        objectName: "room-options-menu"
        width: 260
        background: Rectangle { implicitWidth: 260; radius: 10; color: root.colors.raised; border.color: root.colors.line }
        Repeater {
            model: menuState.entries
            delegate: C.MenuItem {
                required property var modelData
                objectName: "room-menu-" + modelData.value
                height: 48
                enabled: modelData.enabled
                text: QvTr.tr(modelData.label)
                contentItem: Text {
                    text: parent.text
                    leftPadding: 8
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    opacity: parent.enabled ? 1 : 0.45
                    color: modelData.danger ? "#EF9A9A" : root.colors.text
                    font.pixelSize: 14
                }
                background: Rectangle { color: parent.highlighted ? QvTheme.data.highlight : "transparent" }
                onTriggered: menuState.choose(modelData.value)
            }
        }
    }

    // Closing, leaving and deleting: only the filled button says yes.
    C.Popup {
        id: confirmation
        objectName: "room-confirmation"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        visible: menuState.confirmation.title !== undefined
        onClosed: menuState.dismiss()
        background: null
        // Made only while asked, so that no empty dialog stands in the window.
        contentItem: Loader {
            active: confirmation.visible
            sourceComponent: QvDialog {
                // Escape dismisses, as "Annuler" does.
                signal closeRequested()
                onCloseRequested: menuState.dismiss()
                preferredWidth: 420
                title: menuState.confirmation.title ? QvTr.tr(menuState.confirmation.title) : ""
                Text {
                    objectName: "room-confirmation-text"
                    width: parent.width
                    text: menuState.confirmation.text ? QvTr.tr(menuState.confirmation.text, { name: menuState.confirmation.name }) : ""
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: root.colors.text
                    font.pixelSize: 14
                }
                actions: [
                    QvButton { objectName: "room-confirmation-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: menuState.dismiss() },
                    QvButton { objectName: "room-confirmation-accept"; text: menuState.confirmation.button ? QvTr.tr(menuState.confirmation.button) : ""; onClicked: menuState.confirm() }
                ]
            }
        }
    }

    C.Popup {
        id: dialogs
        objectName: "room-tools-dialog"
        property string kind: ""
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        onClosed: kind = ""
        contentItem: Loader {
            active: dialogs.visible
            sourceComponent: dialogs.kind === "settings" ? settingsDialog
                             : dialogs.kind === "pins" ? pinnedDialog
                             : dialogs.kind === "saved" ? savedDialog : placeholder
        }
    }
    Component { id: settingsDialog; RoomSettingsDialog { roomType: menuState.currentType; roomId: menuState.currentId; onCloseRequested: dialogs.close() } }
    Component { id: pinnedDialog; MessageListDialog { kind: "pinned"; onCloseRequested: dialogs.close() } }
    Component { id: savedDialog; MessageListDialog { kind: "saved"; onCloseRequested: dialogs.close() } }
    Component { id: placeholder; Item {} }
    // The member directory belongs to the room views (reached by address: this module does not link them); a
    // dialog of the navigator, so that a member's profile opens above it.
    property Component directoryDialog: null

    // The media library: its opening lives with the menu, so that an image viewer or a message dialog opened
    // from it outlasts the library (which closes before a message opens).
    ConversationLibraryOpening {
        id: libraryOpening
        onImageRequested: address => Qv.showDialog(root, libraryViewer, { barrierColor: "#E9000000", properties: { addresses: [address], startIndex: 0, privateConversation: libraryOpening.privateRoom } })
        onMessageReady: message => Qv.showDialog(root, libraryMessage, { properties: { message: message, opening: libraryOpening } })
        onNotice: text => { noticeBar.text = QvTr.tr(text); noticeTimer.restart() }
    }
    Component { id: libraryDialog; ConversationMediaLibrary { opening: libraryOpening; roomType: menuState.currentType; roomId: menuState.currentId } }
    Component { id: libraryViewer; MediaViewerDialog {} }
    Component { id: libraryMessage; LibraryMessageDialog {} }

    C.Popup {
        id: noticeBar
        objectName: "room-menu-notice"
        property string text: ""
        parent: T.Overlay.overlay
        x: (parent ? parent.width - width : 0) / 2
        y: (parent ? parent.height : 0) - height - 90
        visible: text !== ""
        closePolicy: C.Popup.NoAutoClose
        background: Rectangle { radius: 8; color: root.colors.raised; border.color: root.colors.line }
        contentItem: Text { textFormat: Text.PlainText; text: noticeBar.text; color: root.colors.text; font.pixelSize: 14 }
        Timer { id: noticeTimer; interval: 4000; onTriggered: noticeBar.text = "" }
    }
}
