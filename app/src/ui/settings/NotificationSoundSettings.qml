import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// Notifications and sounds: the system notifications switch and its test, the sounds switch and its test,
// then the application's per-slot sounds.
ColumnLayout {
    id: panel
    required property QtObject model
    property QtObject customSounds: null
    spacing: 10

    SettingsSwitchRow {
        objectName: "settings-notifications-switch"
        Layout.fillWidth: true
        icon: "icons/bell.svg"
        title: QvTr.tr("Notifications du système")
        line: QvTr.tr("Alertes pour les nouveaux messages lorsque Quorvane fonctionne.")
        checked: panel.model.notificationsEnabled
        onToggled: value => panel.model.setNotificationsEnabled(value)
    }
    PanelButton {
        objectName: "settings-notification-test"
        Layout.alignment: Qt.AlignRight
        text: QvTr.tr("Tester une notification")
        onClicked: panel.model.testNotification()
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        IconImage { source: "icons/speaker.svg"; sourceSize: Qt.size(20, 20); color: QvTheme.palette.muted }
        QvLabel { objectName: "settings-sound-state"; Layout.fillWidth: true; text: QvTr.tr(panel.model.soundState); font.bold: true }
        PanelButton { objectName: "settings-sound-test"; text: QvTr.tr("Tester"); onClicked: panel.model.testSound() }
        QvSwitch {
            id: soundSwitch
            objectName: "settings-sounds-switch"
            checked: panel.model.soundsEnabled
            Accessible.name: QvTr.tr(panel.model.soundState)
            onToggled: {
                const value = checked
                checked = Qt.binding(() => panel.model.soundsEnabled)
                panel.model.setSoundsEnabled(value)
            }
        }
    }
    Loader {
        Layout.fillWidth: true
        active: panel.customSounds !== null
        sourceComponent: CustomSoundSettingsPanel { model: panel.customSounds }
    }
}
