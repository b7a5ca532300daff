import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// A voice note inside a message card: play or pause, the name, a progress bar with the elapsed time, and
// the transcription button (the transcription opens in a dialog).
Rectangle {
    id: card
    property QtObject conversation: null
    property var messageId: 0
    property var file: ({})
    readonly property var colors: QvTheme.palette
    objectName: "voice-note-" + (file.name || "")
    implicitWidth: Math.min(300, column.implicitWidth + 20)
    implicitHeight: column.implicitHeight + 16
    radius: 11
    color: colors.raised
    border.color: colors.line

    VoiceNoteCardState {
        id: note
        conversation: card.conversation
        messageId: card.messageId
        serverPath: card.file.url || ""
        name: card.file.name || QvTr.tr("Document")
        size: card.file.size || 0
        initialTranscription: card.file.transcription || ""
        onTranscriptionReady: (text) => { transcriptionText.text = text; transcriptionDialog.open() }
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; top: parent.top; leftMargin: 10; topMargin: 8 }
        spacing: 4
        RowLayout {
            spacing: 8
            Button {
                objectName: "voice-note-toggle"
                implicitWidth: 36; implicitHeight: 36
                onClicked: note.toggle()
                background: Rectangle { radius: 18; color: card.colors.accentSoft }
                contentItem: Item {
                    RoomIcon {
                        anchors.centerIn: parent
                        iconName: note.playing ? "pause" : "play"
                        size: 16
                        color: card.colors.text
                    }
                }
            }
            ColumnLayout {
                Layout.preferredWidth: 180
                spacing: 3
                Text { Layout.fillWidth: true; text: note.name; font.weight: 700; elide: Text.ElideRight; maximumLineCount: 1; color: card.colors.text }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 4
                    radius: 2
                    color: card.colors.line
                    Rectangle { width: parent.width * note.progress; height: parent.height; radius: 2; color: card.colors.accent }
                }
                Text { objectName: "voice-note-time"; text: note.timeLabel; color: card.colors.muted; font.pixelSize: 10 }
            }
        }
        Button {
            objectName: "voice-note-transcription"
            enabled: !note.transcribing
            flat: true
            onClicked: note.showTranscription()
            contentItem: RowLayout {
                spacing: 6
                BusyIndicator { visible: note.transcribing; running: visible; implicitWidth: 14; implicitHeight: 14 }
                RoomIcon {
                    visible: !note.transcribing
                    iconName: "subtitles"
                    size: 16
                    color: card.colors.accent
                }
                Text { text: QvTr.tr(note.transcriptionLabel); color: card.colors.accent; font.pixelSize: 12 }
            }
            background: Item {}
        }
    }

    Popup {
        id: transcriptionDialog
        objectName: "voice-note-transcription-dialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 440
        padding: 20
        background: Rectangle { radius: 14; color: card.colors.panel; border.color: card.colors.line }
        contentItem: ColumnLayout {
            spacing: 12
            QvText { source: "Transcription"; color: card.colors.text; font.pixelSize: 17; font.weight: 700 }
            ScrollView {
                Layout.preferredWidth: 400
                Layout.preferredHeight: Math.min(transcriptionText.implicitHeight, 300)
                TextEdit { id: transcriptionText; width: 400; readOnly: true; selectByMouse: true; wrapMode: TextEdit.Wrap; color: card.colors.text }
            }
            QvButton { Layout.alignment: Qt.AlignRight; kind: "text"; text: QvTr.tr("Fermer"); onClicked: transcriptionDialog.close() }
        }
    }
}
