import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The community events: the create button when the member may create one, then one card per event (of the
// servers in `serverIds`, all of them when empty), or the empty text. Rebuilt at every change of the session.
ColumnLayout {
    id: panel
    property var session: null
    property var serverIds: []
    objectName: "community-events-panel"
    spacing: 12

    CommunityEventsPanelState {
        id: state
        session: panel.session
        serverIds: panel.serverIds || []
    }

    QvButton {
        objectName: "community-events-create"
        visible: state.canCreate
        kind: "outlined"
        icon.source: "qrc:/quorvane/communities/listings/icons/plus.svg"
        text: QvTr.tr("Créer un événement")
        onClicked: CommunityEvents.showEditor(panel, panel.session, ({}), state.initialServerId)
    }
    QvLayoutRepeater {
        model: state.events
        delegate: CommunityEventCard {
            required property var modelData
            Layout.fillWidth: true
            session: panel.session
            event: modelData
        }
    }
    QvLabel {
        objectName: "community-events-empty"
        visible: state.events.length === 0
        text: QvTr.tr("Aucun événement à venir pour le moment.")
        color: QvTheme.palette.muted
    }
}
