import QtQuick
import Quorvane.L10n
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Shell

// One text room: its mark, its name, the unread badge and the management buttons. A tap opens the room; a
// right click asks for the server channel menu; in a reorderable list a long press starts a drag.
Rectangle {
    id: tile
    required property var room
    property bool reorderable: false
    // False where the host handles taps and presses itself (a row its own drag handler moves).
    property bool handlesPointer: true
    property bool dragging: false
    signal opened()
    signal menuRequested(real sceneX, real sceneY)
    signal manageRequested()
    signal roomMenuRequested()
    signal dragStarted()
    signal dragMoved(real sceneY)
    signal dragFinished()

    objectName: "room-tile-" + room.id
    implicitHeight: 40
    radius: 10
    color: room.selected ? QvTheme.palette.accentSoft : hover.hovered ? QvTheme.data.highlight : "transparent"
    readonly property color iconColor: room.selected ? QvTheme.palette.accent : QvTheme.palette.faint

    HoverHandler { id: hover }
    MouseArea {
        id: area
        enabled: tile.handlesPointer
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        pressAndHoldInterval: 450
        onClicked: function(mouse) {
            if (mouse.button === Qt.RightButton) {
                const p = mapToItem(null, mouse.x, mouse.y)
                tile.menuRequested(p.x, p.y)
            } else {
                tile.opened()
            }
        }
        onPressAndHold: function(mouse) {
            if (tile.reorderable) {
                tile.dragging = true
                tile.dragStarted()
            } else {
                const p = mapToItem(null, mouse.x, mouse.y)
                tile.menuRequested(p.x, p.y)
            }
        }
        onPositionChanged: function(mouse) {
            if (tile.dragging)
                tile.dragMoved(mapToItem(null, mouse.x, mouse.y).y)
        }
        onReleased: {
            if (tile.dragging) {
                tile.dragging = false
                tile.dragFinished()
            }
        }
        onCanceled: tile.dragging = false
    }

    RowLayout {
        anchors { fill: parent; leftMargin: 10; rightMargin: 4 }
        spacing: 10
        Item {
            Layout.preferredWidth: 31
            Layout.preferredHeight: 31
            Avatar {
                visible: tile.room.leading === "avatar"
                anchors.centerIn: parent
                size: 31
                userName: tile.room.name
                profileColor: tile.room.profileColor
                source: tile.room.avatar
                presenceStatus: tile.room.presence
            }
            Text {
                visible: tile.room.leading === "text"
                anchors.centerIn: parent
                text: tile.room.iconText
                font.pixelSize: 18
                color: QvTheme.palette.text
            }
            Image {
                objectName: "room-mark-" + tile.room.leading
                visible: ["nsfw", "forum", "announcement", "lock", "hash"].indexOf(tile.room.leading) >= 0
                anchors.centerIn: parent
                source: visible ? RoomLook.icon(tile.room.leading === "announcement" ? "megaphone" : tile.room.leading) : ""
                sourceSize: Qt.size(18, 18)
                opacity: tile.room.selected ? 1 : 0.6
                QvToolTip { text: tile.room.leading === "nsfw" ? QvTr.tr("Salon NSFW · contenu adulte (18+)") : "" }
            }
        }
        Text {
            objectName: "room-name"
            Layout.fillWidth: true
            text: tile.room.name
            color: tile.room.selected ? QvTheme.palette.text : QvTheme.palette.muted
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        RoomCounter { text: tile.room.counter }
        QvIconButton {
            objectName: "room-manage"
            visible: tile.room.manageButton
            icon.source: RoomLook.icon("tune")
            icon.width: 16
            icon.height: 16
            padding: 4
            toolTip: QvTr.tr("Gérer le salon")
            onClicked: tile.manageRequested()
        }
        QvIconButton {
            objectName: "_RoomManagementMenu"
            visible: tile.room.roomMenu
            icon.source: RoomLook.icon("more")
            icon.width: 16
            icon.height: 16
            padding: 4
            toolTip: QvTr.tr("Options : {name}", { name: tile.room.name })
            onClicked: tile.roomMenuRequested()
        }
    }
}
