import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// Card review of one topic: "Cartes" (reveal the answer) or "Quiz" (type and check it), with the member's
// own known cards when the server offers progress.
QvDialog {
    id: dialog
    property QtObject dialogState
    property QtObject panel
    readonly property QtObject review: dialogState
    objectName: "study-review"
    title: review.title
    preferredWidth: 540

    Connections {
        target: dialog.review
        function onFocusReleased() { dialog.takeKeyboard() }
    }

    C.ScrollView {
        width: parent.width
        height: Math.min(reviewColumn.implicitHeight, Math.max(200, (dialog.Window.height || 720) - 240))
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: reviewColumn
            width: parent.width
            spacing: 12
            Text {
                visible: dialog.review.progressAvailable
                Layout.fillWidth: true
                text: QvTr.tr("Vos cartes connues sont personnelles. Les questions et réponses de la classe ne sont pas modifiées.")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            RowLayout {
                spacing: 8
                QvButton {
                    objectName: "study-review-cards"
                    kind: dialog.review.quiz ? "outlined" : "filled"
                    text: QvTr.tr("Cartes")
                    enabled: !dialog.review.busy
                    onClicked: dialog.review.restart(false, dialog.review.includeKnown)
                }
                QvButton {
                    objectName: "study-review-quiz"
                    kind: dialog.review.quiz ? "filled" : "outlined"
                    text: QvTr.tr("Quiz")
                    enabled: !dialog.review.busy
                    onClicked: dialog.review.restart(true, dialog.review.includeKnown)
                }
            }
            QvCheckBox {
                objectName: "study-review-include-known"
                text: QvTr.tr("Inclure les cartes connues")
                checked: dialog.review.includeKnown
                enabled: !dialog.review.busy
                onToggled: dialog.review.restart(dialog.review.quiz, checked)
            }
            Rectangle {
                objectName: "study-review-bar"
                visible: dialog.review.progressAvailable
                Layout.fillWidth: true
                implicitHeight: 6
                radius: 3
                color: QvTheme.palette.line
                Rectangle {
                    width: parent.width * dialog.review.progressValue
                    height: parent.height
                    radius: 3
                    color: QvTheme.palette.accent
                }
            }
            Text {
                objectName: "study-review-progress"
                visible: dialog.review.progressAvailable
                text: QvTr.tr("{known} / {total} cartes connues", { known: dialog.review.knownCount, total: dialog.review.cardCount })
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
            }
            Text {
                objectName: "study-review-error"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.review.error
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            // All known
            ColumnLayout {
                visible: dialog.review.phase === "allKnown"
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "study-review-all-known"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: QvTr.tr("Toutes les cartes sont connues !")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.text
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: QvTr.tr("Activez « Inclure les cartes connues » pour les réviser à nouveau.")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.muted
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
            // Finished
            ColumnLayout {
                visible: dialog.review.phase === "finished"
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "study-review-finished"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: QvTr.tr("Session terminée !")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.text
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    objectName: "study-review-summary"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.review.quiz
                          ? QvTr.tr("{score} réponse(s) correcte(s) sur {total}.", { score: dialog.review.score, total: dialog.review.sessionTotal })
                          : QvTr.tr("{total} cartes révisées.", { total: dialog.review.sessionTotal })
                    textFormat: Text.PlainText
                    color: QvTheme.palette.muted
                    font.pixelSize: 14
                }
                QvButton {
                    Layout.alignment: Qt.AlignHCenter
                    text: QvTr.tr("Recommencer")
                    onClicked: dialog.review.restart(dialog.review.quiz, dialog.review.includeKnown)
                }
            }
            // One card
            ColumnLayout {
                visible: dialog.review.phase === "card"
                Layout.fillWidth: true
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "study-review-counter"
                        Layout.fillWidth: true
                        text: (dialog.review.position + 1) + " / " + dialog.review.sessionCount
                        textFormat: Text.PlainText
                        color: QvTheme.palette.muted
                        font.pixelSize: 13
                    }
                    QvButton {
                        objectName: "study-review-known"
                        visible: dialog.review.progressAvailable
                        kind: "outlined"
                        text: QvTr.tr("Connue")
                        enabled: !dialog.review.busy
                        onClicked: dialog.review.markKnown(true)
                    }
                    QvButton {
                        objectName: "study-review-again"
                        visible: dialog.review.progressAvailable
                        kind: "outlined"
                        text: QvTr.tr("À revoir")
                        enabled: !dialog.review.busy
                        onClicked: dialog.review.markKnown(false)
                    }
                }
                QvMotionEntrance {
                    Layout.fillWidth: true
                    implicitHeight: questionText.implicitHeight + 24
                    trigger: (dialog.review.quiz ? "q" : "c") + dialog.review.position + dialog.review.question
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: QvTheme.palette.background
                        Text {
                            id: questionText
                            objectName: "study-review-question"
                            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                            horizontalAlignment: Text.AlignHCenter
                            text: dialog.review.question
                            textFormat: Text.PlainText
                            color: QvTheme.palette.text
                            font.pixelSize: 18
                            font.bold: true
                            wrapMode: Text.Wrap
                        }
                    }
                }
                // Quiz
                ColumnLayout {
                    visible: dialog.review.quiz
                    Layout.fillWidth: true
                    spacing: 8
                    QvTextField {
                        id: typedField
                        objectName: "study-review-answer-field"
                        Layout.fillWidth: true
                        placeholderText: QvTr.tr("Votre réponse")
                        readOnly: dialog.review.checked
                        text: dialog.review.typed
                        onTextEdited: dialog.review.typed = text
                        onAccepted: dialog.review.check()
                    }
                    QvButton {
                        objectName: "study-review-check"
                        visible: !dialog.review.checked
                        text: QvTr.tr("Vérifier")
                        enabled: !dialog.review.busy
                        onClicked: dialog.review.check()
                    }
                    Text {
                        objectName: "study-review-verdict"
                        visible: dialog.review.checked
                        Layout.fillWidth: true
                        text: dialog.review.correct ? QvTr.tr("Bonne réponse !")
                                                    : QvTr.tr("Réponse attendue : {answer}", { answer: dialog.review.answer })
                        textFormat: Text.PlainText
                        color: dialog.review.correct ? QvTheme.palette.accent : QvTheme.data.error
                        font.pixelSize: 14
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    QvButton {
                        objectName: "study-review-next-quiz"
                        visible: dialog.review.checked
                        text: QvTr.tr("Suivant")
                        enabled: !dialog.review.busy
                        onClicked: dialog.review.next()
                    }
                }
                // Cards
                ColumnLayout {
                    visible: !dialog.review.quiz
                    Layout.fillWidth: true
                    spacing: 8
                    QvButton {
                        objectName: "study-review-toggle"
                        kind: "outlined"
                        text: dialog.review.answerShown ? QvTr.tr("Masquer la réponse") : QvTr.tr("Afficher la réponse")
                        onClicked: dialog.review.toggleAnswer()
                    }
                    TextEdit {
                        objectName: "study-review-answer"
                        visible: dialog.review.answerShown
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        readOnly: true
                        selectByMouse: true
                        text: dialog.review.answer
                        textFormat: TextEdit.PlainText
                        color: QvTheme.palette.text
                        font.pixelSize: 15
                        wrapMode: TextEdit.Wrap
                    }
                    QvButton {
                        objectName: "study-review-next"
                        text: QvTr.tr("Carte suivante")
                        enabled: !dialog.review.busy
                        onClicked: dialog.review.next()
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "study-review-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]
}
