import QtQuick
import Quorvane.Foundation

// The content of a popup menu: one row per item (a text, or {text, enabled}, or {divider: true} for a
// separating line); choosing one closes the route with the item's index.
Rectangle {
    id: menu
    property QvRoute route
    property var items: []
    property int currentIndex: -1

    implicitWidth: Math.max(160, column.implicitWidth)
    implicitHeight: column.implicitHeight + 12
    radius: 10
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line

    Column {
        id: column
        y: 6
        width: parent.width
        Repeater {
            model: menu.items
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property string label: typeof modelData === "string" ? modelData : modelData.text || ""
                readonly property bool divider: typeof modelData !== "string" && modelData.divider === true
                readonly property bool active: !divider && (typeof modelData === "string" || modelData.enabled !== false)
                objectName: "qvMenuItem" + index
                width: column.width
                implicitWidth: divider ? 0 : text.implicitWidth + 32
                height: divider ? 9 : 36
                color: area.containsMouse && active ? QvTheme.data.highlight : "transparent"
                Rectangle {
                    visible: row.divider
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    width: parent.width - 20
                    height: 1
                    color: QvTheme.palette.line
                }
                Text {
                    id: text
                    visible: !row.divider
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    width: parent.width - 32
                    text: row.label
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: row.index === menu.currentIndex ? Font.Bold : Font.Normal
                    font.family: QvTheme.data.fontFamily
                    color: row.active ? QvTheme.palette.text : QvTheme.palette.faint
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: row.active
                    onClicked: if (menu.route) menu.route.close(row.index)
                }
            }
        }
    }
}
