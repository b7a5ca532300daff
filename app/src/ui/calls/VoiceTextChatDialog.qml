import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The temporary text chat of the current voice channel: its recent messages and an input to post one.
Item {
    id: root
    required property QtObject model
    signal closeRequested()
    function plain(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    QvDialog {
        id: frame
        objectName: "_VoiceTextChatDialog"
        preferredWidth: 508
        title: QvTr.tr("Chat du salon vocal")
        ColumnLayout {
            width: 460
            height: 410
            spacing: 8
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                QvLabel {
                    objectName: "voice-chat-empty"
                    visible: root.model.messages.length === 0
                    anchors.centerIn: parent
                    text: QvTr.tr("Aucun message dans les cinq dernières heures.")
                }
                ListView {
                    objectName: "voice-chat-list"
                    anchors.fill: parent
                    clip: true
                    spacing: 6
                    model: root.model.messages
                    onCountChanged: positionViewAtEnd()
                    delegate: Text {
                        required property var modelData
                        width: ListView.view.width
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        color: QvTheme.palette.text
                        font.pixelSize: 14
                        // The name in the accent colour, then the body as plain text.
                        text: "<b><font color=\"" + QvTheme.palette.accent + "\">" + root.plain(modelData.name)
                              + "</font></b>&nbsp;&nbsp;" + root.plain(modelData.body)
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: QvTheme.palette.line }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                C.ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(72, Math.max(38, input.implicitHeight))
                    C.TextArea {
                        textFormat: TextEdit.PlainText
                        id: input
                        objectName: "voice-chat-input"
                        placeholderText: QvTr.tr("Message temporaire (5 h)…")
                        placeholderTextColor: QvTheme.palette.faint
                        wrapMode: TextEdit.Wrap
                        text: root.model.text
                        color: QvTheme.palette.text
                        onTextChanged: if (text !== root.model.text) root.model.text = text
                        Keys.onReturnPressed: function(event) {
                            if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                            else root.model.send()
                        }
                    }
                }
                Item {
                    implicitWidth: 40; implicitHeight: 40
                    CallRoundButton {
                        objectName: "voice-chat-send"
                        anchors.centerIn: parent
                        visible: !root.model.sending
                        diameter: 40
                        iconName: "send"
                        filled: true
                        onClicked: root.model.send()
                    }
                    C.BusyIndicator {
                        objectName: "voice-chat-sending"
                        anchors.centerIn: parent
                        visible: root.model.sending
                        running: visible
                        width: 17; height: 17
                    }
                }
            }
        }
        actions: [
            QvButton { objectName: "voice-chat-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: root.closeRequested() }
        ]
    }
    // A refusal of the server, for a few seconds.
    Rectangle {
        objectName: "call-dialog-notice"
        visible: root.model.notice !== ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
        width: Math.min(root.width - 32, noticeText.implicitWidth + 28)
        height: noticeText.implicitHeight + 16
        radius: 8
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        Text {
            textFormat: Text.PlainText
            id: noticeText
            anchors.centerIn: parent
            width: parent.width - 28
            wrapMode: Text.Wrap
            text: root.model.notice
            color: QvTheme.palette.text
            font.pixelSize: 13
        }
    }
}
