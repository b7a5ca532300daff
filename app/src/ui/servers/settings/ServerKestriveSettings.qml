import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// "Sécurité · Kestrive": the server's detector switch, which moves only once the server took the change.
ColumnLayout {
    id: root
    property QtObject model: null
    spacing: 12
    Text { text: QvTr.asWritten("Kestrive"); color: QvTheme.palette.text; font.pixelSize: 22; font.weight: Font.Black; font.family: QvTheme.data.fontFamily }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QvLabel { text: QvTr.tr("Protection automatique du serveur"); font.weight: Font.Bold }
            QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; text: QvTr.tr("Remplace les gros mots par des expressions bienveillantes et demande une confirmation avant l’envoi d’un numéro de téléphone, d’une adresse probable ou d’une adresse e-mail.") }
        }
        QvSwitch {
            objectName: "server-kestrive-switch"
            checked: root.model ? root.model.enabled : false
            enabled: root.model && !root.model.saving
            onToggled: {
                const wanted = checked
                // The switch shows the held value until the server accepted the change.
                checked = Qt.binding(function () { return root.model ? root.model.enabled : false })
                root.model.setEnabled(wanted)
            }
        }
    }
    QvLabel { Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true; font.pixelSize: 12; text: QvTr.tr("La détection peut se tromper : elle ne remplace pas les modérateurs et ne garantit pas qu’aucune information sensible ne sera partagée.") }
    C.ProgressBar { Layout.fillWidth: true; visible: root.model && root.model.saving; indeterminate: true }
    QvLabel { objectName: "server-kestrive-error"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: root.model && root.model.errorText !== ""; text: root.model ? root.model.errorText : ""; color: QvTheme.data.error }
}
