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
    readonly property color spotifyGreen: "#1DB954"
    readonly property bool wide: width - 24 >= 350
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

    // Positioners rather than layouts: a positioner's height follows its children's as they change, where a
    // layout keeps the height it measured before the card had its width or its activity.
    Column {
        id: content
        x: 12
        y: 12
        width: card.width - 24
        spacing: 10
        Row {
            spacing: 8
            Logo { width: 18; height: 18; anchors.verticalCenter: parent.verticalCenter }
            QvText {
                anchors.verticalCenter: parent.verticalCenter
                source: "Écoute sur Spotify"
                color: card.colors.text
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        // The cover beside the text column when there is room, above it otherwise.
        Item {
            id: track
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
            Column {
                id: texts
                x: card.wide ? coverBox.width + 12 : 0
                y: card.wide ? (track.height - height) / 2 : coverBox.height + 10
                width: track.width - x
                spacing: 3
                Text {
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
                    objectName: "spotify-activity-artists"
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
                    objectName: "spotify-activity-album"
                    width: texts.width
                    visible: cardState.album !== ""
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
            objectName: "spotify-activity-open"
            kind: "outlined"
            icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/open-new.svg"
            text: QvTr.tr("Ouvrir Spotify")
            onClicked: cardState.open()
        }
    }
}
