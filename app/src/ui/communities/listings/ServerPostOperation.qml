import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation

// One fact of a listing (whitelist, schedule, next restart): an icon in a tinted square, an upper-cased
// label and a value, both on one line.
Rectangle {
    id: tile
    property url icon: ""
    property string label: ""
    property string value: ""
    property bool highlighted: false
    readonly property var colors: QvTheme.palette

    implicitWidth: Math.min(310, row.implicitWidth + 20)
    implicitHeight: row.implicitHeight + 16
    width: implicitWidth
    radius: 10
    color: highlighted ? colors.accentSoft : colors.raised
    border.color: highlighted ? Qt.rgba(colors.accent.r, colors.accent.g, colors.accent.b, 0.55) : colors.line
    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 10; rightMargin: 10 }
        spacing: 9
        Rectangle {
            Layout.preferredWidth: 25
            Layout.preferredHeight: 25
            radius: 7
            color: Qt.rgba(tile.colors.accent.r, tile.colors.accent.g, tile.colors.accent.b, 0.13)
            IconImage {
                anchors.centerIn: parent
                source: tile.icon
                sourceSize: Qt.size(15, 15)
                color: tile.colors.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 310 - 20 - 25 - 9
            spacing: 1
            Text {
                Layout.fillWidth: true
                text: tile.label.toUpperCase()
                textFormat: Text.PlainText
                color: tile.colors.text
                font.pixelSize: 9
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.55
                font.family: QvTheme.data.fontFamily
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                objectName: "server-post-operation-value"
                Layout.fillWidth: true
                text: tile.value
                textFormat: Text.PlainText
                color: tile.colors.muted
                font.pixelSize: 10
                font.family: QvTheme.data.fontFamily
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
