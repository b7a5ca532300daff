import QtQuick

// A picture scaled to cover the item, centred, and cut to `radius` (a rectangle's clip is square). The canvas
// loads its own copy of `source`; the caller's hidden Image of the same address says when it is ready and gives
// its natural size, of which only the proportions count. Nothing of the picture is drawn until both copies are
// there. Each corner may have a radius of its own (a banner at the top of a rounded card rounds only its top);
// `fill` paints the shape under the picture, picture or not; a `placement` with a width draws the picture at that
// rectangle instead of covering (a panned, zoomed picture), still cut to the shape.
Canvas {
    id: canvas
    property url source: ""
    property bool ready: false
    property real pictureWidth: 0
    property real pictureHeight: 0
    property real radius: 0
    property real topLeftRadius: radius
    property real topRightRadius: radius
    property real bottomLeftRadius: radius
    property real bottomRightRadius: radius
    property color fill: "transparent"
    property rect placement: Qt.rect(0, 0, 0, 0)

    onSourceChanged: {
        if (source.toString() !== "")
            loadImage(source)
        requestPaint()
    }
    onReadyChanged: requestPaint()
    onImageLoaded: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onTopLeftRadiusChanged: requestPaint()
    onTopRightRadiusChanged: requestPaint()
    onBottomLeftRadiusChanged: requestPaint()
    onBottomRightRadiusChanged: requestPaint()
    onFillChanged: requestPaint()
    onPlacementChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (width <= 0 || height <= 0)
            return
        const w = pictureWidth, h = pictureHeight
        const picture = ready && source.toString() !== "" && isImageLoaded(source) && w > 0 && h > 0
        if (!picture && fill.a <= 0)
            return
        // Radii larger than half the shorter side would cross each other.
        const most = Math.min(width, height) / 2
        const tl = Math.min(topLeftRadius, most), tr = Math.min(topRightRadius, most)
        const bl = Math.min(bottomLeftRadius, most), br = Math.min(bottomRightRadius, most)
        ctx.save()
        ctx.beginPath()
        ctx.moveTo(tl, 0)
        ctx.lineTo(width - tr, 0)
        ctx.arcTo(width, 0, width, tr, tr)
        ctx.lineTo(width, height - br)
        ctx.arcTo(width, height, width - br, height, br)
        ctx.lineTo(bl, height)
        ctx.arcTo(0, height, 0, height - bl, bl)
        ctx.lineTo(0, tl)
        ctx.arcTo(0, 0, tl, 0, tl)
        ctx.closePath()
        ctx.clip()
        if (fill.a > 0) {
            ctx.fillStyle = fill
            ctx.fillRect(0, 0, width, height)
        }
        if (picture) {
            if (placement.width > 0 && placement.height > 0) {
                ctx.drawImage(source, placement.x, placement.y, placement.width, placement.height)
            } else {
                const scale = Math.max(width / w, height / h)
                const dw = w * scale, dh = h * scale
                ctx.drawImage(source, (width - dw) / 2, (height - dh) / 2, dw, dh)
            }
        }
        ctx.restore()
    }
}
