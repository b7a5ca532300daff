import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The member's scheduled messages: each with its time, text and status; a pending one is edited or cancelled.
QvDialog {
    id: dialog
    objectName: "scheduled-list"
    title: QvTr.tr("Messages programmés")
    preferredWidth: 560

    ScheduledMessagesState {
        id: list
        onRemoveRequested: if (dialog.route) dialog.route.dismiss()
    }
    Component.onCompleted: list.open()
    Component.onDestruction: list.dismiss()

    function edit(entry) {
        const route = ScheduledMessages.showEditor(dialog, entry)
        if (route)
            route.then(function (value) { if (value === true) list.reload() })
    }

    Flickable {
        width: parent.width
        implicitHeight: Math.min(content.implicitHeight, 460)
        height: implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        ColumnLayout {
            id: content
            width: parent.width
            spacing: 10
            C.ProgressBar { objectName: "scheduled-list-busy"; Layout.fillWidth: true; visible: list.busy; indeterminate: true }
            QvLabel {
                objectName: "scheduled-list-error"
                Layout.fillWidth: true
                visible: list.errorText !== ""
                wrapMode: Text.Wrap
                text: QvTr.tr(list.errorText)
                color: QvTheme.data.error
            }
            QvLabel {
                objectName: "scheduled-list-empty"
                visible: list.empty
                secondary: true
                text: QvTr.tr("Aucun envoi programmé.")
            }
            QvLayoutRepeater {
                model: list.rows
                delegate: QvCard {
                    required property var modelData
                    objectName: "scheduled-card-" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: card.implicitHeight + 24
                    ColumnLayout {
                        id: card
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                        spacing: 4
                        QvLabel { text: modelData.sendTime; font.weight: Font.Bold }
                        TextEdit {
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: modelData.body
                            color: QvTheme.palette.text
                            font.family: QvTheme.data.fontFamily
                            font.pixelSize: 14
                        }
                        QvLabel { objectName: "scheduled-status"; text: QvTr.tr(modelData.statusLabel); secondary: true }
                        QvLabel {
                            visible: modelData.hasError
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: modelData.lastError
                            color: QvTheme.data.error
                        }
                        RowLayout {
                            visible: modelData.pending
                            spacing: 8
                            QvButton { objectName: "scheduled-edit"; kind: "text"; enabled: !list.busy; text: QvTr.tr("Modifier"); onClicked: dialog.edit(modelData.entry) }
                            QvButton { objectName: "scheduled-cancel"; kind: "text"; enabled: !list.busy; text: QvTr.tr("Annuler l’envoi"); onClicked: list.cancel(modelData.id) }
                        }
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "scheduled-list-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close(undefined) }
    ]
}
