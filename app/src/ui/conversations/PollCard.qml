import QtQuick
import Quorvane.Conversations
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A message's poll: the question, one outlined button per option with its count (accent outline for the
// member's own vote), and the total line. Every option stays pressable; the server decides what a press does.
Rectangle {
    id: card
    objectName: "poll-card"
    required property var poll
    signal vote(var pollId, var optionId)
    readonly property var colors: QvTheme.palette
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 24
    radius: 13
    color: colors.raised
    border.color: colors.line
    // The soft accent shadow.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -3
        radius: 16
        color: "transparent"
        border.width: 3
        border.color: Qt.rgba(card.colors.accent.r, card.colors.accent.g, card.colors.accent.b, 0.10)
    }
    ColumnLayout {
        id: column
        anchors { fill: parent; margins: 12 }
        spacing: 8
        RowLayout {
            spacing: 6
            RoomIcon {
                objectName: "poll-mark"
                iconName: "poll"
                size: 18
                color: card.colors.accent
            }
            QvText { source: "SONDAGE"; color: card.colors.accent; font.pixelSize: 11; font.weight: 900 }
        }
        Text {
            objectName: "poll-question"
            Layout.fillWidth: true
            text: card.poll.question
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: card.colors.text
            font.weight: 700
        }
        QvLayoutRepeater {
            model: card.poll.options
            delegate: Button {
                id: option
                required property var modelData
                objectName: "poll-option-" + modelData.id
                Layout.fillWidth: true
                Layout.topMargin: 5 - 8
                onClicked: card.vote(card.poll.id, modelData.id)
                background: Rectangle {
                    radius: 8
                    color: option.hovered ? Qt.rgba(card.colors.accent.r, card.colors.accent.g, card.colors.accent.b, 0.08) : "transparent"
                    border.width: option.modelData.votedByMe ? 2 : 1
                    border.color: option.modelData.votedByMe ? card.colors.accent : card.colors.line
                }
                contentItem: RowLayout {
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: option.modelData.label; color: card.colors.text; elide: Text.ElideRight }
                    Text { textFormat: Text.PlainText; text: option.modelData.total; color: card.colors.muted }
                }
            }
        }
        Text {
            objectName: "poll-total"
            text: card.poll.totalLabel
            color: card.colors.muted
            textFormat: Text.PlainText
            font.pixelSize: 12
        }
    }
}
