import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// The tick box in the palette's colours: an accent square with a tick when checked, the
// field's colour with a line-coloured border when not (Qt's own box is a white square either way).
C.CheckBox {
    id: box
    palette.windowText: QvTheme.palette.text
    font.family: QvTheme.data.fontFamily
    indicator: Rectangle {
        implicitWidth: 20
        implicitHeight: 20
        x: box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        radius: 5
        color: box.checked ? QvTheme.palette.accent : QvTheme.palette.background
        border.color: box.checked || box.visualFocus ? QvTheme.palette.accent : QvTheme.palette.line
        opacity: box.enabled ? 1 : 0.45
        QvCheckMark {
            anchors.centerIn: parent
            visible: box.checked
            width: 10
            height: 8
            stroke: 2.4
            color: QvTheme.palette.background
        }
    }
}
