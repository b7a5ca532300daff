import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A round icon button of the call screens: plain, tonal, filled in the accent, or the red hang-up.
C.Button {
    id: control
    property string iconName: ""
    property bool crossed: false
    property bool tonal: false
    property bool filled: false
    property bool danger: false
    property string toolTip: ""
    property real diameter: 40
    display: C.AbstractButton.IconOnly
    padding: 0
    implicitWidth: diameter
    implicitHeight: diameter
    readonly property color fill: danger ? "#BC5262" : filled ? QvTheme.palette.accent
                                : tonal ? QvTheme.palette.accentSoft : "transparent"
    background: Rectangle {
        radius: control.diameter / 2
        color: control.hovered && !control.danger && !control.filled && !control.tonal ? QvTheme.data.highlight : control.fill
        border.color: control.danger || control.filled || control.tonal ? "transparent" : QvTheme.palette.line
        opacity: control.enabled ? 1 : 0.4
    }
    contentItem: Item {
        CallIcon {
            anchors.centerIn: parent
            size: control.diameter * 0.5
            symbol: control.iconName === "" ? "" : control.iconName + (control.crossed ? "-off" : "")
            opacity: control.enabled ? 1 : 0.45
            color: control.danger ? "#ffffff" : control.filled ? "#111521" : QvTheme.palette.text
        }
    }
    QvToolTip { text: control.toolTip }
}
