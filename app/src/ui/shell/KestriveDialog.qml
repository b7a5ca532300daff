import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.L10n

// Asks before a message flagged for personal data is sent again. Only the emphasised button says yes;
// "Annuler" and dismissing say no.
Popup {
    id: dialog
    required property QtObject model
    objectName: "kestrive-dialog"
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: parent ? Math.min(460, parent.width - 48) : 460
    padding: 24
    visible: model.kestriveOpen
    property bool answering: false
    onClosed: if (!answering && model.kestriveOpen) model.answerKestrive(false)

    function answer(send) {
        answering = true
        model.answerKestrive(send)
        answering = false
    }

    background: Rectangle { radius: 16; color: ShellColors.panel; border.color: ShellColors.line }
    contentItem: ColumnLayout {
        spacing: 16
        QvText {
            objectName: "kestrive-title"
            source: "Partager des informations personnelles ?"
            color: ShellColors.text
            font.pixelSize: 19
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            objectName: "kestrive-body"
            text: dialog.model.kestriveBody
            color: ShellColors.muted
            wrapMode: Text.Wrap
            lineHeight: 1.35
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                id: cancelButton
                objectName: "kestrive-cancel"
                text: QvTr.tr("Annuler")
                onClicked: dialog.answer(false)
                contentItem: Text { text: cancelButton.text; color: ShellColors.text; font.pixelSize: 14 }
                background: Rectangle { implicitHeight: 40; radius: 10; color: "transparent" }
            }
            Button {
                id: sendButton
                objectName: "kestrive-send"
                text: QvTr.tr("Envoyer quand même")
                onClicked: dialog.answer(true)
                contentItem: Text { text: sendButton.text; color: ShellColors.textOnAccent; font.pixelSize: 14; font.bold: true }
                background: Rectangle { implicitHeight: 40; radius: 10; color: ShellColors.accent }
            }
        }
    }
}
