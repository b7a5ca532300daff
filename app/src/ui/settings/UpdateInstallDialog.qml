import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// Asks before the installation: only "Installer et redémarrer" answers yes; "Plus tard" and dismissing
// answer no.
QvDialog {
    id: dialog
    required property QtObject model
    objectName: "update-install-dialog"
    title: model.confirmTitle
    preferredWidth: 460

    QvLabel {
        objectName: "update-install-text"
        width: parent.width
        text: dialog.model.confirmText
        secondary: true
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        lineHeight: 1.35
    }
    actions: [
        QvButton {
            objectName: "update-install-later"
            kind: "text"
            text: dialog.model.laterLabel
            onClicked: dialog.close(false)
        },
        QvButton {
            objectName: "update-install-confirm"
            kind: "filled"
            text: dialog.model.installLabel
            onClicked: dialog.close(true)
        }
    ]
}
