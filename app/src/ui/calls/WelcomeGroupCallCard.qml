import QtQuick
import Quorvane.L10n
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Calls

// A card of the home page's group-call panel: the conversation, up to five avatars, and the buttons that
// open the conversation or join its call. `call` is the server's presence map with the conversation's
// "name"; joining runs through the call screens (one at a time per conversation).
Rectangle {
    id: card
    property var call: ({})
    readonly property var view: CallOverlays.groupCallCard(card.call, CallOverlays.revision)
    signal openRequested()

    objectName: "_WelcomeGroupCallCard"
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line

    ColumnLayout {
        id: column
        x: 12; y: 12
        width: card.width - 24
        spacing: 8
        Text {
            text: card.view.title || ""
            font.bold: true
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: QvTheme.palette.text
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            objectName: "group-card-line"
            text: card.view.line || ""
            color: QvTheme.palette.muted
            textFormat: Text.PlainText
            font.pixelSize: 12
        }
        Flow {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: card.view.avatars || []
                delegate: CallMemberPicture {
                    required property var modelData
                    width: 30; height: 30
                    color: modelData.color
                    source: modelData.avatar
                    initials: modelData.initials
                    QvToolTip { text: modelData.name }
                }
            }
            Rectangle {
                objectName: "group-card-overflow"
                visible: (card.view.overflow || "") !== ""
                width: 30; height: 30; radius: 15
                color: QvTheme.palette.accentSoft
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: card.view.overflow || ""; color: QvTheme.palette.text; font.pixelSize: 11; font.bold: true }
            }
        }
        RowLayout {
            spacing: 8
            QvButton {
                objectName: "welcome-group-open-" + (card.view.conversationId || 0)
                kind: "outlined"
                icon.source: "qrc:/quorvane/calls/icons/chat.svg"
                text: QvTr.tr("Conversation")
                onClicked: card.openRequested()
            }
            QvButton {
                objectName: "welcome-group-join-" + (card.view.conversationId || 0)
                kind: "filled"
                icon.source: "qrc:/quorvane/calls/icons/" + (card.view.join ? card.view.join.icon : "call") + ".svg"
                text: card.view.join ? QvTr.tr(card.view.join.label) : ""
                enabled: card.view.join ? card.view.join.enabled : false
                onClicked: CallOverlays.joinGroupCall(card.view.conversationId)
            }
        }
    }
}
