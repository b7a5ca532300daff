import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// An on/off switch with an optional label.
C.Switch {
    id: control
    font.pixelSize: 13
    font.family: QvTheme.data.fontFamily
    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 11
        color: control.checked ? QvTheme.palette.accent : QvTheme.palette.raised
        border.color: control.checked ? QvTheme.palette.accent : QvTheme.palette.line
        opacity: control.enabled ? 1 : 0.45
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked ? QvTheme.data.onPrimary : QvTheme.palette.muted
            Behavior on x { NumberAnimation { duration: AppMotionScope.enabled ? 120 : 0 } }
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: QvTheme.palette.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
