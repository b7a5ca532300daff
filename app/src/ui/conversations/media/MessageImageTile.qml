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
    }
    QvRoundedPicture {
        id: rounded
        objectName: "image-tile-picture"
        anchors.fill: parent
        visible: !tile.animated && still.status === Image.Ready
        source: still.source
        ready: still.status === Image.Ready
        pictureWidth: still.implicitWidth
        pictureHeight: still.implicitHeight
        radius: tile.radius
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
