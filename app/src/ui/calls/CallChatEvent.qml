import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Calls

// A call message of a conversation (started, missed, ended) as a small centred card. `message` is the
// server's message map.
Item {
    id: event
    property var message: ({})
    readonly property var view: CallOverlays.callEvent(event.message)
    readonly property color tint: view.accent === false ? "#EF9A9A" : QvTheme.palette.accent

    objectName: "_CallChatEvent"
    implicitHeight: card.height + 8
    implicitWidth: 620

    Rectangle {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        width: Math.min(620, event.width)
        height: row.implicitHeight + 20
        radius: 12
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        RowLayout {
            id: row
            x: 12; y: 10
            width: card.width - 24
            spacing: 12
            CallIcon {
                Layout.alignment: Qt.AlignTop
                symbol: event.view.symbol === "missed" ? "missed" : event.view.symbol === "ended" ? "call-end" : "call"
                size: 22
                color: event.tint
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { textFormat: Text.PlainText; objectName: "call-event-title"; text: event.view.title || ""; font.bold: true; color: event.tint; font.pixelSize: 13 }
                Text { textFormat: Text.PlainText; objectName: "call-event-detail"; text: event.view.detail || ""; color: QvTheme.palette.muted; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Text { textFormat: Text.PlainText; objectName: "call-event-time"; text: event.view.time || ""; color: QvTheme.palette.faint; font.pixelSize: 11; Layout.minimumHeight: 13 }
            }
        }
    }
}
