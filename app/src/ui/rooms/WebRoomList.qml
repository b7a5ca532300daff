import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Calls as Calls

// The chat section's room list: the title and search, the banner of the last error, five sections, the
// empty state, the profile footer; or the server sidebar while the server workspace is on.
Rectangle {
    id: root
    // Set in the narrow layout's drawer: opening a room closes it.
    property bool closeAfterSelect: false
    property QtObject model: null
    // The signed-in member's footer under the sections: the home gives it.
    property Component profileFooter: null
    signal closeRequested()
    signal searchRequested()
    // The options menu of a room tile: the home opens it.
    signal roomOptionsRequested(string type, var id)
    objectName: "_WebRoomList"
    color: QvTheme.palette.sidebar
    Component.onCompleted: model = RoomScreens.roomList(root)

    // A part shown only on demand (the server sidebar, a dialog) is read from its own document (list/) when it
    // is first made, by address: naming its type here read it, and every document it names, with the list.
    component ListPart: Loader {
        property Item holder: null
        property string document: ""
        Component.onCompleted: setSource("list/" + document + ".qml", { roomList: holder })
    }

    Connections {
        target: root.model
        function onOpened() { if (root.closeAfterSelect) root.closeRequested() }
        // The voice channel dialog belongs to the call screens: they open it over the home window.
        function onDialogChanged() {
            const kind = root.model.dialog
            if (kind === "voice" || kind === "official-voice") {
                root.model.closeDialog()
                Calls.CallOverlays.openVoiceDialog({}, kind === "official-voice")
            }
        }
    }

    // While the server workspace is on, the list shows the server sidebar instead of its sections.
    ListPart {
        holder: root
        document: "ListServerSidebar"
        active: root.model !== null && root.model.workspace
        visible: active
        anchors.fill: parent
    }

    ColumnLayout {
        visible: root.model !== null && !root.model.workspace
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.bottomMargin: 4
            Text {
                objectName: "room-list-title"
                Layout.fillWidth: true
                text: QvTr.tr("Salons")
                color: QvTheme.palette.text
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.ExtraBold
            }
            QvIconButton {
                objectName: "room-list-search"
                icon.source: RoomLook.icon("search")
                toolTip: QvTr.tr("Recherche globale")
                onClicked: root.searchRequested()
            }
        }
        Rectangle {
            objectName: "room-list-banner"
            visible: root.model !== null && root.model.error !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 6
            implicitHeight: bannerRow.implicitHeight + 12
            radius: 10
            color: "#3a1418"
            border.color: "#c0392b"
            RowLayout {
                id: bannerRow
                anchors { fill: parent; leftMargin: 10; rightMargin: 2 }
                spacing: 8
                Image { source: RoomLook.icon("error"); sourceSize: Qt.size(18, 18) }
                Text {
                    objectName: "room-list-banner-text"
                    Layout.fillWidth: true
                    text: root.model ? root.model.error : ""
                    color: "#ffb4b4"
                    font.pixelSize: 12
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                QvIconButton {
                    objectName: "room-list-banner-retry"
                    icon.source: RoomLook.icon("refresh")
                    icon.color: "#ffb4b4"
                    toolTip: QvTr.tr("Réessayer")
                    enabled: root.model !== null && !root.model.refreshing
                    onClicked: root.model.retry()
                }
            }
        }
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 16
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar {}
            Column {
                id: sections
                x: 8
                width: scroller.width - 16
                spacing: 8
                Repeater {
                    model: root.model ? root.model.sections : []
                    delegate: Column {
                        id: block
                        required property var modelData
                        objectName: "room-section-" + modelData.section
                        width: sections.width
                        WebSectionHeader {
                            width: parent.width
                            title: block.modelData.title
                            expanded: block.modelData.expanded
                            createTooltip: block.modelData.createTooltip
                            onToggled: root.model.toggle(block.modelData.section)
                            onCreateRequested: root.model.create(block.modelData.section)
                        }
                        // Official rooms: fixed order.
                        Repeater {
                            model: block.modelData.expanded && block.modelData.section === 0 ? block.modelData.rooms : []
                            delegate: RoomTile {
                                required property var modelData
                                width: block.width
                                height: 40
                                room: modelData
                                onOpened: root.model.openRoom(modelData.id)
                                onMenuRequested: function(x, y) { root.showMenu(modelData.id, x, y) }
                                onManageRequested: root.model.menuAction(modelData.id, "edit")
                                onRoomMenuRequested: root.roomOptionsRequested("public", modelData.id)
                            }
                        }
                        Repeater {
                            model: block.modelData.expanded && block.modelData.section === 1 ? block.modelData.voices : []
                            delegate: Calls.VoiceChannelTile { required property var modelData; width: block.width; channel: modelData }
                        }
                        ReorderableRoomTiles {
                            visible: block.modelData.expanded && (block.modelData.section === 2 || block.modelData.section === 4)
                            width: parent.width
                            rows: visible ? block.modelData.rooms : []
                            section: block.modelData.section
                            model: root.model
                            onOpened: function(id) { root.model.openRoom(id) }
                            onMenuRequested: function(id, x, y) { root.showMenu(id, x, y) }
                            onManageRequested: function(id) { root.model.menuAction(id, "edit") }
                            onRoomMenuRequested: room => root.roomOptionsRequested("public", room.id)
                        }
                        ReorderableRoomTiles {
                            objectName: "_ReorderableVoiceTiles"
                            visible: block.modelData.expanded && (block.modelData.section === 3 || block.modelData.section === 4)
                            width: parent.width
                            voice: true
                            rows: visible ? block.modelData.voices : []
                            section: block.modelData.section
                            model: root.model
                        }
                    }
                }
                Column {
                    objectName: "room-list-empty"
                    visible: root.model !== null && root.model.empty
                    width: parent.width
                    topPadding: 24
                    spacing: 10
                    C.BusyIndicator {
                        objectName: "room-list-progress"
                        // Follows the refresh only while the empty state shows: every full refresh starts and
                        // ends under a list that has rooms.
                        visible: root.model !== null && root.model.empty && root.model.refreshing
                        running: visible
                        width: 28
                        height: 28
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        objectName: "room-list-empty-text"
                        width: parent.width
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: visible && root.model ? root.model.emptyText : ""
                        color: QvTheme.palette.muted
                        font.pixelSize: 13
                    }
                    QvButton {
                        objectName: "room-list-empty-retry"
                        kind: "text"
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon.source: RoomLook.icon("refresh")
                        text: QvTr.tr("Réessayer")
                        enabled: root.model !== null && !root.model.refreshing
                        onClicked: root.model.retry()
                    }
                }
            }
        }
        Loader {
            objectName: "room-list-footer"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: root.profileFooter
        }
    }

    // --- the server channel menu, its dialogs and the deletion's confirmation
    property int menuRoom: -1
    function showMenu(id, sceneX, sceneY) {
        const entries = root.model.menuEntries(id)
        if (entries.length === 0)
            return
        menuRoom = id
        const p = root.mapFromItem(null, sceneX, sceneY)
        channelMenu.popup(root, p.x, p.y)
    }
    C.Menu {
        id: channelMenu
        objectName: "room-channel-menu"
        background: Rectangle { implicitWidth: 200; radius: 10; color: QvTheme.palette.raised; border.color: QvTheme.palette.line }
        Repeater {
            model: [["edit", QvTr.key("Modifier le salon")], ["permissions", QvTr.key("Permissions")], ["delete", QvTr.key("Supprimer le salon")]]
            delegate: C.MenuItem {
                required property var modelData
                objectName: "room-menu-" + modelData[0]
                text: QvTr.tr(modelData[1])
                palette.windowText: QvTheme.palette.text
                onTriggered: root.model.menuAction(root.menuRoom, modelData[0])
            }
        }
    }
    RoomsPopup {
        id: roomDialog
        objectName: "room-list-dialog"
        visible: root.model !== null && root.model.dialog !== "" && root.model.dialog !== "voice" && root.model.dialog !== "official-voice"
        onClosed: if (root.model) root.model.closeDialog()
        readonly property bool publicRoom: root.model !== null && (root.model.dialog === "public-room" || root.model.dialog === "official-room")
        content: roomDialog.publicRoom ? publicRoomDialog : placeholderDialog
    }
    function closeRoomDialog() { roomDialog.close() }
    Component { id: publicRoomDialog; ListPart { holder: root; document: "ListPublicRoom" } }
    Component { id: placeholderDialog; ListPart { holder: root; document: "ListPlaceholder" } }
    RoomsPopup {
        id: confirmation
        objectName: "room-delete-confirmation"
        visible: root.model !== null && root.model.deletion.name !== undefined
        onClosed: if (root.model && root.model.deletion.name !== undefined) root.model.closeDialog()
        content: QvDialog {
            preferredWidth: 400
            title: QvTr.tr("Supprimer le salon ?")
            QvLabel {
                width: parent.width
                wrapMode: Text.Wrap
                text: QvTr.tr("« {name} » et tous ses messages seront supprimés pour tous les membres. Cette action est définitive.", { name: root.model ? root.model.deletion.name : "" })
            }
            actions: [
                QvButton { objectName: "room-delete-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: root.model.closeDialog() },
                QvButton { objectName: "room-delete-confirm"; text: QvTr.tr("Supprimer"); onClicked: root.model.confirmDeletion() }
            ]
        }
    }
    RoomsNoticeBar {}
}
