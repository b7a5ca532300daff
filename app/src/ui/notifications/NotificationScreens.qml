import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// The dialogs of the notification centre over the home: the centre, the notified message and the event
// an entry pointed to. Each one follows the home's notification state.
Item {
    id: screens
    required property QtObject notifications
    anchors.fill: parent

    // Each dialog is read from its own document (screens/) at its first opening, by address: naming its type
    // here read both dialogs, and all they name, with the home.
    component ScreenPart: Loader {
        property Item holder: null
        property string document: ""
        Component.onCompleted: setSource("screens/" + document + ".qml", { screens: holder })
    }

    C.Popup {
        id: centrePopup
        objectName: "notification-centre-dialog"
        visible: screens.notifications.centreOpen
        anchors.centerIn: parent
        width: Math.min(760, screens.width - 32)
        height: screens.height * 0.85
        modal: true
        // It takes the keyboard when it opens, so that Escape closes it as in every other dialog.
        focus: true
        padding: 0
        closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
        onClosed: screens.notifications.closeCentre()
        background: Rectangle { color: QvTheme.palette.raised; radius: 14; border.color: QvTheme.palette.line }
        contentItem: ScreenPart {
            holder: screens
            document: "ScreensCentre"
            active: screens.notifications.panel !== null
        }
    }

    C.Popup {
        objectName: "notification-message-dialog"
        visible: screens.notifications.preview !== null
        anchors.centerIn: parent
        width: Math.min(740, screens.width - 32)
        height: Math.min(implicitHeight, screens.height - 32)
        modal: true
        focus: true
        padding: 0
        onClosed: screens.notifications.closePreview()
        background: Rectangle { color: QvTheme.palette.raised; radius: 14; border.color: QvTheme.palette.line }
        contentItem: ScreenPart {
            holder: screens
            document: "ScreensMessage"
            active: screens.notifications.preview !== null
        }
    }

    // The event of a reminder opens in the home's event dialog (the welcome page's).
    signal eventRequested(var eventId)
    Connections {
        target: screens.notifications
        function onEventChanged() {
            if (screens.notifications.eventId > 0)
                screens.eventRequested(screens.notifications.eventId)
        }
    }
}
