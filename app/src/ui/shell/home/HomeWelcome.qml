import QtQuick
import Quorvane.Shell

// The welcome page (the last section).
WelcomePage {
    id: part
    required property Item shell
    home: shell.home
    headerActions: !shell.narrow
    onNotificationsRequested: part.shell.home.notifications.openCentre()
    onEventRequested: id => part.shell.openEvent(id)
}
