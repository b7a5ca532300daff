import QtQuick
import Quorvane.Foundation

// The community events of the page's section "Événements communautaires"; its content comes with the events
// screens. It is given the signed-in state and the member's server ids.
Item {
    id: panel
    property QtObject session: null
    property var serverIds: []
    objectName: "community-events-panel"
    implicitHeight: 0
}
