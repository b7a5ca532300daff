import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A button of the update panel: a tinted icon before the label, outlined or filled.
C.Button {
    id: control
    property bool filled: false
    readonly property color foreground: filled ? QvTheme.data.filledButtonForeground : QvTheme.data.outlinedButtonForeground

    leftPadding: 14
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    spacing: 8
    font.pixelSize: 13
    font.weight: Font.ExtraBold
    font.family: QvTheme.data.fontFamily
    focusPolicy: Qt.StrongFocus
    icon.width: 18
    icon.height: 18
    icon.color: foreground
    palette.buttonText: foreground
    palette.brightText: foreground
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        implicitHeight: 40
        radius: 10
        color: control.filled ? QvTheme.data.primary : "transparent"
        border.color: control.filled ? "transparent" : QvTheme.palette.line
        border.width: control.filled ? 0 : 1
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: QvTheme.data.highlight
            visible: control.enabled && (control.hovered || control.down || control.visualFocus)
        }
    }
}
