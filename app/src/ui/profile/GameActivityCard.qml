import QtQuick
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import QtQuick.Shapes
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// A member's current game: the banner (its fallback address, then a drawn placeholder), the icon (the shared
// artwork's, else the application's own icon read on this PC, else the gamepad), the name, "En cours", the time
// since it started when known, and the catalogue's page for a catalogue artwork. Outside pictures come through
// the image provider only; the local icon is PNG bytes that the loader read.
Rectangle {
    id: card
    property string name: ""
    property var startedAt: undefined
    // Reads the application's own icon on this PC (a GameActivityIconLoader), or null; the executable it reads.
    property QtObject iconLoader: null
    property string iconIdentity: ""
    // The artwork's JSON text; empty without artwork.
    property string artwork: ""
    property var colors: QvTheme.palette
    readonly property var pictures: GameActivityCards.pictures(card.artwork)
    readonly property bool timed: card.startedAt instanceof Date && !isNaN(card.startedAt.getTime())
    // Moves once a second while an elapsed time shows, so that the text advances.
    property int tick: 0
    readonly property string gamepad: "qrc:/qt/qml/Quorvane/Profile/icons/game.svg"

    // The width the banner's 8 : 3 ratio is taken from. Inside a layout, give the width the layout will hand the
    // card, from something no layout sets: a layout does not take an implicit height that follows from a width it
    // has just set, and the card would keep the height of an earlier width.
    property real layoutWidth: card.width
    readonly property real bannerHeight: Math.max(0, card.layoutWidth - 2) / 2.6666666666666665
    objectName: "game-activity-card"
    implicitHeight: bannerHeight + infoRow.implicitHeight + 24 + 2
    radius: 12
    color: card.colors.panel
    border.color: card.colors.line
    clip: true

    GameActivityCardIcon {
        id: localIcon
        loader: card.iconLoader
        name: card.name
        identity: card.iconIdentity
    }

    Timer {
        interval: 1000
        repeat: true
        running: card.timed && card.visible
        onTriggered: card.tick++
    }

    component BannerFallback: Item {
        objectName: "game-activity-banner-fallback"
        // A diagonal gradient, from the top left to the bottom right.
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: bannerArea.width; y2: bannerArea.height
                    GradientStop { position: 0; color: card.colors.raised }
                    GradientStop { position: 0.5; color: card.colors.accentSoft }
                    GradientStop { position: 1; color: card.colors.sidebar }
                }
                startX: 0; startY: 0
                PathLine { x: bannerArea.width; y: 0 }
                PathLine { x: bannerArea.width; y: bannerArea.height }
                PathLine { x: 0; y: bannerArea.height }
                PathLine { x: 0; y: 0 }
            }
        }
        CI.IconImage {
            source: card.gamepad
            sourceSize: Qt.size(60, 60)
            width: 60
            height: 60
            color: card.colors.accent
            opacity: 0.3
            x: (parent.width - width) * 0.875
            y: (parent.height - height) * 0.4
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 1
        spacing: 0

        Item {
            id: bannerArea
            objectName: "game-activity-banner-area"
            Layout.fillWidth: true
            Layout.preferredHeight: card.bannerHeight
            clip: true
            BannerFallback { anchors.fill: parent }
            Image {
                id: banner
                objectName: "game-activity-banner"
                anchors.fill: parent
                visible: source.toString() !== "" && status === Image.Ready
                source: card.pictures.banner
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Image {
                id: bannerFallback
                objectName: "game-activity-banner-second"
                anchors.fill: parent
                // Asked only once the banner failed.
                source: banner.status === Image.Error ? card.pictures.bannerFallback : ""
                visible: source.toString() !== "" && status === Image.Ready
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: "#99000000" }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 10
                radius: 6
                color: "#D9161B24"
                implicitWidth: chip.implicitWidth + 14
                implicitHeight: chip.implicitHeight + 6
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: QvTr.tr("Activité en cours")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                }
            }
        }

        RowLayout {
            id: infoRow
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 12
            Rectangle {
                objectName: "game-activity-icon-box"
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.alignment: Qt.AlignTop
                radius: 10
                color: card.colors.raised
                border.color: card.colors.line
                clip: true
                CI.IconImage {
                    objectName: "game-activity-gamepad"
                    anchors.centerIn: parent
                    visible: !sharedIcon.visible && !ownIcon.visible
                    source: card.gamepad
                    sourceSize: Qt.size(28, 28)
                    color: card.colors.accent
                }
                Image {
                    id: ownIcon
                    objectName: "game-activity-icon"
                    anchors.fill: parent
                    anchors.margins: 4
                    source: localIcon.source
                    // Bytes that do not decode leave the gamepad.
                    visible: !sharedIcon.visible && source.toString() !== "" && status === Image.Ready
                    fillMode: Image.PreserveAspectFit
                    sourceSize: Qt.size(96, 96)
                    asynchronous: true
                }
                Image {
                    id: sharedIcon
                    objectName: "game-activity-shared-icon"
                    anchors.fill: parent
                    anchors.margins: 4
                    source: card.pictures.icon
                    visible: source.toString() !== "" && status === Image.Ready
                    fillMode: Image.PreserveAspectFit
                    sourceSize: Qt.size(96, 96)
                    asynchronous: true
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "game-activity-name"
                    Layout.fillWidth: true
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: card.colors.text
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                }
                RowLayout {
                    spacing: 6
                    Rectangle {
                        objectName: "game-activity-online-dot"
                        implicitWidth: 7
                        implicitHeight: 7
                        radius: 3.5
                        color: "#FF3BA55C"
                    }
                    Text {
                        text: QvTr.tr("En cours")
                        textFormat: Text.PlainText
                        color: card.colors.muted
                        font.pixelSize: 12
                        font.family: QvTheme.data.fontFamily
                    }
                }
                Text {
                    objectName: "game-activity-elapsed"
                    Layout.fillWidth: true
                    visible: card.timed
                    text: card.timed ? QvTr.tr("Activité partagée depuis {time}",
                                               { time: (card.tick, GameActivityCards.elapsed(card.startedAt)) }) : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: card.colors.muted
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    objectName: "game-activity-catalogue-link"
                    visible: card.pictures.cataloguePage !== ""
                    text: QvTr.tr("Visuels SteamGridDB ↗")
                    textFormat: Text.PlainText
                    color: card.colors.accent
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: GameActivityCards.openPage(card.pictures.cataloguePage)
                    }
                }
            }
        }
    }
}
