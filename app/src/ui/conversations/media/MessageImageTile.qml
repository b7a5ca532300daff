import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Conversations

// One image of a grid: the image covers the tile (cropped), a small spinner while it loads, a broken-image
// icon when it fails. GIFs and WebP images animate.
Rectangle {
    id: tile
    property string address: ""
    property real tileHeight: 292
    signal tapped()
    readonly property var colors: QvTheme.palette
    readonly property bool animated: /\.(gif|webp)(\?|#|$)/i.test(address)
    readonly property bool loading: animated ? movie.status === AnimatedMediaItem.Loading : still.status === Image.Loading
    readonly property bool failed: animated ? movie.status === AnimatedMediaItem.Error : still.status === Image.Error || (still.status === Image.Null && !animated)
    objectName: "image-tile"
    implicitHeight: tileHeight
    radius: 12
    clip: true
    color: colors.raised

    // A rectangle's clip is square: the still picture is drawn by the canvas below, cut to the tile's
    // rounded corners and cropped to cover it.
    Image {
        id: still
        anchors.fill: parent
        visible: false
        source: tile.animated ? "" : MessageMedia.imageSource(tile.address)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        sourceSize.width: Math.ceil(tile.width * 2)
        onStatusChanged: rounded.requestPaint()
    }
    Canvas {
        id: rounded
        objectName: "image-tile-picture"
        readonly property url picture: still.source
        anchors.fill: parent
        visible: !tile.animated && still.status === Image.Ready
        onPictureChanged: if (picture != "") loadImage(picture)
        onImageLoaded: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = still.implicitWidth, h = still.implicitHeight
            if (still.status !== Image.Ready || !isImageLoaded(picture) || width <= 0 || height <= 0 || w <= 0 || h <= 0)
                return
            // Scaled to cover the tile, centred, then cut to its corners.
            const scale = Math.max(width / w, height / h)
            const dw = w * scale, dh = h * scale
            ctx.save()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, tile.radius, tile.radius)
            ctx.clip()
            ctx.drawImage(picture, (width - dw) / 2, (height - dh) / 2, dw, dh)
            ctx.restore()
        }
    }
    AnimatedMediaItem {
        id: movie
        anchors.fill: parent
        visible: tile.animated
        radius: tile.radius
        address: tile.animated ? tile.address : ""
    }
    C.BusyIndicator {
        anchors.centerIn: parent
        width: 24; height: 24
        visible: tile.loading
        running: visible
    }
    MediaIcon { objectName: "broken-image"; anchors.centerIn: parent; iconName: "broken-image"; size: 30; color: tile.colors.muted; visible: tile.failed }
    // The tap ripple.
    Rectangle { anchors.fill: parent; color: "white"; opacity: tap.pressed ? 0.12 : 0; radius: tile.radius }
    TapHandler { id: tap; onTapped: tile.tapped() }
}
