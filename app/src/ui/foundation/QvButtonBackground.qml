import QtQuick
import Quorvane.Foundation

// A themed button's look, behind its content: "filled" (accent), "outlined" or "text", lit while hovered,
// pressed or reached by the keyboard, faded while disabled. Plain Qt Quick items, shared by `QvButton` and `QvDrawnButton`, so both draw the same button.
Rectangle {
    id: background
    property string kind: "filled"
    property bool lit: false
    property bool faded: false
    readonly property var theme: QvTheme.data

    implicitWidth: 44
    implicitHeight: 44
    radius: 10
    color: kind === "filled" ? theme.primary : "transparent"
    border.color: kind === "outlined" ? QvTheme.palette.line : "transparent"
    border.width: kind === "outlined" ? 1 : 0
    opacity: faded ? 0.45 : 1
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: background.theme.highlight
        visible: background.lit
    }
}
