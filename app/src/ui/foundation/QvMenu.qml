import QtQuick
import Quorvane.Foundation

// The content of a popup menu: one row per item (a text, or {text, enabled}, or {divider: true} for a
// separating line); choosing one emits `chosen` and closes the route, when there is one, with the item's index.
// A list driven by the keyboard sets `highlightedIndex` (-1: only the row under the pointer is lit); the
// pointer then moves that highlight too.
Rectangle {
    id: menu
    property QvRoute route
    property var items: []
    property int currentIndex: -1
    property int highlightedIndex: -1
    // An optional picture before each row's text, made from this component with its `entry` set to the row's
    // item (a drop-down's list shows each platform's icon, say).
    property Component rowIcon: null
    signal chosen(int index)

    function isActive(index) {
        if (index < 0 || index >= items.length)
            return false
        const item = items[index]
        return typeof item === "string" || (item.divider !== true && item.enabled !== false)
    }
    function choose(index) {
        if (!isActive(index))
            return
        menu.chosen(index)
        if (menu.route)
            menu.route.close(index)
    }
    // Moves the highlight by `step` rows, over dividers and disabled rows; it stays at the ends.
    function moveHighlight(step) {
        for (let i = highlightedIndex + step; i >= 0 && i < items.length; i += step)
            if (isActive(i)) {
                highlightedIndex = i
                return
            }
    }

    // As wide as the widest row, at least 160 (the column takes the menu's width, so it cannot give it).
    readonly property real widestRow: {
        let widest = 0
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }
    implicitWidth: Math.max(160, widestRow)
    implicitHeight: column.implicitHeight + 12
    radius: 10
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line

    Column {
        id: column
        y: 6
        width: parent.width
        Repeater {
            id: rows
            model: menu.items
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property string label: typeof modelData === "string" ? modelData : modelData.text || ""
                readonly property bool divider: typeof modelData !== "string" && modelData.divider === true
                readonly property bool active: menu.isActive(index)
                objectName: "qvMenuItem" + index
                width: column.width
                implicitWidth: divider ? 0 : text.x + text.implicitWidth + 16
                height: divider ? 9 : 36
                color: active && (area.containsMouse || index === menu.highlightedIndex) ? QvTheme.data.highlight : "transparent"
                Rectangle {
                    visible: row.divider
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    width: parent.width - 20
                    height: 1
                    color: QvTheme.palette.line
                }
                Loader {
                    id: picture
                    active: menu.rowIcon !== null && !row.divider
                    sourceComponent: menu.rowIcon
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    onLoaded: item.entry = row.modelData
                }
                Text {
                    textFormat: Text.PlainText
                    id: text
                    visible: !row.divider
                    anchors.verticalCenter: parent.verticalCenter
                    x: picture.active ? picture.x + picture.width + 10 : 16
                    width: parent.width - x - 16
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
                    onContainsMouseChanged: if (containsMouse && menu.highlightedIndex >= 0) menu.highlightedIndex = row.index
                    onClicked: menu.choose(row.index)
                }
            }
        }
    }
}
