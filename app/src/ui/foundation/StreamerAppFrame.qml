import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic
import Quorvane.Foundation

// While streamer mode is on, a bar across the top says so and offers to switch it off.
Item {
    id: frame
    default property alias content: body.data
    readonly property bool active: QvStreamerMode.enabled

    Rectangle {
        id: bar
        objectName: "qvStreamerBar"
        visible: frame.active
        width: parent.width
        height: frame.active ? 36 : 0
        color: QvTheme.data.primaryContainer
        Behavior on color { ColorAnimation { duration: 200 } }
        Row {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 8
            Item {
                // Visibility-off mark: an eye crossed out.
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    anchors.centerIn: parent
                    width: 16
                    height: 10
                    radius: 5
                    color: "transparent"
                    border.color: QvTheme.palette.text
                    border.width: 1.5
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 4
                    height: 4
                    radius: 2
                    color: QvTheme.palette.text
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 20
                    height: 1.5
                    rotation: -45
                    color: QvTheme.palette.text
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36 - disable.width - 16
                text: QvTr.tr("Mode streamer actif")
                elide: Text.ElideRight
                font.pixelSize: 12
                font.family: QvTheme.data.fontFamily
                color: QvTheme.palette.text
            }
            QvButton {
                id: disable
                objectName: "qvStreamerDisable"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                text: QvTr.tr("Désactiver")
                onClicked: QvStreamerMode.disable()
            }
        }
    }
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
