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
            root.made("options").popup()
    }

    // The menu, the confirmation, the dialogs and the notice bar are made at their first use, then kept; the
    // dialogs' documents are read by address when first opened: naming their types here would read them, and
    // all they name, with every room's menu, none being open.
    readonly property string documents: "qrc:/qt/qml/Quorvane/Conversations/"
    property var readDocuments: ({})
    function document(path) {
        let component = readDocuments[path]
        if (component === undefined) {
            component = Qt.createComponent(root.documents + path)
            if (component.status === Component.Error)
                console.warn(component.errorString())
            readDocuments[path] = component
        }
        return component
    }
    property var madePopups: ({})
    function made(name) {
        if (!madePopups[name]) {
            const component = name === "options" ? optionsMenu : name === "confirmation" ? confirmation
                            : name === "dialogs" ? dialogs : noticeBar
            madePopups[name] = component.createObject(root)
        }
        return madePopups[name]
    }
    function showNotice(text) {
        const bar = root.made("notice")
        bar.text = text
        bar.restart()
    }
    // A confirmation asked for opens its popup (bound to it once made).
    readonly property bool confirming: menuState.confirmation.title !== undefined
    onConfirmingChanged: if (confirming) root.made("confirmation")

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
                Qv.showDialog(root, root.document("library/ConversationMediaLibrary.qml"),
                              { properties: { opening: libraryOpening, roomType: menuState.currentType, roomId: menuState.currentId } })
                return
            }
            if (kind === "directory") {
                if (!root.directoryDialog)
                    root.directoryDialog = Qt.createComponent("qrc:/qt/qml/Quorvane/Rooms/DirectoryDialog.qml")
                Qv.showDialog(root, root.directoryDialog, { properties: { profileOpener: userId => menuState.openMemberProfile(root, Number(userId) || 0) } })
                return
            }
            root.made("dialogs").openFor(kind)
        }
        onNotice: text => root.showNotice(text)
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
        onClicked: root.closeOnly ? menuState.choose("close") : root.made("options").popup(button, 0, button.height)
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

    Component {
        id: optionsMenu
        C.Menu {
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
    }

    // Closing, leaving and deleting: only the filled button says yes.
    Component {
        id: confirmation
        C.Popup {
            id: confirmationPopup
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
                active: confirmationPopup.visible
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
    }

    Component {
        id: dialogs
        C.Popup {
            id: dialogsPopup
            objectName: "room-tools-dialog"
            property string kind: ""
            parent: T.Overlay.overlay
            anchors.centerIn: parent
            modal: true
            padding: 0
            background: null
            onClosed: kind = ""
            // The room's settings, its pinned messages or the member's saved ones, each read with its arguments
            // before it is made.
            function openFor(kind) {
                dialogsPopup.kind = kind
                if (kind === "settings")
                    dialogsLoader.setSource(root.documents + "room/RoomSettingsDialog.qml", { roomType: menuState.currentType, roomId: menuState.currentId })
                else if (kind === "pins" || kind === "saved")
                    dialogsLoader.setSource(root.documents + "room/MessageListDialog.qml", { kind: kind === "pins" ? "pinned" : "saved" })
                else
                    dialogsLoader.source = ""
                dialogsPopup.open()
            }
            contentItem: Loader {
                id: dialogsLoader
                active: dialogsPopup.visible
                onLoaded: {
                    if (dialogsPopup.kind === "settings") {
                        item.roomType = Qt.binding(() => menuState.currentType)
                        item.roomId = Qt.binding(() => menuState.currentId)
                    }
                    item.closeRequested.connect(dialogsPopup.close)
                }
            }
        }
    }
    // The member directory belongs to the room views (reached by address: this module does not link them); a
    // dialog of the navigator, so that a member's profile opens above it.
    property Component directoryDialog: null

    // The media library: its opening lives with the menu, so that an image viewer or a message dialog opened
    // from it outlasts the library (which closes before a message opens).
    ConversationLibraryOpening {
        id: libraryOpening
        onImageRequested: address => Qv.showDialog(root, root.document("media/MediaViewerDialog.qml"), { barrierColor: "#E9000000", properties: { addresses: [address], startIndex: 0, privateConversation: libraryOpening.privateRoom } })
        onMessageReady: message => Qv.showDialog(root, root.document("library/LibraryMessageDialog.qml"), { properties: { message: message, opening: libraryOpening } })
        onNotice: text => root.showNotice(QvTr.tr(text))
    }

    Component {
        id: noticeBar
        C.Popup {
            id: noticePopup
            objectName: "room-menu-notice"
            property string text: ""
            parent: T.Overlay.overlay
            x: (parent ? parent.width - width : 0) / 2
            y: (parent ? parent.height : 0) - height - 90
            visible: text !== ""
            closePolicy: C.Popup.NoAutoClose
            background: Rectangle { radius: 8; color: root.colors.raised; border.color: root.colors.line }
            function restart() { noticeTimer.restart() }
            contentItem: Text { textFormat: Text.PlainText; text: noticePopup.text; color: root.colors.text; font.pixelSize: 14 }
            Timer { id: noticeTimer; interval: 4000; onTriggered: noticePopup.text = "" }
        }
    }
}
