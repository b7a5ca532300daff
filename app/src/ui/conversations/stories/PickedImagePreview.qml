import QtQuick

// The picked image under the image button of story creation and gallery upload: cropped to cover, with 12 px
// rounded corners (a rectangle's clip is square, so the canvas cuts them). A file that cannot be decoded
// shows nothing in its place.
Item {
    id: preview
    property url source
    property int previewHeight: 156
    readonly property bool shown: source.toString() !== "" && picture.status === Image.Ready
    objectName: "picked-image-preview"
    visible: shown
    implicitHeight: shown ? previewHeight : 0

    Image {
        id: picture
        visible: false
        source: preview.source
        asynchronous: true
        onStatusChanged: corners.requestPaint()
    }
    Canvas {
        id: corners
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = picture.implicitWidth
            const h = picture.implicitHeight
            if (picture.status !== Image.Ready || width <= 0 || height <= 0 || w <= 0 || h <= 0)
                return
            // Cover: the largest centred part of the picture with the preview's proportions.
            const scale = Math.max(width / w, height / h)
            const sw = width / scale
            const sh = height / scale
            ctx.save()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 12, 12)
            ctx.closePath()
            ctx.clip()
            ctx.drawImage(picture, (w - sw) / 2, (h - sh) / 2, sw, sh, 0, 0, width, height)
            ctx.restore()
        }
    }
}
