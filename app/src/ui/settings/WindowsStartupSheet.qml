import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The start-up panel as a dialog of its own (until the settings page hosts it). Escape and its close button
// dismiss it like every other dialog: its route when opened through Qv.showDialog, else closeRequested.
QvDialog {
    id: sheet
    signal closeRequested()
    objectName: "windows-startup-sheet"
    title: QvTr.tr(WindowsStartupTexts.title)
    preferredWidth: 460

    WindowsStartupSetting { width: parent.width }

    actions: QvButton {
        objectName: "startup-close"
        text: QvTr.tr("Fermer")
        onClicked: sheet.dismiss()
    }
}
