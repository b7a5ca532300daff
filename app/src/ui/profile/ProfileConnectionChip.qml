import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// A connection to an outside platform: the platform's tile and label, the address as tooltip; a press opens it.
C.AbstractButton {
    id: chip
    property string platform: ""
    property string label: ""
    property string address: ""
    property var colors: QvTheme.palette
    signal openRequested(string address)
    implicitHeight: 42
    implicitWidth: content.implicitWidth + 16
    hoverEnabled: true
    Accessible.name: chip.label
    onClicked: chip.openRequested(chip.address)
    background: Rectangle {
        radius: 12
        color: chip.hovered ? QvTheme.data.highlight : chip.colors.panel
        border.color: chip.colors.line
    }
    contentItem: RowLayout {
        id: content
        spacing: 8
        // The platform's tile: its mark on the connections' dark tile.
        ConnectionIcon {
            Layout.leftMargin: 4
            platform: chip.platform
            label: chip.label
        }
        Text {
            objectName: "profile-connection-label"
            Layout.rightMargin: 8
            text: chip.label
            textFormat: Text.PlainText
            color: chip.colors.text
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.family: QvTheme.data.fontFamily
        }
    }
    QvToolTip { text: chip.address }
}
