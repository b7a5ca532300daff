import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// The owner's invitations: create one (7 days, read only), copy it, revoke the active ones.
QvDialog {
    id: dialog
    property QtObject dialogState
    property QtObject panel
    readonly property QtObject invites: dialogState
    objectName: "study-invite"
    title: QvTr.tr("Inviter dans la classe")
    preferredWidth: 540
    closable: !invites.busy

    C.ScrollView {
        width: parent.width
        height: Math.min(inviteColumn.implicitHeight, 440)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: inviteColumn
            width: parent.width
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: QvTr.tr("Les invités auront uniquement la lecture. Les nouveaux liens expirent dans 7 jours. Seul un clic sur « Créer une invitation » génère un lien.")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "study-invite-error"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.invites.error
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            QvButton {
                objectName: "study-invite-create"
                text: QvTr.tr("Créer une invitation")
                enabled: !dialog.invites.busy
                onClicked: dialog.invites.create()
            }
            ColumnLayout {
                visible: dialog.invites.code !== ""
                Layout.fillWidth: true
                spacing: 6
                TextEdit {
                    objectName: "study-invite-link"
                    visible: dialog.invites.link !== ""
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    text: dialog.invites.link
                    textFormat: TextEdit.PlainText
                    color: QvTheme.palette.accent
                    font.pixelSize: 13
                    wrapMode: TextEdit.WrapAnywhere
                }
                TextEdit {
                    objectName: "study-invite-code"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    text: dialog.invites.code
                    textFormat: TextEdit.PlainText
                    color: QvTheme.palette.muted
                    font.pixelSize: 12
                    wrapMode: TextEdit.WrapAnywhere
                }
                QvButton {
                    objectName: "study-invite-copy"
                    kind: "outlined"
                    text: QvTr.tr("Copier l’invitation")
                    enabled: !dialog.invites.busy
                    onClicked: dialog.invites.copy()
                }
            }
            Text {
                text: QvTr.tr("Invitations existantes")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 15
                font.bold: true
            }
            Text {
                visible: dialog.invites.invites.length === 0
                text: QvTr.tr("Aucune invitation active.")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
            }
            QvLayoutRepeater {
                model: dialog.invites.invites
                delegate: RowLayout {
                    required property var modelData
                    objectName: "study-invite-" + modelData.id
                    Layout.fillWidth: true
                    Layout.preferredWidth: inviteColumn.width
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            text: QvTr.tr("Invitation ") + modelData.id + " · " + modelData.uses + QvTr.tr(" utilisation(s)")
                            textFormat: Text.PlainText
                            color: QvTheme.palette.text
                            font.pixelSize: 13
                        }
                        Text {
                            text: QvTr.tr("Expire le ") + modelData.expires
                            textFormat: Text.PlainText
                            color: QvTheme.palette.muted
                            font.pixelSize: 12
                        }
                    }
                    QvButton {
                        kind: "outlined"
                        text: QvTr.tr("Révoquer")
                        enabled: !dialog.invites.busy
                        onClicked: dialog.invites.revoke(modelData.id)
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "study-invite-close"; kind: "text"; text: QvTr.tr("Fermer"); enabled: !dialog.invites.busy; onClicked: dialog.close() }
    ]
}
