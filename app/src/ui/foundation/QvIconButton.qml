import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A round icon button (44 × 44) in the muted colour, with an optional tooltip.
C.Button {
    id: control
    property string toolTip: ""
    display: C.AbstractButton.IconOnly
    icon.color: QvTheme.data.iconButtonForeground
    icon.width: 20
    icon.height: 20
    padding: 12
    background: Rectangle {
        implicitWidth: 44
        implicitHeight: 44
        radius: 22
        color: control.hovered || control.down || control.visualFocus ? QvTheme.data.highlight : "transparent"
    }
    QvToolTip { text: control.toolTip }
}
