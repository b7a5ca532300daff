import QtQuick
import Quorvane.Foundation

// The navigator's notices and tooltip, drawn over every route.
Item {
    id: decor
    property QvNavigator navigator
    readonly property var palette: QvTheme.palette
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    Rectangle {
        id: notice
        objectName: "qvNotice"
        visible: decor.navigator && decor.navigator.noticeVisible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(noticeText.implicitWidth + 32, decor.width - 32)
        height: noticeText.implicitHeight + 28
        radius: 10
        color: decor.palette.raised
        border.color: decor.palette.line
        Text {
            textFormat: Text.PlainText
            id: noticeText
            objectName: "qvNoticeText"
            anchors.fill: parent
            anchors.margins: 14
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: decor.navigator ? decor.navigator.notice : ""
            color: decor.palette.text
            font.pixelSize: 12
            font.family: QvTheme.data.fontFamily
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        id: tip
        objectName: "qvToolTip"
        visible: decor.navigator && decor.navigator.toolTipVisible
        readonly property rect target: decor.navigator ? decor.navigator.toolTipTarget : Qt.rect(0, 0, 0, 0)
        width: Math.min(tipText.implicitWidth + 16, decor.width - 16)
        height: tipText.implicitHeight + 8
        x: Math.max(8, Math.min(target.x + (target.width - width) / 2, decor.width - width - 8))
        y: target.y + target.height + 6 + height <= decor.height ? target.y + target.height + 6 : Math.max(0, target.y - height - 6)
        radius: 8
        color: decor.palette.raised
        border.color: decor.palette.line
        Text {
            textFormat: Text.PlainText
            id: tipText
            objectName: "qvToolTipText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, decor.width - 32)
            text: decor.navigator ? decor.navigator.toolTipText : ""
            color: decor.palette.text
            font.pixelSize: 12
            font.family: QvTheme.data.fontFamily
            wrapMode: Text.Wrap
        }
    }
}
