import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// Publishes a poll in the open room: a question and two to twelve choices.
PickerDialog {
    id: dialog
    property QtObject controller: null
    signal notice(string text)
    objectName: "poll-dialog"
    title: QvTr.tr("Créer un sondage")
    preferredWidth: 508
    dismissible: !poll.publishing
    readonly property var colors: QvTheme.palette

    PollDialogState {
        id: poll
        controller: dialog.controller
        onPublished: dialog.close()
        onNotice: (text) => dialog.notice(QvTr.tr(text))
    }

    C.ScrollView {
        width: 460
        height: Math.min(contentHeight, 420)
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 8
            QvLabel { text: QvTr.tr("Question"); secondary: true }
            QvTextField {
                objectName: "poll-question"
                Layout.fillWidth: true
                focus: true
                maxCodePoints: 240
                text: poll.question
                onTextEdited: poll.question = text
            }
            Text { textFormat: Text.PlainText; Layout.alignment: Qt.AlignRight; text: Qv.codePointCount(poll.question) + "/240"; color: dialog.colors.faint; font.pixelSize: 11 }
            // One row per choice, made again only when the number of choices changes: a row made again at
            // each keystroke would take the field being typed in away from under the member.
            QvLayoutRepeater {
                model: poll.choices.length
                delegate: RowLayout {
                    id: choiceRow
                    required property int index
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        QvLabel { objectName: "poll-choice-label-" + choiceRow.index; text: QvTr.tr("Choix {number}", { number: choiceRow.index + 1 }); secondary: true }
                        QvTextField {
                            objectName: "poll-choice-" + choiceRow.index
                            Layout.fillWidth: true
                            maxCodePoints: 160
                            text: poll.choices[choiceRow.index] ?? ""
                            onTextEdited: poll.setChoice(choiceRow.index, text)
                        }
                    }
                    C.Button {
                        objectName: "poll-remove-" + choiceRow.index
                        visible: poll.removable
                        enabled: !poll.publishing
                        onClicked: poll.removeChoice(choiceRow.index)
                        background: Item { implicitWidth: 36; implicitHeight: 36 }
                        contentItem: Item {
                            RoomIcon {
                                anchors.centerIn: parent
                                iconName: "remove-circle"
                                size: 20
                                color: dialog.colors.muted
                            }
                        }
                    }
                }
            }
            QvButton {
                objectName: "poll-add"
                kind: "text"
                icon.source: "qrc:/quorvane/conversations/room/icons/plus.svg"
                text: poll.addLabel
                enabled: poll.canAdd
                onClicked: poll.addChoice()
            }
            QvText {
                objectName: "poll-error"
                visible: poll.error !== ""
                Layout.fillWidth: true
                source: poll.error
                color: QvTheme.data.error
                wrapMode: Text.Wrap
            }
        }
    }
    actions: [
        QvButton { objectName: "poll-cancel"; kind: "text"; text: QvTr.tr("Annuler"); enabled: !poll.publishing; onClicked: dialog.close() },
        QvButton { objectName: "poll-publish"; text: QvTr.tr("Publier"); enabled: !poll.publishing; onClicked: poll.publish() }
    ]
}
