import QtQuick
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The member's live stream: the stream's title and its platform, when the profile says so.
Rectangle {
    id: card
    property var activity: undefined
    property var colors: QvTheme.palette
    readonly property string title: activity && typeof activity.title === "string" ? activity.title : ""
    readonly property string platform: activity && typeof activity.platform === "string" ? activity.platform : ""
    objectName: "live-activity-card"
    visible: title !== "" || platform !== ""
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
            source: "qrc:/qt/qml/Quorvane/Profile/icons/live.svg"
            sourceSize: Qt.size(22, 22)
            color: "#ef4444"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QvText { source: "En direct"; color: "#ef4444"; font.pixelSize: 11; font.weight: Font.Bold }
            Text {
                Layout.fillWidth: true
                text: card.title !== "" ? card.title : card.platform
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: card.colors.text
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }
    }
}
