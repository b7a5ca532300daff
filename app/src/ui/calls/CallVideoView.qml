import QtQuick
import QtMultimedia
import Quorvane.Calls

// One member's camera or share as the call engine renders it: cropped to cover (tiles, inset) or fitted
// whole (the enlarged share), mirrored by a horizontal flip.
VideoOutput {
    id: view
    property real userId: 0
    property bool screen: false
    property bool mirrored: false
    property bool fit: false
    readonly property bool live: feed.live
    fillMode: fit ? VideoOutput.PreserveAspectFit : VideoOutput.PreserveAspectCrop
    transform: Scale { origin.x: view.width / 2; xScale: view.mirrored ? -1 : 1 }
    CallVideoFeed {
        id: feed
        userId: view.userId
        screen: view.screen
        videoSink: view.videoSink
    }
}
