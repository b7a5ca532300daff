import QtQuick
import Quorvane.Calls
import Quorvane.Settings

// The sound settings sheet over the home's page.
SoundSettingsSheet {
    required property Item shell
    model: SoundScreens.soundSettings
    onCloseRequested: SoundScreens.closeSoundSettings()
}
