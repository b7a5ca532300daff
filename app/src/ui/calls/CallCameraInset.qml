import QtQuick
import Quorvane.Foundation

// A small picture laid over a live one (the camera over a share): a black box of `radius` with a 1-pixel
// border in the palette's line colour, its content cut to the rounded box. What lies behind is live too, so
// its corners cannot be painted over in one colour as the tiles' are; instead the content is clipped twice,
// to its rectangle and to a square turned by 45°, an octagon whose cuts touch the border's inner arc. The
// content so fills the box inside the border, and what it keeps beyond that arc lies under the border,
// drawn last, never outside it. Clips of turned items cost a stencil, nothing per frame.
Item {
    id: inset
    property real radius: 8
    default property alias content: picture.data
    readonly property real borderWidth: 1

    Item {
        id: straight
        objectName: "camera-inset-clip"
        x: inset.borderWidth
        y: inset.borderWidth
        width: Math.max(0, inset.width - 2 * inset.borderWidth)
        height: Math.max(0, inset.height - 2 * inset.borderWidth)
        clip: true
        // Where each cut meets the content's edges: x + y = cut from a corner (content coordinates), the line
        // that touches the border's inner arc.
        readonly property real innerRadius: Math.max(0, Math.min(inset.radius, inset.width / 2, inset.height / 2) - inset.borderWidth)
        readonly property real cut: Math.max(0, (2 - Math.SQRT2) * innerRadius)
        Item {
            id: diamond
            readonly property real side: Math.max(0, (straight.width + straight.height - 2 * straight.cut) / Math.SQRT2)
            width: side
            height: side
            x: (straight.width - side) / 2
            y: (straight.height - side) / 2
            rotation: 45
            clip: true
            // Black until the first frame.
            Rectangle {
                id: picture
                color: "black"
                width: straight.width
                height: straight.height
                x: (diamond.width - width) / 2
                y: (diamond.height - height) / 2
                rotation: -45
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: inset.radius
        color: "transparent"
        border.width: inset.borderWidth
        border.color: QvTheme.palette.line
    }
}
