import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Rooms

// Section 1 without an open conversation: the private conversations.
StreamerSensitive {
    id: part
    required property Item shell
    kind: QvStreamerMode.Private
    message: QvTr.tr("Conversations privées masquées — mode streamer")
    DirectMessagesPage {
        anchors.fill: parent
        onConversationOpened: part.shell.home.openConversation()
        onRoomOptionsRequested: (type, id) => part.shell.openRoomOptions(type, id)
    }
}
