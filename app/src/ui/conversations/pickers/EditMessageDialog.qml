import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// Changes the text of the member's own message; a refusal keeps the dialog open with what was typed.
PickerDialog {
    id: dialog
    property QtObject controller: null
    property var messageId: 0
    property string body: ""
    signal notice(string text)
    objectName: "edit-message"
    title: QvTr.tr("Modifier le message")
    preferredWidth: 480
    dismissible: !edit.saving
    readonly property var colors: QvTheme.palette
    // The text inside a scroll area is not reached by the popup's own focus: it is given the keyboard, the caret
    // after the text.
    onOpened: {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    EditMessageState {
        id: edit
        controller: dialog.controller
        onSaved: dialog.close()
        onNotice: (text) => dialog.notice(text)
    }

    C.ScrollView {
        width: 432
        // Two to eight lines, scrolling beyond.
        height: Math.max(2, Math.min(8, field.lineCount)) * 20 + 24
        C.TextArea {
            textFormat: TextEdit.PlainText
            id: field
            objectName: "edit-message-field"
            text: dialog.body
            focus: true
            wrapMode: TextEdit.Wrap
            color: dialog.colors.text
            font.pixelSize: 14
            background: Rectangle { radius: 10; color: dialog.colors.background; border.color: field.activeFocus ? dialog.colors.accent : dialog.colors.line }
        }
    }
    actions: [
        QvButton { objectName: "edit-message-cancel"; kind: "text"; text: QvTr.tr("Annuler"); enabled: !edit.saving; onClicked: dialog.close() },
        QvButton { objectName: "edit-message-save"; text: QvTr.tr("Enregistrer"); enabled: !edit.saving; onClicked: edit.save(dialog.messageId, field.text) }
    ]
}
