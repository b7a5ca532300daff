import QtQuick
import QtQuick.Templates as T
import Quorvane.Calls

// The voice moderation sheet of a call member, from its request to its closing.
Item {
    id: part
    required property Item shell
    readonly property alias sheet: sheet
    VoiceModerationSheet {
        id: sheet
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, part.shell.width - 32)
        onChosen: (userId, row) => CallOverlays.moderate(userId, row)
        onClosed: part.shell.closeModeration()
    }
}
