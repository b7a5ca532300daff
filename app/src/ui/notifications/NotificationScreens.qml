import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// The dialogs of the notification centre over the home: the centre, the notified message and the event
// an entry pointed to. Each one follows the home's notification state.
Item {
    id: screens
    required property QtObject notifications
    anchors.fill: parent

    C.Popup {
        id: centrePopup
        objectName: "notification-centre-dialog"
        visible: screens.notifications.centreOpen
        anchors.centerIn: parent
        width: Math.min(760, screens.width - 32)
        height: screens.height * 0.85
        modal: true
        padding: 0
        closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
        onClosed: screens.notifications.closeCentre()
        background: Rectangle { color: QvTheme.palette.raised; radius: 14; border.color: QvTheme.palette.line }
        contentItem: Loader {
            active: screens.notifications.panel !== null
            sourceComponent: NotificationCenterDialog {
                panel: screens.notifications.panel
                onCloseRequested: screens.notifications.closeCentre()
            }
        }
    }

    C.Popup {
        objectName: "notification-message-dialog"
        visible: screens.notifications.preview !== null
        anchors.centerIn: parent
        width: Math.min(740, screens.width - 32)
        height: Math.min(implicitHeight, screens.height - 32)
        modal: true
        padding: 0
        onClosed: screens.notifications.closePreview()
        background: Rectangle { color: QvTheme.palette.raised; radius: 14; border.color: QvTheme.palette.line }
        contentItem: Loader {
            active: screens.notifications.preview !== null
            sourceComponent: NotificationMessageDialog {
                preview: screens.notifications.preview
                onCloseRequested: screens.notifications.closePreview()
            }
        }
    }

    // The event of a reminder, until the welcome page shows events.
    C.Popup {
        objectName: "notification-event-dialog"
        visible: screens.notifications.eventTitle !== ""
        anchors.centerIn: parent
        width: Math.min(420, screens.width - 32)
        modal: true
        padding: 0
        onClosed: screens.notifications.closeEvent()
        background: null
        contentItem: Loader {
            active: screens.notifications.eventTitle !== ""
            sourceComponent: QvDialog {
                title: screens.notifications.eventTitle
                preferredWidth: 420
                actions: QvButton {
                    objectName: "notification-event-close"
                    kind: "text"
                    text: "Fermer"
                    onClicked: screens.notifications.closeEvent()
                }
            }
        }
    }
}
