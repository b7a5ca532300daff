import QtQuick
import Quorvane.L10n
import Quorvane.Foundation

// The streamer bar's content: the mark, the notice and the button that switches the mode off (made while the
// mode is on; see StreamerAppFrame).
Row {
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
        textFormat: Text.PlainText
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
