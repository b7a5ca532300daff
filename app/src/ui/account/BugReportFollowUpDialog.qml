import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Account

// The administrators' follow-up of one report: its status and the note its author sees.
QvDialog {
    id: dialog
    property QtObject panel: null
    property var report: ({})
    objectName: "bug-follow-up-dialog"
    title: followUp.title
    preferredWidth: 480
    closable: !followUp.saving

    BugReportFollowUpModel {
        id: followUp
        panel: dialog.panel
        report: dialog.report
        onSaved: dialog.close()
    }
    Component.onDestruction: followUp.close()

    C.ScrollView {
        width: parent.width
        implicitHeight: Math.min(form.implicitHeight, 420)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 8
            QvLabel { text: QvTr.asWritten("Statut"); secondary: true }
            QvComboBox {
                objectName: "bug-follow-up-status"
                Layout.fillWidth: true
                enabled: !followUp.saving
                readonly property var options: dialog.panel ? dialog.panel.statusOptions() : []
                model: options
                textRole: "label"
                valueRole: "value"
                currentIndex: {
                    for (let i = 0; i < options.length; ++i)
                        if (options[i].value === followUp.status)
                            return i
                    return -1
                }
                onActivated: i => followUp.status = options[i].value
            }
            QvLabel { text: QvTr.asWritten("Note de suivi"); secondary: true }
            C.TextArea {
                id: note
                objectName: "bug-follow-up-note"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(64, Math.min(6 * 20 + 24, implicitHeight))
                enabled: !followUp.saving
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: followUp.note
                onTextChanged: {
                    Qv.limitCodePoints(note, 4000)
                    if (text !== followUp.note)
                        followUp.note = text
                }
                color: QvTheme.palette.text
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
                background: Rectangle {
                    radius: 10
                    color: QvTheme.palette.background
                    border.color: note.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                }
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Visible par l’auteur du signalement.")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 12
                font.family: QvTheme.data.fontFamily
            }
            Text {
                objectName: "bug-follow-up-error"
                Layout.fillWidth: true
                visible: text !== ""
                text: followUp.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.data.error
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
        }
    }
    actions: [
        QvButton { objectName: "bug-follow-up-close"; kind: "text"; enabled: !followUp.saving; text: QvTr.asWritten("Fermer"); onClicked: dialog.close() },
        QvButton {
            objectName: "bug-follow-up-save"
            enabled: !followUp.saving
            text: followUp.saving ? QvTr.asWritten("Enregistrement…") : QvTr.asWritten("Enregistrer")
            onClicked: followUp.save()
        }
    ]
}
