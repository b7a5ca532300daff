import QtQuick
import Quorvane.Notifications

NotificationMessageDialog {
    required property Item screens
    preview: screens.notifications.preview
    onCloseRequested: screens.notifications.closePreview()
}
