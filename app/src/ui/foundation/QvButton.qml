import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A themed button: "filled" (accent), "outlined" or "text".
C.Button {
    id: control
    property string kind: "filled"
    readonly property var theme: QvTheme.data
    readonly property color foreground: kind === "filled" ? theme.filledButtonForeground
                                      : kind === "outlined" ? theme.outlinedButtonForeground
                                      : theme.textButtonForeground

    leftPadding: kind === "filled" ? 16 : kind === "outlined" ? 15 : 12
    rightPadding: leftPadding
    topPadding: kind === "filled" ? 11 : 10
    bottomPadding: topPadding
    font.pixelSize: 13
    font.weight: Font.ExtraBold
    font.family: theme.fontFamily
    focusPolicy: Qt.StrongFocus

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        opacity: control.enabled ? 1 : 0.45
    }
    background: Rectangle {
        implicitWidth: 44
        implicitHeight: 44
        radius: 10
        color: control.kind === "filled" ? control.theme.primary : "transparent"
        border.color: control.kind === "outlined" ? QvTheme.palette.line : "transparent"
        border.width: control.kind === "outlined" ? 1 : 0
        opacity: control.enabled ? 1 : 0.45
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.theme.highlight
            visible: control.hovered || control.down || control.visualFocus
        }
    }
}
