import QtQuick
import Quorvane.Calls

// The soundboard, opened from the room area and the settings page.
SoundboardDialog {
    required property Item shell
    model: SoundScreens.soundboard
    onCloseRequested: SoundScreens.closeSoundboard()
}
