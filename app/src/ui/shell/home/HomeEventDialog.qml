import QtQuick
import Quorvane.Shell

// The community event dialog of the welcome page and of reminders, made at its first opening.
Item {
    id: part
    required property Item shell
    function openFor(id) { dialog.openFor(id) }
    WelcomeEventDialog {
        id: dialog
        context: part.shell
        onDismissed: part.shell.home.notifications.closeEvent()
    }
}
