import QtQuick
import Quorvane.L10n
import Quorvane.Foundation
import Quorvane.Servers

// "Rôles et permissions" in a dialog of its own (from the server's menu and card): the role workspace in a
// frame with a close button, which waits while a change is being sent.
QvDialog {
    id: dialog
    property var model: null
    signal dismissed()
    objectName: "_ServerRolesDialog"
    title: QvTr.tr("Rôles et permissions")
    closable: !dialog.model.busy

    ServerRoleWorkspace {
        width: parent.width
        height: 520
        model: dialog.model
    }
    actions: [
        QvButton {
            objectName: "roles-close"
            kind: "text"
            text: QvTr.tr("Fermer")
            enabled: !dialog.model.busy
            QvToolTip { text: QvTr.tr("Fermer les rôles") }
            onClicked: dialog.dismissed()
        }
    ]
}
