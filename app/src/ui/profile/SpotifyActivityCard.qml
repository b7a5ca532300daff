import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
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
    implicitHeight: visible ? content.implicitHeight + 24 : 0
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

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 10
        RowLayout {
            spacing: 8
            Logo { Layout.preferredWidth: 18; Layout.preferredHeight: 18 }
            QvText {
                source: "Écoute sur Spotify"
                color: card.colors.text
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: card.wide ? 2 : 1
            columnSpacing: 12
            rowSpacing: 10
            Rectangle {
                objectName: "spotify-activity-cover"
                Layout.preferredWidth: 96
                Layout.preferredHeight: 96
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
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "spotify-activity-title"
                    Layout.fillWidth: true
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
                    Layout.fillWidth: true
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
                    Layout.fillWidth: true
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
            Layout.fillWidth: true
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
            Layout.fillWidth: true
            readonly property bool oneLine: position.implicitWidth + 12 + duration.implicitWidth <= width
            implicitHeight: oneLine ? Math.max(position.implicitHeight, duration.implicitHeight)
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
