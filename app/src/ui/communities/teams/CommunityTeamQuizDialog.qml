import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// "Votre équipe Quorvane": three questions; the three answers go to the server, which assigns the team.
QvDialog {
    id: dialog
    objectName: "community-team-quiz-dialog"
    title: QvTr.asWritten("Votre équipe Quorvane")
    preferredWidth: 500 + 48
    closable: !quiz.busy
    readonly property var colors: QvTheme.palette

    CommunityTeamQuizState {
        id: quiz
        onCloseRequested: dialog.close()
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    Component.onDestruction: quiz.dismiss()

    C.ScrollView {
        id: scroll
        width: parent.width
        height: Math.min(contentHeight, 720 - 48 - 150)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Trois réponses suffisent : vous pourrez refaire le test ou quitter votre équipe à tout moment.")
                textFormat: Text.PlainText
                color: dialog.colors.text
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                height: 7
                radius: 3.5
                color: dialog.colors.line
                Rectangle {
                    width: parent.width * quiz.answered / 3
                    height: parent.height
                    radius: 3.5
                    color: dialog.colors.accent
                }
            }
            Text {
                objectName: "community-team-quiz-progress"
                Layout.alignment: Qt.AlignRight
                text: quiz.answered + "/3" + QvTr.asWritten(" réponses")
                textFormat: Text.PlainText
                color: dialog.colors.muted
                font.pixelSize: 11
            }
            QvLayoutRepeater {
                model: quiz.questions
                Rectangle {
                    id: questionCard
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: questionColumn.implicitHeight + 24
                    radius: 12
                    color: dialog.colors.background
                    border.color: dialog.colors.line
                    ColumnLayout {
                        id: questionColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4
                        Text {
                            text: QvTr.asWritten("Question ") + questionCard.modelData.number
                            textFormat: Text.PlainText
                            color: dialog.colors.accent
                            font.pixelSize: 10
                            font.weight: Font.Black
                        }
                        Text {
                            Layout.fillWidth: true
                            text: questionCard.modelData.text
                            textFormat: Text.PlainText
                            color: dialog.colors.text
                            font.pixelSize: 14
                            font.weight: Font.ExtraBold
                            wrapMode: Text.Wrap
                        }
                        QvLayoutRepeater {
                            model: questionCard.modelData.answers
                            C.RadioButton {
                                id: answerButton
                                required property var modelData
                                objectName: "community-team-answer-" + modelData.id
                                Layout.fillWidth: true
                                padding: 2
                                text: modelData.label
                                checked: quiz.answers[questionCard.index] === modelData.id
                                onClicked: quiz.choose(questionCard.index, modelData.id)
                                font.pixelSize: 13
                                palette.windowText: dialog.colors.text
                                palette.text: dialog.colors.accent
                                palette.base: dialog.colors.raised
                                palette.mid: dialog.colors.line
                                // The server's answer text, drawn as plain text beside the indicator.
                                contentItem: Text {
                                    leftPadding: answerButton.indicator.width + answerButton.spacing
                                    text: answerButton.text
                                    textFormat: Text.PlainText
                                    font: answerButton.font
                                    color: dialog.colors.text
                                    wrapMode: Text.Wrap
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.asWritten("Annuler"); enabled: !quiz.busy; onClicked: dialog.close() },
        QvButton {
            objectName: "community-team-quiz-submit"
            text: quiz.busy ? QvTr.asWritten("Attribution…") : QvTr.asWritten("Voir mon équipe")
            enabled: quiz.canSubmit
            onClicked: quiz.submit()
        }
    ]
}
