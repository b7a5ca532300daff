import QtQuick

// The four corners outside a rounded rectangle of `radius`, painted in `color` (what lies behind the item):
// laid over a live picture (a member's video), they round it without cutting each frame, which no renderer
// would do for free. Painted again only when the size, radius or colour change.
Canvas {
    id: corners
    property real radius: 0
    property color color: "transparent"

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(radius, width / 2, height / 2)
        if (r <= 0 || color.a <= 0)
            return
        ctx.fillStyle = color
        // Each corner: from the corner along one edge, the arc to the other edge, back to the corner.
        const corner = (x, y, ax, ay, bx, by) => {
            ctx.beginPath()
            ctx.moveTo(x, y)
            ctx.lineTo(ax, ay)
            ctx.arcTo(x, y, bx, by, r)
            ctx.closePath()
            ctx.fill()
        }
        corner(0, 0, r, 0, 0, r)
        corner(width, 0, width, r, width - r, 0)
        corner(width, height, width - r, height, width, height - r)
        corner(0, height, 0, height - r, r, height)
    }
}
