import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import Quorvane.Foundation

// An on/off switch with an optional label, and an optional icon (`icon.source`) before it, tinted like the text.
C.Switch {
    id: control
    readonly property bool hasIcon: icon.source.toString() !== ""
    icon.width: 18
    icon.height: 18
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
        textFormat: Text.PlainText
        leftPadding: control.indicator.width + control.spacing + (control.hasIcon ? control.icon.width + 6 : 0)
        text: control.text
        font: control.font
        color: QvTheme.palette.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        CI.IconImage {
            objectName: "switch-icon"
            visible: control.hasIcon
            x: control.indicator.width + control.spacing
            anchors.verticalCenter: parent.verticalCenter
            source: control.icon.source
            sourceSize: Qt.size(control.icon.width, control.icon.height)
            color: QvTheme.palette.text
        }
    }
}
