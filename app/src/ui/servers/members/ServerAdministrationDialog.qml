import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// "Invitations et modération": the shortcuts, the invitations, the banned members, the server's log and
// the ownership transfer, each under its permission.
QvDialog {
    id: dialog
    property var model: null
    property real screenHeight: 800
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.busy
    objectName: "_ServerAdministrationDialog"
    title: dialog.model.accountChanged ? "" : QvTr.tr("Invitations et modération")
    preferredWidth: 608

    QvLabel {
        visible: dialog.model.accountChanged
        width: parent.width
        wrapMode: Text.Wrap
        text: dialog.model.accountChangedText
    }
    Item {
        visible: !dialog.model.accountChanged
        width: 560
        height: dialog.model.state === "loaded" ? Math.min(column.implicitHeight, Math.max(200, dialog.screenHeight - 220)) : 80
        QvLabel {
            anchors.centerIn: parent
            width: parent.width
            visible: dialog.model.state === "failed"
            wrapMode: Text.Wrap
            text: QvTr.tr("Impossible de charger les données. Fermez cette fenêtre et réessayez.")
        }
        C.BusyIndicator { anchors.centerIn: parent; visible: dialog.model.state === "loading"; running: visible }
        Flickable {
            anchors.fill: parent
            visible: dialog.model.state === "loaded"
            contentHeight: column.implicitHeight
            clip: true
            ColumnLayout {
                id: column
                width: parent.width
                spacing: 6
                QvButton {
                    objectName: "admin-record"
                    visible: dialog.model.showRecordShortcut
                    kind: "outlined"
                    text: QvTr.tr("Consulter les casiers de ce serveur")
                    enabled: !dialog.model.busy
                    onClicked: dialog.model.openRecord()
                }
                QvButton {
                    objectName: "admin-warning"
                    visible: dialog.model.showWarningShortcut
                    kind: "outlined"
                    text: QvTr.tr("Choisir un membre pour un avertissement")
                    enabled: !dialog.model.busy
                    onClicked: dialog.model.openWarning()
                }
                QvLabel { visible: dialog.model.hasInvites; text: QvTr.tr("Invitations"); font.bold: true; Layout.topMargin: 8 }
                QvButton {
                    objectName: "admin-invite-create"
                    visible: dialog.model.hasInvites && dialog.model.canCreateInvite
                    kind: "text"
                    text: QvTr.tr("Créer une invitation")
                    enabled: !dialog.model.busy
                    onClicked: dialog.model.createInvite()
                }
                QvLayoutRepeater {
                    model: dialog.model.hasInvites ? dialog.model.invites : null
                    delegate: RowLayout {
                        required property var inviteId
                        required property string code
                        required property string subtitle
                        required property bool revocable
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            QvLabel { text: dialog.model.invitesMasked ? QvTr.tr("Masqué — mode streamer") : code; font.family: "monospace" }
                            QvLabel { text: subtitle; secondary: true; font.pixelSize: 12; Layout.fillWidth: true }
                        }
                        Item {
                            implicitWidth: Math.max(48, copy.implicitWidth); implicitHeight: 48
                            QvButton {
                                id: copy
                                anchors.centerIn: parent
                                visible: !dialog.model.invitesMasked
                                kind: "text"
                                text: QvTr.tr("Copier")
                                QvToolTip { text: QvTr.tr("Copier le lien") }
                                onClicked: dialog.model.copyInvite(inviteId)
                            }
                        }
                        QvButton {
                            visible: revocable
                            kind: "text"
                            text: QvTr.tr("Révoquer")
                            QvToolTip { text: QvTr.tr("Révoquer") }
                            enabled: !dialog.model.busy
                            onClicked: dialog.model.revokeInvite(inviteId)
                        }
                    }
                }
                QvLabel { visible: dialog.model.hasBans; text: QvTr.tr("Membres bannis"); font.bold: true; Layout.topMargin: 14 }
                QvLabel {
                    visible: dialog.model.hasBans && dialog.model.bans.count === 0
                    text: QvTr.tr("Aucun bannissement dans ce serveur.")
                    secondary: true
                }
                QvLayoutRepeater {
                    model: dialog.model.hasBans ? dialog.model.bans : null
                    delegate: RowLayout {
                        required property var userId
                        required property string title
                        required property string subtitle
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            QvLabel { text: title }
                            QvLabel { text: subtitle; secondary: true; font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        }
                        QvButton { kind: "text"; text: QvTr.tr("Débannir"); enabled: !dialog.model.busy; onClicked: dialog.model.unban(userId) }
                    }
                }
                QvLabel { visible: dialog.model.hasLog; text: QvTr.tr("Logs du serveur"); font.bold: true; Layout.topMargin: 14 }
                QvLabel {
                    visible: dialog.model.hasLog && dialog.model.log.count === 0
                    text: QvTr.tr("Aucune action enregistrée pour le moment.")
                    secondary: true
                }
                QvLayoutRepeater {
                    model: dialog.model.hasLog ? dialog.model.log : null
                    delegate: ColumnLayout {
                        required property string title
                        required property string subtitle
                        Layout.fillWidth: true
                        spacing: 0
                        QvLabel { text: title; font.pixelSize: 13 }
                        QvLabel { text: subtitle; secondary: true; font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }
                }
                QvButton {
                    objectName: "admin-log-older"
                    visible: dialog.model.hasLog && dialog.model.auditHasMore
                    kind: "outlined"
                    text: QvTr.tr("Charger les actions précédentes")
                    enabled: !dialog.model.busy
                    onClicked: dialog.model.loadOlderAudit()
                }
                QvButton {
                    objectName: "admin-transfer"
                    visible: dialog.model.canTransfer
                    kind: "text"
                    text: QvTr.tr("Transférer la propriété du serveur")
                    enabled: !dialog.model.busy
                    onClicked: dialog.model.transfer()
                }
            }
        }
    }
    ServerModerationQuestion { parent: dialog; model: dialog.model }
    actions: [
        QvButton {
            visible: !dialog.model.accountChanged
            kind: "text"
            text: QvTr.tr("Fermer")
            enabled: !dialog.model.busy
            onClicked: dialog.dismissed()
        }
    ]
}
