import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

// The images of a message: one tile 292 high, or two columns of tiles of ratio 1.55; at most four, the
// fourth veiled with the count of the others. A tap opens the viewer on that image with every address.
Item {
    id: grid
    property var addresses: []
    property real availableWidth: 440
    readonly property var layout: MessageMedia.imageGrid(addresses.length, Math.min(440, availableWidth))
    objectName: "image-grid"
    visible: addresses.length > 0
    implicitWidth: Math.min(440, availableWidth)
    implicitHeight: layout.height

    function openViewer(index) {
        Qv.showDialog(grid, viewer, { barrierColor: "#E9000000", properties: { addresses: grid.addresses, startIndex: index } })
    }
    Component { id: viewer; MediaViewerDialog {} }

    Flow {
        width: grid.implicitWidth
        spacing: 6
        Repeater {
            model: grid.layout.shown
            delegate: MessageImageTile {
                required property int index
                objectName: "image-tile-" + index
                width: grid.layout.tileWidth
                tileHeight: grid.layout.tileHeight
                height: grid.layout.tileHeight
                address: grid.addresses[index]
                onTapped: grid.openViewer(index)
                Rectangle {
                    objectName: "image-veil"
                    anchors.fill: parent
                    visible: index === 3 && grid.layout.hidden > 0
                    radius: 12
                    color: Qt.rgba(0, 0, 0, 0.55)
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "+" + grid.layout.hidden; color: "white"; font.pixelSize: 22; font.weight: 800 }
                }
            }
        }
    }
}
