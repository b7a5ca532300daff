import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// The infraction record of a server: a member's entries with the warning field, or every member's;
// older entries load under the shown ones.
QvDialog {
    id: dialog
    property var model: null
    property real screenHeight: 800
    signal dismissed()
    // Escape dismisses as "Annuler" does, and not while that button is disabled.
    closable: !dialog.model.acting
    objectName: "_ServerInfractionsDialog"
    title: dialog.model.accountChanged ? "" : dialog.model.title
    preferredWidth: 648

    QvLabel {
        visible: dialog.model.accountChanged
        width: parent.width
        wrapMode: Text.Wrap
        text: dialog.model.accountChangedText
    }
    ColumnLayout {
        visible: !dialog.model.accountChanged
        width: 600
        height: Math.max(180, Math.min(600, dialog.screenHeight - 200))
        spacing: 0
        QvLabel { text: QvTr.tr("Informations privées de modération, limitées à ce serveur."); secondary: true; font.pixelSize: 12 }
        ColumnLayout {
            visible: dialog.model.mayManage
            Layout.topMargin: 12
            Layout.fillWidth: true
            spacing: 6
            QvLabel { text: QvTr.tr("Motif de l’avertissement"); secondary: true }
            C.TextArea {
                textFormat: TextEdit.PlainText
                id: reason
                objectName: "warning-reason"
                Layout.fillWidth: true
                Layout.maximumHeight: 72
                wrapMode: TextEdit.Wrap
                enabled: !dialog.model.acting
                text: dialog.model.warningReason
                color: QvTheme.palette.text
                background: Rectangle { radius: 10; color: QvTheme.palette.background; border.color: QvTheme.palette.line }
                onTextChanged: {
                    Qv.limitCodePoints(reason, 1000)
                    dialog.model.warningReason = text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                QvButton {
                    objectName: "warning-add"
                    text: QvTr.tr("Ajouter un avertissement")
                    enabled: !dialog.model.acting
                    onClicked: dialog.model.addWarning()
                }
                Item { Layout.fillWidth: true }
                QvLabel { text: Qv.codePointCount(reason.text) + " / 1000"; secondary: true; font.pixelSize: 11 }
            }
        }
        QvLabel {
            visible: dialog.model.errorText !== ""
            text: dialog.model.errorText
            color: "#EF8C87"
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        C.ProgressBar { visible: dialog.model.loading; indeterminate: true; Layout.fillWidth: true }
        Item { Layout.preferredHeight: 10 }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            QvLabel {
                anchors.centerIn: parent
                visible: !dialog.model.mayView
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: QvTr.tr("Votre rôle permet d’ajouter un avertissement, mais pas de lire le casier.")
            }
            ListView {
                id: list
                objectName: "infractions-list"
                visible: dialog.model.mayView
                anchors.fill: parent
                clip: true
                spacing: 8
                model: dialog.model.records
                header: QvLabel {
                    visible: dialog.model.empty
                    height: visible ? implicitHeight + 8 : 0
                    text: QvTr.tr("Aucune infraction dans ce serveur.")
                    secondary: true
                }
                delegate: QvCard {
                    required property var entryId
                    required property string heading
                    required property string reason
                    required property string byline
                    required property bool removable
                    width: list.width
                    implicitHeight: card.implicitHeight + 24
                    ColumnLayout {
                        id: card
                        anchors { fill: parent; margins: 12 }
                        spacing: 4
                        QvLabel { text: heading; font.bold: true; Layout.fillWidth: true; elide: Text.ElideRight }
                        TextEdit {
                            text: reason
                            readOnly: true
                            textFormat: TextEdit.PlainText
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: QvTheme.palette.text
                            font.family: QvTheme.data.fontFamily
                            Layout.fillWidth: true
                        }
                        QvLabel { text: byline; secondary: true; font.pixelSize: 11 }
                        QvButton {
                            visible: removable
                            kind: "text"
                            text: QvTr.tr("Retirer cette entrée")
                            enabled: !dialog.model.acting
                            onClicked: dialog.model.remove(entryId)
                        }
                    }
                }
                footer: QvButton {
                    objectName: "infractions-older"
                    visible: dialog.model.hasMore
                    height: visible ? implicitHeight : 0
                    kind: "outlined"
                    text: QvTr.tr("Charger les entrées précédentes")
                    enabled: !dialog.model.loading && !dialog.model.acting
                    onClicked: dialog.model.loadOlder()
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
            enabled: !dialog.model.acting
            onClicked: dialog.dismissed()
        }
    ]
}
