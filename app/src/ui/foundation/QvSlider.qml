import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A horizontal slider in the accent colour.
C.Slider {
    id: control
    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: control.availableWidth
        height: implicitHeight
        radius: 2
        color: QvTheme.palette.line
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: QvTheme.palette.accent
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 9
        color: QvTheme.palette.accent
        border.color: control.pressed || control.visualFocus ? QvTheme.data.highlight : "transparent"
        border.width: 4
    }
}
