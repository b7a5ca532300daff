import QtQuick
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation

// What the member is listening to: the track and its artists, when the profile says so.
Rectangle {
    id: card
    property var activity: undefined
    property var colors: QvTheme.palette
    readonly property string track: activity && typeof activity.track_name === "string" ? activity.track_name
                                    : activity && typeof activity.title === "string" ? activity.title : ""
    readonly property string artists: activity && typeof activity.artists === "string" ? activity.artists
                                      : activity && typeof activity.artist === "string" ? activity.artist : ""
    objectName: "spotify-activity-card"
    visible: track !== ""
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    radius: 12
    color: card.colors.panel
    border.color: card.colors.line
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        CI.IconImage {
            source: "qrc:/qt/qml/Quorvane/Profile/icons/music.svg"
            sourceSize: Qt.size(22, 22)
            color: "#1db954"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: card.track
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: card.colors.text
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            Text {
                Layout.fillWidth: true
                visible: text !== ""
                text: card.artists
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: card.colors.muted
                font.pixelSize: 12
            }
        }
    }
}
