import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Shell
import Quorvane.Servers
import Quorvane.Communities

// One community event over the home (from the welcome page or a reminder), opened on the window's navigator
// so that the card's menus, notices and editor open over it as they do on the community page (from a popup of
// its own they had no navigator and opened nothing). Its content follows the controller: it empties when the
// member, the session, the event or its server goes away.
QtObject {
    id: opener
    // An item inside the window's navigator.
    property Item context: null
    property QvRoute route: null
    signal dismissed()
    readonly property WelcomeState welcome: WelcomeState {}

    function openFor(id) {
        if (route)
            route.dismiss()
        const made = welcome.eventOf(id).id === undefined ? null
                   : Qv.showDialog(opener.context, content, { properties: { eventId: id, accountKey: welcome.accountKey() } })
        if (!made) {
            dismissed()
            return
        }
        route = made
        // One replaced by the next one ends without a word: the next one is what is shown.
        made.then(() => {
            if (opener.route !== made)
                return
            opener.route = null
            opener.dismissed()
        })
    }

    readonly property Component content: Component {
        QvDialog {
            id: dialog
            property var eventId: 0
            property string accountKey: ""
            objectName: "welcome-event-dialog"
            preferredWidth: Math.min(680, (opener.context ? opener.context.width : 680) - 32)

            WelcomeState { id: welcome }
            // Read again at every change of the controller.
            readonly property var event: {
                welcome.unreadLine
                welcome.events
                return welcome.accountKey() === dialog.accountKey ? welcome.eventOf(dialog.eventId) : ({})
            }
            ColumnLayout {
                width: parent.width
                spacing: 8
                QvIconButton {
                    objectName: "welcome-event-close"
                    Layout.alignment: Qt.AlignRight
                    icon.source: "qrc:/quorvane/shell/icons/close.svg"
                    toolTip: QvTr.tr("Fermer")
                    Accessible.name: toolTip
                    onClicked: dialog.close(undefined)
                }
                StreamerSensitive {
                    objectName: "_CommunityEventCard"
                    visible: dialog.event.id !== undefined
                    Layout.fillWidth: true
                    implicitHeight: card.implicitHeight
                    kind: QvStreamerMode.Private
                    message: QvTr.tr("Événement masqué — mode streamer")
                    // The community event card, with its actions, follows the controller's list.
                    CommunityEventCard {
                        id: card
                        width: parent.width
                        session: ServerScreens.controller
                        event: dialog.event
                    }
                }
            }
        }
    }
}
