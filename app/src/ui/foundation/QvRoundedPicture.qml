import QtQuick

// A picture scaled to cover the item, centred, and cut to `radius` (a rectangle's clip is square). The canvas
// loads its own copy of `source`; the caller's hidden Image of the same address says when it is ready and gives
// its natural size, of which only the proportions count. Nothing is drawn until both copies are there.
Canvas {
    id: canvas
    property url source: ""
    property bool ready: false
    property real pictureWidth: 0
    property real pictureHeight: 0
    property real radius: 0

    onSourceChanged: {
        if (source.toString() !== "")
            loadImage(source)
        requestPaint()
    }
    onReadyChanged: requestPaint()
    onImageLoaded: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = pictureWidth, h = pictureHeight
        if (!ready || source.toString() === "" || !isImageLoaded(source) || w <= 0 || h <= 0 || width <= 0 || height <= 0)
            return
        const scale = Math.max(width / w, height / h)
        const dw = w * scale, dh = h * scale
        ctx.save()
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.clip()
        ctx.drawImage(source, (width - dw) / 2, (height - dh) / 2, dw, dh)
        ctx.restore()
    }
}
