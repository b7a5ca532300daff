import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The profile page's panel of the registration codes: site administrators only, masked like every
// invitation while streamer mode hides them.
Item {
    id: panel
    objectName: "registration-codes-panel"
    implicitWidth: 340
    implicitHeight: codes.available ? column.implicitHeight : 0
    visible: codes.available
    RegistrationCodesState { id: codes }
    StreamerSensitive {
        id: column
        width: parent.width
        kind: QvStreamerMode.Invites
        ColumnLayout {
            width: panel.width
            spacing: 8
            QvLabel { text: QvTr.tr("Codes d’invitation"); font.bold: true }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr("Gérez les codes requis pour créer un compte Quorvane.") }
            QvButton {
                objectName: "registration-codes-open"
                kind: "outlined"
                text: QvTr.tr("Gérer les codes")
                onClicked: Qv.showDialog(panel, dialog, {})
            }
        }
    }
    Component { id: dialog; RegistrationInviteCodesDialog {} }
}
