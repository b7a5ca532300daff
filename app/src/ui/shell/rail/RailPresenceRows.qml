import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Shell

// The rows of the rail's presence menu, one per status the member may choose.
Column {
    id: rows
    required property Item rail
    required property QtObject menu
    Repeater {
        model: rows.rail.home.presenceChoices
        delegate: C.ItemDelegate {
            required property string modelData
            objectName: "presence-" + modelData
            width: 200
            height: 48
            background: Rectangle { color: parent.hovered ? QvTheme.data.highlight : "transparent"; radius: 8 }
            contentItem: PresenceMenuItem { status: modelData }
            onClicked: { rows.menu.close(); rows.rail.home.setPresence(modelData) }
        }
    }
}
