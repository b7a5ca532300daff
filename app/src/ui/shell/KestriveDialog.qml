import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// Asks before a message flagged for personal data is sent again. Only the emphasised button says yes;
// "Annuler" and dismissing say no. Opened on the main navigator by the root view.
QvDialog {
    id: dialog
    required property string body
    objectName: "kestrive-dialog"
    title: QvTr.tr("Partager des informations personnelles ?")
    preferredWidth: 460
    QvLabel {
        objectName: "kestrive-body"
        width: parent.width
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        secondary: true
        lineHeight: 1.35
        text: dialog.body
    }
    actions: [
        QvButton {
            objectName: "kestrive-cancel"
            kind: "text"
            text: QvTr.tr("Annuler")
            onClicked: dialog.close(false)
        },
        QvButton {
            objectName: "kestrive-send"
            text: QvTr.tr("Envoyer quand même")
            onClicked: dialog.close(true)
        }
    ]
}
