import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations

// The images of a message of which some are spoilers: one column of 240-high tiles, or two of 150 when
// there is room and more than one image; at most four. Each tile keeps its reveal state for its member,
// message and image.
Item {
    id: grid
    property var messageId: 0
    property var memberId: 0
    property var images: []
    // Negative: unbounded.
    property real availableWidth: -1
    signal openImage(string address)
    readonly property var layout: MessageMedia.spoilerGrid(availableWidth, images.length)
    objectName: "spoiler-grid"
    implicitWidth: layout.width
    implicitHeight: layout.height

    Flow {
        width: grid.layout.width
        spacing: 6
        Repeater {
            model: grid.layout.shown
            delegate: MessageSpoilerTile {
                required property int index
                objectName: "spoiler-tile-" + index
                width: grid.layout.tileWidth
                height: grid.layout.tileHeight
                messageId: grid.messageId
                memberId: grid.memberId
                image: grid.images[index]
                onOpenImage: (address) => grid.openImage(address)
            }
        }
    }
}
