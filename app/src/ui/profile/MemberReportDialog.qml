import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// "Signaler <membre>": a reason and optional details sent to the platform's administrators, once.
QvDialog {
    id: dialog
    property QtObject controller: null
    property var accountId: 0
    property var memberId: 0
    property string memberName: ""
    objectName: "member-report-dialog"
    title: QvTr.asWritten("Signaler ") + memberName
    preferredWidth: 488
    closable: !report.busy
    // Once sent the fields are gone: the dialog takes the keyboard back, so that Escape still closes it.
    readonly property bool sent: report.sent
    onSentChanged: {
        if (!sent)
            return
        reasonField.focus = false
        Qt.callLater(dialog.takeKeyboard)
    }

    MemberReportDialogState {
        id: report
        controller: dialog.controller
        accountId: dialog.accountId
        memberId: dialog.memberId
    }

    C.ScrollView {
        width: parent.width
        implicitHeight: Math.min(form.implicitHeight, 440)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 12
            Text {
                Layout.fillWidth: true
                visible: !report.sent
                text: QvTr.asWritten("Décrivez le problème rencontré avec ce membre.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            QvTextField {
                id: reasonField
                objectName: "member-report-reason"
                Layout.fillWidth: true
                visible: !report.sent
                enabled: !report.busy
                placeholderText: QvTr.asWritten("Motif du signalement")
                text: report.reason
                onTextEdited: report.reason = text
                onAccepted: report.send()
                focus: true
            }
            C.ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(3 * 20 + 24, Math.min(6 * 20 + 24, details.implicitHeight))
                visible: !report.sent
                C.TextArea {
                    id: details
                    objectName: "member-report-details"
                    enabled: !report.busy
                    placeholderText: QvTr.asWritten("Précisions facultatives")
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: report.details
                    onTextChanged: if (text !== report.details) report.details = text
                    color: QvTheme.palette.text
                    placeholderTextColor: QvTheme.palette.faint
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                    background: Rectangle {
                        radius: 10
                        color: QvTheme.palette.background
                        border.color: details.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                    }
                }
            }
            Text {
                objectName: "member-report-sent"
                Layout.fillWidth: true
                visible: report.sent
                text: QvTr.asWritten("Signalement envoyé aux administrateurs de la plateforme.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.text
                font.pixelSize: 14
                font.family: QvTheme.data.fontFamily
            }
            Text {
                objectName: "member-report-error"
                Layout.fillWidth: true
                visible: text !== ""
                text: report.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.data.error
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            C.ProgressBar {
                Layout.fillWidth: true
                visible: report.busy
                indeterminate: true
            }
        }
    }

    actions: [
        QvButton {
            objectName: "member-report-cancel"
            kind: "text"
            enabled: !report.busy
            text: report.sent ? QvTr.asWritten("Fermer") : QvTr.asWritten("Annuler")
            onClicked: dialog.close()
        },
        QvButton {
            objectName: "member-report-send"
            visible: !report.sent
            enabled: !report.busy
            text: QvTr.asWritten("Envoyer le signalement")
            onClicked: report.send()
        }
    ]
}
