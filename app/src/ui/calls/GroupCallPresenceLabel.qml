import QtQuick
import Quorvane.Foundation
import Quorvane.Calls

// The one-line label under a conversation's name while a group call goes on in it.
Row {
    id: label
    property var presence: ({})
    objectName: "group-call-presence-label"
    spacing: 4
    CallIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "call"; size: 12; color: QvTheme.data.primary }
    Text {
        textFormat: Text.PlainText
        width: Math.max(0, label.width - 16)
        text: CallOverlays.presenceLabel(label.presence)
        color: QvTheme.data.primary
        font.pixelSize: 11
        elide: Text.ElideRight
    }
}
