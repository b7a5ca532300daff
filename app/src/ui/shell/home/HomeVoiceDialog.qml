import QtQuick
import Quorvane.Calls

// The voice channel dialog, opened from a voice channel row or the room list.
VoiceChannelDialog {
    required property Item shell
    model: CallOverlays.voiceDialog
}
