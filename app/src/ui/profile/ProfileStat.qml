import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// One statistic: the value in large heavy type over its label.
Rectangle {
    id: tile
    property var value: 0
    property string label: ""
    property var colors: QvTheme.palette
    width: 116
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: tile.colors.panel
    border.color: tile.colors.line
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 2
        Text {
            objectName: "profile-stat-value"
            text: String(tile.value)
            textFormat: Text.PlainText
            color: tile.colors.text
            font.pixelSize: 22
            font.weight: Font.Black
            font.family: QvTheme.data.fontFamily
        }
        Text {
            Layout.fillWidth: true
            text: tile.label
            textFormat: Text.PlainText
            color: tile.colors.muted
            font.pixelSize: 11
            elide: Text.ElideRight
            font.family: QvTheme.data.fontFamily
        }
    }
}
