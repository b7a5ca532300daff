import QtQuick
import Quorvane.Foundation
import Quorvane.Shell
import Quorvane.Settings
import Quorvane.Conversations
import Quorvane.Profile

// Section 5: the settings page; the home hands it the pieces of its own area.
SettingsPage {
    id: part
    required property Item shell
    whatsNew: WhatsNewScope.scope
    messageInfoDialog: Component { MessageManagementInfoDialog {} }
    languagePicker: Component {
        ShellLanguagePicker {
            objectName: "home-language"
            width: 340
            onSaveFailed: (text) => Qv.showNotice(part.shell, text)
        }
    }
    presenceSelector: Component {
        PresenceSelect {
            presence: part.shell.home.presenceStatus
            onChosen: value => part.shell.home.setPresence(value)
        }
    }
    avatar: Component {
        Avatar {
            userName: part.shell.home.userName
            profileColor: part.shell.home.profileColor
            source: part.shell.home.avatarSource
            size: 64
        }
    }
}
