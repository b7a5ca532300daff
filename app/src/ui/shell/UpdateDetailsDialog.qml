import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Settings

// "À propos et mises à jour": the update panel, scrollable, 520 px wide, with "Fermer".
QvDialog {
    id: dialog
    required property QtObject notice
    objectName: "update-details-dialog"
    title: QvTr.tr("À propos et mises à jour")
    preferredWidth: 520 + 48
    Flickable {
        width: parent.width
        height: Math.min(contentHeight, 460)
        implicitHeight: height
        contentHeight: panel.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        UpdateSettingsPanel {
            id: panel
            width: parent.width
            model: dialog.notice.panel
        }
    }
    actions: [
        QvButton {
            objectName: "update-details-close"
            kind: "text"
            text: QvTr.tr("Fermer")
            onClicked: dialog.close(undefined)
        }
    ]
}
