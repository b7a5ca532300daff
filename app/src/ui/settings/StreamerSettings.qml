import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The five streamer-mode switches, each on one flag of the service, and the note on what the mode protects.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 12

    QvLayoutRepeater {
        model: panel.model.rows
        delegate: SettingsSwitchRow {
            required property var modelData
            Layout.fillWidth: true
            objectName: modelData.key
            title: QvTr.tr(modelData.title)
            line: QvTr.tr(modelData.line)
            checked: modelData.checked
            onToggled: value => panel.model.setFlag(modelData.key, value)
        }
    }
    QvLabel {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("Le mode masque l’affichage : il ne modifie pas vos données ni votre profil public. Les autres applications, les notifications Push gérées directement par le système et le contenu de votre partage d’écran ne sont pas protégés.")
    }
}
