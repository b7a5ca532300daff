import QtQuick
import Quorvane.Foundation
import Quorvane.Servers

// A member's visible roles as small chips, best first: `chips` as given, or read from a `member` entry.
Flow {
    id: flow
    property var member: null
    property var chips: member ? ServerScreens.moderation.roleChips(member) : []
    spacing: 6
    Repeater {
        model: flow.chips
        delegate: Rectangle {
            required property var modelData
            height: chipText.implicitHeight + 8
            width: Math.min(flow.width, chipText.implicitWidth + 30)
            radius: height / 2
            color: "transparent"
            border.color: QvTheme.palette.line
            Rectangle {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: modelData.color
            }
            Text {
                textFormat: Text.PlainText
                id: chipText
                x: 21
                width: parent.width - 29
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.name
                color: QvTheme.palette.text
                font.pixelSize: 11
                font.family: QvTheme.data.fontFamily
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
        }
    }
}
