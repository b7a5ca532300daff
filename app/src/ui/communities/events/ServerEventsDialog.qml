import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The events of one server, from its options menu: the panel filtered to that server.
QvDialog {
    id: dialog
    property var session: null
    property real serverId: 0
    objectName: "_CommunityEventsPanel"
    title: QvTr.tr("Événements du serveur")
    preferredWidth: 520

    Flickable {
        width: parent.width
        implicitHeight: Math.min(panel.implicitHeight, 520)
        height: implicitHeight
        contentHeight: panel.implicitHeight
        clip: true
        CommunityEventsPanel {
            id: panel
            width: parent.width
            session: dialog.session
            serverIds: [dialog.serverId]
        }
    }
    actions: [ QvButton { kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close(undefined) } ]
}
