import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane.Foundation
import Quorvane.Shell
import Quorvane.Communities

// One community event over the home (from the welcome page or a reminder). Its content follows the
// controller: it empties when the member, the session, the event or its server goes away.
C.Popup {
    id: popup
    property var eventId: 0
    property string accountKey: ""
    signal dismissed()

    objectName: "welcome-event-dialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(680, (parent ? parent.width : 680) - 32)
    modal: true
    padding: 0
    background: Rectangle { radius: 14; color: ShellColors.raised; border.color: ShellColors.line }
    onClosed: popup.dismissed()

    WelcomeState { id: welcome }
    // Read again at every change of the controller.
    readonly property var event: {
        welcome.unreadLine
        welcome.events
        return welcome.accountKey() === popup.accountKey ? welcome.eventOf(popup.eventId) : ({})
    }

    function openFor(id) {
        eventId = id
        accountKey = welcome.accountKey()
        if (welcome.eventOf(id).id !== undefined)
            open()
        else
            dismissed()
    }

    contentItem: ColumnLayout {
        spacing: 8
        C.ToolButton {
            objectName: "welcome-event-close"
            Layout.alignment: Qt.AlignRight
            Layout.margins: 8
            text: "\u2715"
            QvToolTip { text: QvTr.tr("Fermer") }
            onClicked: popup.close()
        }
        StreamerSensitive {
            objectName: "_CommunityEventCard"
            visible: popup.event.id !== undefined
            Layout.fillWidth: true
            Layout.margins: 16
            implicitHeight: card.implicitHeight
            kind: QvStreamerMode.Private
            message: QvTr.tr("Événement masqué — mode streamer")
            // The community event card, with its actions, follows the controller's list.
            CommunityEventCard {
                id: card
                width: parent.width
                event: popup.event
            }
        }
    }
}
