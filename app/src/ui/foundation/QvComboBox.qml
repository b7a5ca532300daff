import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import Quorvane.Foundation
import Quorvane.L10n

// A choice among texts: an entry is a text, or an object whose `textRole` key holds its text (and whose
// `valueRole` key its value; `enabled: false` greys it out). Its list opens in a popup of its own in the
// window's overlay, so it opens in any window and over any dialog, whoever hosts it; the list is drawn at the
// box's own scale and in the box's theme, under the box (over it when there is no room below).
// Keys: Space or Return opens the list; in the list, the arrows, Home and End move, Return, Enter or Space
// choose, Escape closes it. A click outside the list closes it without a choice.
FocusScope {
    id: control
    property var model: []
    property int currentIndex: -1
    property string textRole: "text"
    property string valueRole: "value"
    readonly property string currentText: textAt(currentIndex)
    readonly property var currentValue: valueAt(currentIndex)
    property string placeholder: ""
    // An optional picture before each entry of the list (see QvMenu.rowIcon); its `entry` gets {text, value}.
    property Component entryIcon: null
    readonly property bool opened: popup.opened
    // Qt's overlay of the box's window (none while the box is in no window).
    readonly property Item windowOverlay: T.Overlay.overlay
    signal activated(int index)

    implicitWidth: 200
    implicitHeight: 44
    activeFocusOnTab: true

    function entryAt(index) {
        return model && index >= 0 && index < model.length ? model[index] : undefined
    }
    function textAt(index) {
        const entry = entryAt(index)
        if (entry === undefined || entry === null)
            return ""
        if (typeof entry !== "object")
            return String(entry)
        const text = entry[textRole]
        return text === undefined || text === null ? "" : String(text)
    }
    function valueAt(index) {
        const entry = entryAt(index)
        return entry !== null && typeof entry === "object" ? entry[valueRole] : entry
    }
    function indexOfValue(value) {
        const count = model ? model.length : 0
        for (let i = 0; i < count; ++i)
            if (valueAt(i) === value)
                return i
        return -1
    }
    // The rows of the list, in the menu's form.
    function menuItems() {
        const items = []
        const count = model ? model.length : 0
        for (let i = 0; i < count; ++i) {
            const entry = model[i]
            items.push(entry !== null && typeof entry === "object"
                       ? { text: textAt(i), value: valueAt(i), enabled: entry.enabled !== false } : textAt(i))
        }
        return items
    }

    function open() {
        if (!enabled || popup.opened || !windowOverlay)
            return
        popup.open()
    }
    function close() {
        popup.close()
    }
    // An entry given as disabled is never chosen.
    function choose(index) {
        const entry = model ? model[index] : undefined
        if (entry !== null && typeof entry === "object" && entry.enabled === false)
            return
        popup.close()
        control.currentIndex = index
        control.activated(index)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        opacity: control.enabled ? 1 : 0.45
        color: QvTheme.palette.background
        border.color: control.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
        border.width: control.activeFocus ? 1.2 : 1
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 13
            width: parent.width - 40
            text: control.currentText !== "" ? control.currentText : control.placeholder
            color: control.currentText !== "" ? QvTheme.palette.text : QvTheme.palette.faint
            elide: Text.ElideRight
            font.pixelSize: 13
            font.family: QvTheme.data.fontFamily
        }
        QvDropArrow {
            objectName: "qvComboArrow"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 13
            color: QvTheme.palette.muted
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                control.forceActiveFocus()
                control.open()
            }
        }
    }
    Keys.onSpacePressed: open()
    Keys.onReturnPressed: open()

    // The popup covers the whole overlay, as the navigator's menu host does: a press anywhere off the list
    // closes it and reaches nothing below.
    C.Popup {
        id: popup
        parent: control.windowOverlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        dim: false
        focus: true
        closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
        background: null
        // Where the box is drawn in the overlay, taken when the list opens.
        property rect box: Qt.rect(0, 0, 0, 0)
        property real boxScale: 1
        readonly property real margin: 8
        // Between the box and its list, so that each keeps its own rounded edge instead of the two borders
        // running together into a strip.
        readonly property real gap: 4 * boxScale
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppMotionScope.dialogForwardMs } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: AppMotionScope.dialogReverseMs } }
        onAboutToShow: {
            const overlay = popup.parent
            if (!overlay)
                return
            popup.box = control.mapToItem(overlay, 0, 0, control.width, control.height)
            popup.boxScale = control.width > 0 ? popup.box.width / control.width : 1
        }
        onClosed: if (control.visible && control.enabled) control.forceActiveFocus()

        contentItem: FocusScope {
            id: scope
            focus: true
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: popup.close()
            }
            Loader {
                id: listLoader
                active: popup.visible
                focus: true
                // Drawn at the box's scale from its top-left corner; kept inside the overlay.
                scale: popup.boxScale
                transformOrigin: Item.TopLeft
                readonly property real drawnWidth: width * scale
                readonly property real drawnHeight: height * scale
                x: Math.max(popup.margin, Math.min(popup.box.x, scope.width - drawnWidth - popup.margin))
                y: popup.box.y + popup.box.height + popup.gap + drawnHeight <= scope.height - popup.margin
                   ? popup.box.y + popup.box.height + popup.gap
                   : Math.max(popup.margin, popup.box.y - popup.gap - drawnHeight)
                sourceComponent: QvMenu {
                    id: list
                    objectName: "qvComboList"
                    // The box's theme: the overlay is outside the window root that themes the box.
                    QvTheme.data: control.QvTheme.data
                    // As wide as its box, so that it reads as the box's own list.
                    width: Math.max(160, control.width)
                    // No taller than the window: a longer list scrolls its rows.
                    maximumHeight: (scope.height - 2 * popup.margin) / popup.boxScale
                    items: control.menuItems()
                    rowIcon: control.entryIcon
                    currentIndex: control.currentIndex
                    highlightedIndex: {
                        if (isActive(control.currentIndex))
                            return control.currentIndex
                        for (let i = 0; i < items.length; ++i)
                            if (isActive(i))
                                return i
                        return -1
                    }
                    onChosen: index => control.choose(index)
                    MouseArea { z: -1; anchors.fill: parent; acceptedButtons: Qt.AllButtons }
                    focus: true
                    Keys.onPressed: event => {
                        switch (event.key) {
                        case Qt.Key_Up: list.moveHighlight(-1); break
                        case Qt.Key_Down: list.moveHighlight(1); break
                        case Qt.Key_Home: list.highlightedIndex = -1; list.moveHighlight(1); break
                        case Qt.Key_End: list.highlightedIndex = list.items.length; list.moveHighlight(-1); break
                        case Qt.Key_Return:
                        case Qt.Key_Enter:
                        case Qt.Key_Space: list.choose(list.highlightedIndex); break
                        case Qt.Key_Escape: popup.close(); break
                        default: return
                        }
                        event.accepted = true
                    }
                }
            }
        }
    }
}
