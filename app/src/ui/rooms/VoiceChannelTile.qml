import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// A voice room's entry until the call views bring the full tile (members, limit, join): its name, and the
// same long-press drag as the room tiles.
Rectangle {
    id: tile
    required property var channel
    property bool reorderable: false
    property bool dragging: false
    signal dragStarted()
    signal dragMoved(real sceneY)
    signal dragFinished()
    objectName: "_VoiceChannelTile"
    implicitHeight: 40
    radius: 10
    color: area.containsMouse ? QvTheme.data.highlight : "transparent"
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        pressAndHoldInterval: 450
        onPressAndHold: if (tile.reorderable) { tile.dragging = true; tile.dragStarted() }
        onPositionChanged: function(mouse) { if (tile.dragging) tile.dragMoved(mapToItem(null, mouse.x, mouse.y).y) }
        onReleased: if (tile.dragging) { tile.dragging = false; tile.dragFinished() }
        onCanceled: tile.dragging = false
    }
    RowLayout {
        anchors { fill: parent; leftMargin: 10; rightMargin: 8 }
        spacing: 10
        Image { source: RoomLook.icon("voice"); sourceSize: Qt.size(18, 18); opacity: 0.6; Layout.preferredWidth: 31; fillMode: Image.Pad }
        Text {
            Layout.fillWidth: true
            text: tile.channel.name
            color: QvTheme.palette.muted
            font.pixelSize: 14
            elide: Text.ElideRight
        }
    }
}
