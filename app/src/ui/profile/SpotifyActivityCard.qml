import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// "Écoute sur Spotify": the member's current track while the server's observation holds, with a position that
// advances every second. It takes no space when there is nothing to show, in the background, or behind
// another dialog.
Rectangle {
    id: card
    // The raw "spotify_activity" value.
    property var activity: undefined
    // The host's answer to "am I still current and shown".
    property bool hostVisible: true
    property var colors: QvTheme.palette
    // The width the content is laid out at. Inside a layout, give the width the layout will hand the card, from
    // something no layout sets: a layout does not take an implicit height that follows from a width it has just
    // set, and the card would keep the height of an earlier width (as the game card does).
    property real layoutWidth: card.width
    readonly property color spotifyGreen: "#1DB954"
    readonly property bool wide: layoutWidth - 24 >= 350
    // Whether there is a track to show, whatever the visibility of the item holding the card.
    readonly property bool shown: cardState.shown
    objectName: "spotify-activity-card"
    visible: cardState.shown
    implicitHeight: visible ? content.height + 24 : 0
    radius: 12
    color: Qt.alpha(spotifyGreen, 0.10)
    border.color: Qt.alpha(spotifyGreen, 0.55)

    SpotifyActivityCardState {
        id: cardState
        item: card
        activity: card.activity
        hostVisible: card.hostVisible
        onNotice: (text, ms) => {
            const navigator = Qv.navigatorOf(card)
            if (navigator)
                navigator.showNotice(QvTr.tr(text), ms)
        }
    }

    component Logo: Image {
        source: "qrc:/qt/qml/Quorvane/Profile/assets/connections/spotify.svg"
        sourceSize: Qt.size(width, height)
        fillMode: Image.PreserveAspectFit
        Accessible.name: QvTr.asWritten("Spotify")
    }

    // Each line is placed under the one above by a binding, so the card's height follows its lines at once:
    // layouts and positioners measure during the frame's polish, after the profile's column has taken the
    // card's height, and it would keep the one of an earlier width or activity.
    Item {
        id: content
        x: 12
        y: 12
        width: card.layoutWidth - 24
        height: openButton.y + openButton.height
        Item {
            id: header
            width: content.width
            height: Math.max(18, heading.height)
            Logo { y: (header.height - height) / 2; width: 18; height: 18 }
            QvText {
                id: heading
                x: 26
                y: (header.height - height) / 2
                source: "Écoute sur Spotify"
                color: card.colors.text
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        // The cover beside the text column when there is room, above it otherwise.
        Item {
            id: track
            y: header.height + 10
            width: content.width
            height: card.wide ? Math.max(coverBox.height, texts.height) : coverBox.height + 10 + texts.height
            Rectangle {
                id: coverBox
                objectName: "spotify-activity-cover"
                y: card.wide ? (track.height - height) / 2 : 0
                width: 96
                height: 96
                radius: 8
                clip: true
                color: cardState.image === "" ? Qt.alpha(card.spotifyGreen, 0.25) : "transparent"
                Image {
                    id: cover
                    anchors.fill: parent
                    visible: cardState.image !== "" && status === Image.Ready
                    source: cardState.image !== "" ? "image://qvspotifycover/" + encodeURIComponent(cardState.image) : ""
                    sourceSize.width: 256
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Logo {
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    visible: !cover.visible
                }
            }
            Item {
                id: texts
                x: card.wide ? coverBox.width + 12 : 0
                y: card.wide ? (track.height - height) / 2 : coverBox.height + 10
                width: track.width - x
                height: album.shown ? album.y + album.height : artists.y + artists.height
                Text {
                    id: title
                    objectName: "spotify-activity-title"
                    width: texts.width
                    text: cardState.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: card.colors.text
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                Text {
                    id: artists
                    objectName: "spotify-activity-artists"
                    y: title.height + 3
                    width: texts.width
                    text: cardState.artists
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: card.colors.muted
                    font.pixelSize: 13
                }
                Text {
                    id: album
                    objectName: "spotify-activity-album"
                    readonly property bool shown: cardState.album !== ""
                    y: artists.y + artists.height + 3
                    width: texts.width
                    visible: shown
                    text: cardState.album
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: card.colors.faint
                    font.pixelSize: 11
                }
            }
        }
        C.ProgressBar {
            id: bar
            objectName: "spotify-activity-progress"
            y: track.y + track.height + 10
            width: content.width
            from: 0
            to: 1
            value: cardState.progress
            Accessible.name: QvTr.tr("Progression du morceau")
            background: Rectangle { implicitHeight: 4; radius: 2; color: Qt.alpha(card.spotifyGreen, 0.25) }
            contentItem: Item {
                implicitHeight: 4
                Rectangle { width: bar.visualPosition * parent.width; height: parent.height; radius: 2; color: card.spotifyGreen }
            }
        }
        // The position under the bar's start and the duration under its end; the duration goes to a line of its
        // own when both do not fit side by side.
        Item {
            id: times
            objectName: "spotify-activity-times"
            y: bar.y + bar.height + 10
            width: content.width
            readonly property bool oneLine: position.implicitWidth + 12 + duration.implicitWidth <= width
            height: oneLine ? Math.max(position.implicitHeight, duration.implicitHeight)
                            : position.implicitHeight + 4 + duration.implicitHeight
            Text { id: position; objectName: "spotify-activity-position"; text: cardState.position; textFormat: Text.PlainText; color: card.colors.muted; font.pixelSize: 11 }
            Text {
                id: duration
                objectName: "spotify-activity-duration"
                x: times.oneLine ? times.width - width : 0
                y: times.oneLine ? 0 : position.implicitHeight + 4
                text: cardState.duration
                textFormat: Text.PlainText
                color: card.colors.muted
                font.pixelSize: 11
            }
        }
        QvButton {
            id: openButton
            objectName: "spotify-activity-open"
            y: times.y + times.height + 10
            kind: "outlined"
            icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/open-new.svg"
            text: QvTr.tr("Ouvrir Spotify")
            onClicked: cardState.open()
        }
    }
}
