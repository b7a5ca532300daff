import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// How long messages are kept and what they may hold: four fixed sections.
PickerDialog {
    id: dialog
    objectName: "message-management-info"
    title: QvTr.tr("Gestion des messages")
    preferredWidth: 508
    readonly property var colors: QvTheme.palette
    readonly property var sections: [
        [QvTr.key("Messages des discussions"), QvTr.key("Ils sont conservés jusqu’à 48 jours, sauf suppression plus tôt par leur auteur ou un administrateur. Les messages modifiés restent signalés « modifié ».")],
        [QvTr.key("Pièces jointes"), QvTr.key("Jusqu’à 4 images et 5 documents par message. Images : JPEG, PNG, GIF, WebP (8 Mo max). Documents et notes vocales : PDF, TXT, RTF, Office, CSV, ZIP, AAC, M4A, MP3, OGG, OPUS, WAV et WebM (15 Mo max par fichier).")],
        [QvTr.key("Chat des salons vocaux"), QvTr.key("Les messages de chat vocal sont temporaires et supprimés automatiquement après 5 heures.")],
        [QvTr.key("Limites"), QvTr.key("Un message peut contenir jusqu’à 2 000 caractères. Les messages peuvent être copiés, enregistrés, épinglés ou signalés selon les droits du salon.")]
    ]

    C.ScrollView {
        width: 460
        height: Math.min(contentHeight, 420)
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 14
            QvLayoutRepeater {
                model: dialog.sections
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 5
                    QvText { source: parent.modelData[0]; color: dialog.colors.text; font.weight: 800; Layout.fillWidth: true; wrapMode: Text.Wrap }
                    QvText { source: parent.modelData[1]; color: dialog.colors.muted; lineHeight: 1.4; Layout.fillWidth: true; wrapMode: Text.Wrap }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "management-info-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]
}
