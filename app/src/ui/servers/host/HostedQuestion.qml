import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// The host's questions and notices by name: the report, leave and deletion questions, and the placeholder
// under which the dialogs of the other server screens open until they exist.
Loader {
    id: question
    required property Item host
    sourceComponent: question.host.dialogName === "_ReportServerDialog" ? reportDialog
                     : question.host.dialogName === "_DeleteServerCategoryConfirmation" ? categoryDeleteDialog
                     : question.host.dialogName === "_DeleteServerChannelConfirmation" ? channelDeleteDialog
                     : question.host.dialogName === "_LeaveServerConfirmation" ? leaveDialog : placeholderDialog

    Component {
        id: reportDialog
        QvDialog {
            objectName: "_ReportServerDialog"
            title: QvTr.tr("Signaler ce serveur")
            preferredWidth: 420
            // Laid out and closed by this host: Escape cancels as "Annuler" does.
            signal dismissed()
            onDismissed: question.host.closeDialog()
            ColumnLayout {
                width: parent.width
                QvLabel { text: QvTr.tr("Motif du signalement"); secondary: true }
                QvTextField { id: reason; objectName: "report-reason"; Layout.fillWidth: true; maxCodePoints: 80; focus: true }
                QvLabel { text: Qv.codePointCount(reason.text) + " / 80"; secondary: true; font.pixelSize: 11; Layout.alignment: Qt.AlignRight }
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: question.host.closeDialog() },
                QvButton {
                    objectName: "report-send"
                    text: QvTr.tr("Envoyer")
                    onClicked: {
                        const id = question.host.dialogArguments.serverId
                        const text = reason.text
                        question.host.closeDialog()
                        ServerScreens.options.sendReport(id, text)
                    }
                }
            ]
        }
    }
    Component {
        id: leaveDialog
        QvDialog {
            objectName: "_LeaveServerConfirmation"
            title: question.host.dialogArguments.title || ""
            preferredWidth: 420
            // Escape answers no, as "Annuler" does.
            signal dismissed()
            onDismissed: { ServerScreens.options.confirmLeave(question.host.dialogArguments.serverId, false); question.host.closeDialog() }
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Vous perdrez l’accès à ses salons et publications réservées.") }
            actions: [
                QvButton {
                    kind: "text"; text: QvTr.tr("Annuler")
                    onClicked: { ServerScreens.options.confirmLeave(question.host.dialogArguments.serverId, false); question.host.closeDialog() }
                },
                QvButton {
                    objectName: "leave-confirm"
                    text: QvTr.tr("Quitter le serveur")
                    onClicked: { const id = question.host.dialogArguments.serverId; question.host.closeDialog(); ServerScreens.options.confirmLeave(id, true) }
                }
            ]
        }
    }
    Component {
        id: categoryDeleteDialog
        QvDialog {
            objectName: "_DeleteServerCategoryConfirmation"
            title: QvTr.tr("Supprimer la catégorie ?")
            preferredWidth: 420
            signal dismissed()
            onDismissed: question.host.closeDialog()
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Les salons resteront dans le serveur, sans catégorie.") }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: question.host.closeDialog() },
                QvButton {
                    objectName: "category-delete-confirm"
                    text: QvTr.tr("Supprimer")
                    onClicked: { const id = question.host.dialogArguments.categoryId; question.host.closeDialog(); ServerScreens.panel.deleteCategory(id) }
                }
            ]
        }
    }
    Component {
        id: channelDeleteDialog
        QvDialog {
            objectName: "_DeleteServerChannelConfirmation"
            title: QvTr.tr("Supprimer le salon ?")
            preferredWidth: 420
            signal dismissed()
            onDismissed: question.host.closeDialog()
            QvLabel {
                width: parent.width
                wrapMode: Text.Wrap
                text: QvTr.tr("« {name} » et tous ses messages seront supprimés pour tous les membres. Cette action est définitive.", { name: question.host.dialogArguments.name || "" })
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: question.host.closeDialog() },
                QvButton {
                    objectName: "channel-delete-confirm"
                    text: QvTr.tr("Supprimer")
                    onClicked: { const id = question.host.dialogArguments.channelId; question.host.closeDialog(); ServerScreens.panel.deleteChannel(id) }
                }
            ]
        }
    }
    Component {
        id: placeholderDialog
        // The dialogs of the other server screens open here under their final names until they exist.
        QvDialog {
            objectName: question.host.dialogName
            title: question.host.dialogName === "_CommunityEventsPanel" ? QvTr.tr("Événements du serveur") : question.host.dialogName
            preferredWidth: 420
            signal dismissed()
            onDismissed: question.host.closeDialog()
            QvLabel {
                width: parent.width
                wrapMode: Text.Wrap
                secondary: true
                text: question.host.dialogName + (question.host.dialogArguments.serverId ? " · " + question.host.dialogArguments.serverId : "")
                      + (question.host.dialogArguments.channelType ? " · " + question.host.dialogArguments.channelType : "")
            }
            actions: [ QvButton { kind: "text"; text: QvTr.tr("Fermer"); onClicked: question.host.closeDialog() } ]
        }
    }
}
