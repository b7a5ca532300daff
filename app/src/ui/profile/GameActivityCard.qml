import QtQuick
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The member's current game: its name and, when known, since when it runs.
Rectangle {
    id: card
    property string name: ""
    property var startedAt: undefined
    property var colors: QvTheme.palette
    objectName: "game-activity-card"
    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: card.colors.panel
    border.color: card.colors.line
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        CI.IconImage {
            source: "qrc:/qt/qml/Quorvane/Profile/icons/game.svg"
            sourceSize: Qt.size(22, 22)
            color: card.colors.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QvText { source: "Joue à"; color: card.colors.faint; font.pixelSize: 11 }
            Text {
                objectName: "game-activity-name"
                Layout.fillWidth: true
                text: card.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: card.colors.text
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }
    }
}
