import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Profile

// A member's link: its favicon (the open-in-new icon when there is none) and its short label; a press opens it.
C.AbstractButton {
    id: chip
    property string address: ""
    property var colors: QvTheme.palette
    signal openRequested(string address)
    readonly property url favicon: ProfileBlocks.faviconAddress(address)
    implicitHeight: 32
    implicitWidth: Math.min(260, content.implicitWidth + 24)
    hoverEnabled: true
    Accessible.name: label.text
    onClicked: chip.openRequested(chip.address)
    background: Rectangle {
        radius: 16
        color: chip.hovered ? QvTheme.data.highlight : chip.colors.panel
        border.color: chip.colors.line
    }
    contentItem: RowLayout {
        id: content
        spacing: 6
        Item {
            Layout.leftMargin: 12
            implicitWidth: 16
            implicitHeight: 16
            Image {
                id: icon
                anchors.fill: parent
                source: chip.favicon
                sourceSize: Qt.size(32, 32)
                fillMode: Image.PreserveAspectFit
                visible: status === Image.Ready
            }
            CI.IconImage {
                anchors.centerIn: parent
                visible: icon.status !== Image.Ready
                source: "qrc:/qt/qml/Quorvane/Profile/icons/open-new.svg"
                sourceSize: Qt.size(14, 14)
                color: chip.colors.muted
            }
        }
        Text {
            id: label
            objectName: "profile-link-label"
            Layout.fillWidth: true
            Layout.rightMargin: 12
            text: ProfileBlocks.linkLabel(chip.address)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: chip.colors.text
            font.pixelSize: 12
            font.family: QvTheme.data.fontFamily
        }
    }
}
