import QtQuick
import Quorvane.Notifications

NotificationCenterDialog {
    required property Item screens
    panel: screens.notifications.panel
    onCloseRequested: screens.notifications.closeCentre()
}
