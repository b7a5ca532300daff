import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// One member of the call in the dock's grid: the video or the avatar over the banner (or the hidden-share
// mark), the name with the muted and deafened marks, the speaking or soundboard highlight, and the
// per-member menu. `tile` is one entry of the dock view's `tiles`; the tile keeps no state.
Rectangle {
    id: tile
    property var tile: ({})
    // The call media's video item for this member goes here (camera, share, inset).
    // ---- call video: the main video (the share when shown, else the camera) and the camera inset ----
    property Component videoDelegate: Component {
        Item {
            CallVideoView {
                objectName: "tile-video"
                anchors.fill: parent
                userId: tile.tile.userId || 0
                screen: tile.tile.mainIsScreen === true
                mirrored: tile.tile.mirrored === true
            }
            CallCameraInset {
                objectName: "tile-camera-inset"
                visible: tile.tile.inset === true
                width: 72; height: 54
                anchors { top: parent.top; right: parent.right; topMargin: 8; rightMargin: 8 }
                radius: 8
                CallVideoView {
                    anchors.fill: parent
                    userId: tile.tile.userId || 0
                    mirrored: tile.tile.isSelf === true
                }
            }
        }
    }
    // ---- end call video ----
    signal menuChosen(string value)
    signal toggleScreen()
    signal enlarge()

    // What lies behind the tile (the dock's surface): the video's corners are painted in it.
    property color surround: QvTheme.palette.raised

    objectName: "call-tile-" + (tile.tile.userId || 0)
    radius: 13
    clip: true
    color: QvTheme.palette.raised
    readonly property string highlight: tile.tile.highlight || "none"

    // Main layer: the video, the avatar over the banner, or the hidden share.
    Loader {
        anchors.fill: parent
        active: tile.tile.layer === "video" && tile.videoDelegate !== null
        sourceComponent: tile.videoDelegate
    }
    Item {
        anchors.fill: parent
        visible: tile.tile.layer === "avatar" || (tile.tile.layer === "video" && tile.videoDelegate === null)
        // The banner fills the tile, cut to its rounded corners like the avatar to its circle.
        Image {
            id: bannerImage
            visible: false
            source: tile.tile.banner || ""
            asynchronous: true
        }
        QvRoundedPicture {
            objectName: "tile-banner"
            anchors.fill: parent
            visible: ready
            source: bannerImage.status === Image.Ready ? bannerImage.source : ""
            ready: source.toString() !== ""
            pictureWidth: bannerImage.implicitWidth
            pictureHeight: bannerImage.implicitHeight
            radius: tile.radius
        }
        Rectangle { anchors.fill: parent; color: "black"; opacity: 0.36; radius: tile.radius }
        CallMemberPicture {
            objectName: "tile-avatar"
            anchors.centerIn: parent
            width: 60; height: 60
            color: QvTheme.palette.accentSoft
            source: tile.tile.avatar || ""
            initials: tile.tile.initials || ""
            initialsColor: QvTheme.palette.text
            initialsSize: 20
            initialsWeight: Font.Black
        }
    }
    // The video is rounded by painting the corners outside the tile's radius over it; the border and the
    // speaking or soundboard ring lie over every layer.
    CallTileCorners {
        objectName: "tile-video-corners"
        anchors.fill: parent
        visible: tile.tile.layer === "video" && tile.videoDelegate !== null
        radius: tile.radius
        color: tile.surround
    }
    Rectangle {
        objectName: "tile-ring"
        anchors.fill: parent
        radius: tile.radius
        color: "transparent"
        border.width: tile.highlight === "none" ? 1 : 3
        border.color: tile.highlight === "soundboard" ? "#EF4444" : tile.highlight === "speaking" ? QvTheme.palette.accent : QvTheme.palette.line
        Behavior on border.width { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
    }
    Column {
        objectName: "tile-hidden-share"
        anchors.centerIn: parent
        visible: tile.tile.layer === "hidden"
        spacing: 6
        CallIcon { anchors.horizontalCenter: parent.horizontalCenter; symbol: "eye-off"; size: 28; color: QvTheme.palette.muted }
        Text { textFormat: Text.PlainText; text: QvTr.tr("Partage masqué"); color: QvTheme.palette.muted; font.pixelSize: 13 }
    }

    // Connection label: in the top-left corner, beside the share's visibility button when that one is
    // there (both would stand in the corner), and cut before the buttons of the right.
    // A member the connection never reached: said in words, over two lines at most.
    Text {
        objectName: "tile-transport"
        readonly property bool unreachable: (tile.tile.unreachable || "") !== ""
        readonly property real rightEdge: enlargeButton.visible ? enlargeButton.x - 6 : menuButton.visible ? menuButton.x - 6 : tile.width - 8
        textFormat: Text.PlainText
        x: screenToggle.visible ? screenToggle.x + screenToggle.width + 6 : 8
        y: screenToggle.visible ? screenToggle.y + (screenToggle.height - height) / 2 : 8
        width: Math.max(0, Math.min(implicitWidth, rightEdge - x))
        visible: text !== ""
        // The engine's connection labels are keys too.
        readonly property string label: tile.tile.transportLabel || ""
        text: unreachable ? QvTr.tr(tile.tile.unreachable) : QvTr.tr(label)
        wrapMode: unreachable ? Text.Wrap : Text.NoWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: unreachable ? QvTheme.palette.text : QvTheme.palette.muted
        font.pixelSize: 12
        font.bold: true
    }
    CallRoundButton {
        id: screenToggle
        objectName: "tile-screen-toggle"
        x: 4; y: 4
        diameter: 30
        visible: tile.tile.screenToggle === true
        iconName: tile.tile.layer === "hidden" ? "eye" : "eye-off"
        toolTip: tile.tile.layer === "hidden" ? QvTr.tr("Voir le partage") : QvTr.tr("Masquer le partage")
        onClicked: tile.toggleScreen()
    }
    CallRoundButton {
        id: enlargeButton
        objectName: "tile-enlarge"
        y: 4
        x: parent.width - width - (menuButton.visible ? 43 : 4)
        diameter: 30
        visible: tile.tile.enlarge === true
        iconName: "fullscreen"
        toolTip: QvTr.tr("Agrandir le partage")
        onClicked: tile.enlarge()
    }
    CallRoundButton {
        id: menuButton
        objectName: "tile-menu"
        x: parent.width - width - 4; y: 4
        diameter: 34
        visible: (tile.tile.menu || []).length > 0
        iconName: tile.tile.volumeMuted ? "speaker-off" : "speaker"
        toolTip: tile.tile.menuTooltip || ""
        onClicked: tile.openMenu()
    }
    // The shared menu look; an entry's index maps back to its value (headers and dividers are inert).
    function openMenu() {
        const entries = tile.tile.menu || []
        const items = entries.map(entry => entry.divider
            ? { divider: true }
            : { text: entry.translated ? QvTr.tr(entry.label) : entry.label, enabled: entry.enabled === true && entry.value !== "" })
        const route = Qv.showMenuBelow(menuButton, menuComponent, { items: items })
        if (route)
            route.then(index => {
                const entry = typeof index === "number" ? entries[index] : undefined
                if (entry && !entry.divider && entry.value !== "")
                    tile.menuChosen(entry.value)
            })
    }
    Component { id: menuComponent; QvMenu { objectName: "tile-menu-popup" } }

    // Bottom row: marks, name, viewers of the own share.
    RowLayout {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 7 }
        spacing: 4
        CallIcon { visible: tile.tile.muted === true; symbol: "mic-off"; size: 15; color: QvTheme.palette.text }
        CallIcon { visible: tile.tile.deafened === true; symbol: "headphones-off"; size: 15; color: QvTheme.palette.text }
        Text {
            objectName: "tile-name"
            Layout.fillWidth: true
            // The own tile's label is the interface's ("Vous"); the others are members' names.
            readonly property string name: tile.tile.username || ""
            text: tile.tile.isSelf === true ? QvTr.tr(name) : name
            color: QvTheme.palette.text
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Row {
            visible: tile.tile.isSelf === true && tile.tile.screenSharing === true
            spacing: 3
            CallIcon { symbol: "eye"; size: 14; color: QvTheme.palette.text }
            Text { textFormat: Text.PlainText; text: String(tile.tile.viewerCount || 0); color: QvTheme.palette.text; font.pointSize: 11 }
            QvToolTip { text: tile.tile.viewerTooltip || "" }
        }
    }
}
