import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// A last question before a destructive step: closes with true on the confirming button; "Annuler", Escape or
// a click outside answer no (no value).
QvDialog {
    id: question
    property string text: ""
    property string confirmText: ""
    objectName: "account-confirm-dialog"
    preferredWidth: 440
    Text {
        objectName: "account-confirm-text"
        width: parent.width
        text: question.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: QvTheme.palette.text
        font.pixelSize: 14
        font.family: QvTheme.data.fontFamily
    }
    actions: [
        QvButton { objectName: "account-confirm-cancel"; kind: "text"; text: QvTr.asWritten("Annuler"); onClicked: question.close() },
        QvButton {
            objectName: "account-confirm-yes"
            text: question.confirmText
            kind: "outlined"
            foreground: QvTheme.data.error
            onClicked: question.close(true)
        }
    ]
}
