import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// The topic editor: its title, cards or a private PDF, and "Enregistrer le sujet". Everything typed is kept
// through a refusal.
QvDialog {
    id: dialog
    property QtObject dialogState
    property QtObject panel
    readonly property bool busy: dialogState.busy
    objectName: "study-topic-editor"
    title: QvTr.tr(dialogState.title)
    preferredWidth: 580
    closable: !busy

    C.ScrollView {
        id: scroll
        width: parent.width
        height: Math.min(editorColumn.implicitHeight, Math.max(200, (dialog.Window.height || 720) - 260))
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: editorColumn
            width: parent.width
            spacing: 12
            StudyFormField {
                Layout.fillWidth: true
                label: QvTr.key("Titre du sujet")
                maxLength: 120
                initial: dialog.dialogState.topicTitle
                panel: dialog.panel
                enabled: !dialog.busy
                onEdited: text => dialog.dialogState.setTopicTitle(text)
            }
            QvLabel { text: QvTr.tr("Contenu du sujet"); secondary: true }
            QvComboBox {
                objectName: "study-topic-kind"
                Layout.fillWidth: true
                enabled: !dialog.busy
                model: [QvTr.tr("Cartes de révision"), QvTr.tr("Document PDF")]
                currentIndex: dialog.dialogState.kind === "pdf" ? 1 : 0
                onActivated: index => dialog.dialogState.setKind(index === 1 ? "pdf" : "cards")
            }
            ColumnLayout {
                visible: dialog.dialogState.kind === "cards"
                Layout.fillWidth: true
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    text: QvTr.tr("Une question ou un terme et sa réponse par carte. Maximum 300 cartes.")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.muted
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                QvLayoutRepeater {
                    model: dialog.dialogState.cards
                    delegate: Rectangle {
                        id: cardBlock
                        required property var modelData
                        required property int index
                        objectName: "study-card-" + index
                        Layout.fillWidth: true
                        implicitHeight: cardColumn.implicitHeight + 24
                        radius: 10
                        color: QvTheme.palette.background
                        border.color: QvTheme.palette.line
                        ColumnLayout {
                            id: cardColumn
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                            spacing: 8
                            Text {
                                text: QvTr.tr("Carte {number}", { number: cardBlock.index + 1 })
                                textFormat: Text.PlainText
                                color: QvTheme.palette.text
                                font.bold: true
                                font.pixelSize: 13
                            }
                            StudyFormField {
                                Layout.fillWidth: true
                                label: QvTr.key("Question / terme")
                                maxLength: 1000
                                initial: cardBlock.modelData.question
                                panel: dialog.panel
                                enabled: !dialog.busy
                                onEdited: text => dialog.dialogState.setQuestion(cardBlock.index, text)
                            }
                            StudyFormField {
                                Layout.fillWidth: true
                                label: QvTr.key("Réponse / définition")
                                lines: 2
                                maxLength: 2000
                                initial: cardBlock.modelData.answer
                                panel: dialog.panel
                                enabled: !dialog.busy
                                onEdited: text => dialog.dialogState.setAnswer(cardBlock.index, text)
                            }
                            QvButton {
                                kind: "text"
                                text: QvTr.tr("Retirer cette carte")
                                enabled: !dialog.busy && dialog.dialogState.canRemoveCard
                                onClicked: dialog.dialogState.removeCard(cardBlock.index)
                            }
                        }
                    }
                }
                QvButton {
                    objectName: "study-add-card"
                    kind: "outlined"
                    text: QvTr.tr("Ajouter une carte")
                    enabled: !dialog.busy && dialog.dialogState.canAddCard
                    onClicked: dialog.dialogState.addCard()
                }
            }
            ColumnLayout {
                visible: dialog.dialogState.kind === "pdf"
                Layout.fillWidth: true
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    text: QvTr.tr("PDF privé · 20 Mio maximum. Seuls les membres de la classe pourront le télécharger.")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.muted
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "study-topic-document"
                    Layout.fillWidth: true
                    text: dialog.dialogState.documentName !== "" ? dialog.dialogState.documentName : QvTr.tr("Aucun document sélectionné")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.text
                    font.pixelSize: 14
                    elide: Text.ElideMiddle
                }
                QvButton {
                    objectName: "study-pick-pdf"
                    kind: "outlined"
                    text: QvTr.tr("Choisir un PDF")
                    enabled: !dialog.busy
                    onClicked: dialog.dialogState.pick()
                }
            }
            Text {
                objectName: "study-topic-error"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.dialogState.error
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !dialog.busy; onClicked: dialog.close() },
        QvButton {
            objectName: "study-topic-save"
            text: dialog.busy ? QvTr.tr("Enregistrement…") : QvTr.tr("Enregistrer le sujet")
            enabled: !dialog.busy
            onClicked: dialog.dialogState.submit()
        }
    ]
}
