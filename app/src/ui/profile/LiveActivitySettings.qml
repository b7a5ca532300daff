import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// Below the connections of the "Connexions" panel: the member shows their live stream on their profile,
// for a platform the server can check.
ColumnLayout {
    id: panel
    property QtObject controller: ProfileEditing.controller
    objectName: "live-activity-settings"
    spacing: 10

    LiveActivitySettingsState {
        id: live
        controller: panel.controller
        onNotice: (text, ms) => {
            const navigator = Qv.navigatorOf(panel)
            if (navigator)
                navigator.showNotice(QvTr.tr(text), ms)
        }
    }

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: QvTheme.palette.faint
        font.pixelSize: 12
        font.family: QvTheme.data.fontFamily
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: QvTheme.palette.line }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Line { text: QvTr.tr("Afficher mon direct Twitch ou Kick"); color: QvTheme.palette.text; font.pixelSize: 14; font.bold: true }
            Line { text: QvTr.tr("Sur mon profil, avec le lien vers la chaîne."); color: QvTheme.palette.muted }
        }
        QvSwitch {
            objectName: "live-activity-switch"
            checked: live.on
            enabled: live.switchEnabled
            Accessible.name: QvTr.tr("Afficher mon direct Twitch ou Kick")
            onToggled: {
                const value = checked
                checked = Qt.binding(() => live.on)
                live.save(value)
            }
        }
    }
    Line {
        objectName: "live-activity-status"
        text: live.status === "Détection disponible : "
              ? QvTr.tr("Détection disponible : ") + live.availableLabels + QvTr.tr(". Un direct terminé disparaît sous environ 30 secondes.")
              : QvTr.tr(live.status)
    }
    Line { text: QvTr.tr("Le direct est confirmé par la plateforme. Les connexions ajoutées manuellement ne prouvent pas la propriété du compte.") }
    QvButton {
        objectName: "live-activity-check"
        Layout.alignment: Qt.AlignLeft
        kind: "text"
        icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/refresh.svg"
        text: live.saving ? QvTr.tr("Enregistrement…") : QvTr.tr("Vérifier la disponibilité")
        enabled: !live.loading && !live.saving
        onClicked: live.load()
    }
}
