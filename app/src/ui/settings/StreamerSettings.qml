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
        // Kept across a change: a switch moved changes that row's flagOn only.
        delegate: SettingsSwitchRow {
            id: flagRow
            required property string flag
            required property string flagTitle
            required property string flagLine
            required property bool flagOn
            Layout.fillWidth: true
            objectName: flag
            title: QvTr.tr(flagTitle)
            line: QvTr.tr(flagLine)
            checked: flagOn
            onToggled: value => panel.model.setFlag(flagRow.flag, value)
        }
    }
    QvLabel {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("Le mode masque l’affichage : il ne modifie pas vos données ni votre profil public. Les autres applications, les notifications Push gérées directement par le système et le contenu de votre partage d’écran ne sont pas protégés.")
    }
}
