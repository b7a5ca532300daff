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

    // As wide as the widest row, at least 160 (the rows take the menu's width, so they cannot give it).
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
    implicitHeight: rowTops[items.length] + 12
    // At most this tall: the rows then scroll inside it (a long drop-down list in a short window), and the
    // highlighted row is kept in view.
    property real maximumHeight: Infinity
    height: Math.min(implicitHeight, maximumHeight)
    // Each row's top within the rows, and the rows' height last, from the rows' fixed heights: known as soon as
    // the items are, so that the list is sized and scrolled before anything is laid out.
    readonly property var rowTops: {
        const tops = [0]
        for (let i = 0; i < items.length; ++i)
            tops.push(tops[i] + (isDivider(i) ? 9 : 36))
        return tops
    }
    function isDivider(index) {
        const item = items[index]
        return typeof item !== "string" && item !== null && item !== undefined && item.divider === true
    }
    function showRow(index) {
        if (rowsView.height <= 0)
            return
        let contentY = rowsView.contentY
        if (index >= 0 && index < items.length) {
            const top = rowTops[index]
            const bottom = rowTops[index + 1]
            if (top < contentY)
                contentY = top
            else if (bottom > contentY + rowsView.height)
                contentY = bottom - rowsView.height
        }
        // Within the rows: the list may have grown since it last scrolled.
        rowsView.contentY = Math.max(0, Math.min(contentY, rowsView.contentHeight - rowsView.height))
    }
    onHighlightedIndexChanged: showRow(highlightedIndex)
    radius: 10
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line

    Flickable {
        id: rowsView
        objectName: "qvMenuRows"
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        contentHeight: column.height
        clip: contentHeight > height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        onHeightChanged: menu.showRow(menu.highlightedIndex >= 0 ? menu.highlightedIndex : menu.currentIndex)
        onContentHeightChanged: menu.showRow(menu.highlightedIndex >= 0 ? menu.highlightedIndex : menu.currentIndex)
        Component.onCompleted: menu.showRow(menu.highlightedIndex >= 0 ? menu.highlightedIndex : menu.currentIndex)
        Item {
            id: column
            height: menu.rowTops[menu.items.length]
            width: rowsView.width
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
                    y: menu.rowTops[index]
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
                        // Enabled on a disabled row or a divider too, so that a click there stays on the row
                        // (`choose` refuses it) instead of reaching what lies under the list.
                        onContainsMouseChanged: if (containsMouse && row.active && menu.highlightedIndex >= 0) menu.highlightedIndex = row.index
                        onClicked: menu.choose(row.index)
                    }
                }
            }
        }
    }
}
