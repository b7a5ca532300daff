import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// The bell of the notification centre: enabled while the centre serves the current member, with the
// number of unread entries on a badge ("99+" from 100 on).
QvIconButton {
    id: bellButton
    required property QtObject bell
    enabled: bell !== null && bell.enabled
    icon.source: "qrc:/quorvane/notifications/icons/bell.svg"
    toolTip: QvTr.tr("Centre de notifications")
    Accessible.name: QvTr.tr("Centre de notifications")
    onClicked: bell.open()

    Rectangle {
        objectName: "notification-badge"
        visible: bellButton.bell !== null && bellButton.bell.badgeVisible
        anchors { right: parent.right; top: parent.top; rightMargin: 4; topMargin: 4 }
        height: 18
        width: Math.max(18, badgeText.implicitWidth + 8)
        radius: 9
        color: "#e5484d"
        Text {
            textFormat: Text.PlainText
            id: badgeText
            objectName: "notification-badge-text"
            anchors.centerIn: parent
            text: bellButton.bell !== null ? bellButton.bell.badgeText : ""
            color: "white"
            font.pixelSize: 11
            font.bold: true
        }
    }
}
