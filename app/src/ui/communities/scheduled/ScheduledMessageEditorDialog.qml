import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The scheduled-message editor: a text for one conversation (or a pending entry from the list) and its local
// send time. Closes with true after a save; goes without a result when the account changes.
QvDialog {
    id: dialog
    property string initialBody: ""
    property var existing: ({})
    property string roomType: ""
    property real roomId: 0
    objectName: "scheduled-editor"
    title: QvTr.tr("Programmer un message")
    preferredWidth: 500

    ScheduledMessageEditorState {
        id: editor
        initialBody: dialog.initialBody
        existing: dialog.existing || ({})
        roomType: dialog.roomType
        roomId: dialog.roomId
        onSaved: dialog.close(true)
        onRemoveRequested: if (dialog.route) dialog.route.dismiss()
    }
    Component.onCompleted: editor.open()
    Component.onDestruction: editor.dismiss()

    Component {
        id: datePicker
        ScheduleDatePickerDialog {}
    }
    Component {
        id: timePicker
        ScheduleTimePickerDialog {}
    }
    function pickDate() {
        const route = Qv.showDialog(dialog, datePicker, { properties: {
            selectedDay: editor.initialDay, firstDay: editor.firstDay, lastDay: editor.lastDay } })
        if (!route)
            return
        route.then(function (day) {
            if (!day)
                return
            const next = Qv.showDialog(dialog, timePicker, { properties: {
                hour: editor.date.getHours(), minute: editor.date.getMinutes() } })
            if (next)
                next.then(function (time) { if (time) editor.setPicked(day, time.hour, time.minute) })
        })
    }

    Flickable {
        width: parent.width
        implicitHeight: Math.min(content.implicitHeight, 440)
        height: implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        ColumnLayout {
            id: content
            width: parent.width
            spacing: 10
            C.ProgressBar { objectName: "scheduled-editor-busy"; Layout.fillWidth: true; visible: editor.busy; indeterminate: true }
            QvLabel {
                objectName: "scheduled-editor-error"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                visible: editor.errorText !== ""
                wrapMode: Text.Wrap
                text: QvTr.tr(editor.errorText)
                color: QvTheme.data.error
            }
            QvLabel {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: QvTr.tr("Envoi côté serveur, même application fermée. Texte, liens et mentions uniquement. Les permissions sont revérifiées à l’envoi.")
            }
            QvLabel { text: QvTr.tr("Message"); secondary: true }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.max(3, Math.min(8, bodyField.lineCount)) * 18 + 24
                radius: 10
                color: QvTheme.palette.background
                border.color: bodyField.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                C.ScrollView {
                    anchors.fill: parent
                    anchors.margins: 10
                    C.TextArea {
                        id: bodyField
                        objectName: "scheduled-editor-body"
                        padding: 0
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        enabled: !editor.busy
                        text: editor.body
                        color: QvTheme.palette.text
                        font.family: QvTheme.data.fontFamily
                        font.pixelSize: 14
                        background: null
                        onTextChanged: if (editor.body !== text) editor.body = text
                    }
                }
            }
            QvLabel {
                objectName: "scheduled-editor-counter"
                Layout.alignment: Qt.AlignRight
                secondary: true
                font.pixelSize: 12
                text: editor.bodyLength + " / 2000"
                color: editor.bodyLength > 2000 ? QvTheme.data.error : QvTheme.palette.muted
            }
            QvButton {
                objectName: "scheduled-editor-date"
                kind: "outlined"
                enabled: !editor.busy
                icon.source: "qrc:/quorvane/communities/listings/icons/event.svg"
                text: editor.dateLabel
                onClicked: dialog.pickDate()
            }
            QvLabel {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                secondary: true
                font.pixelSize: 12
                text: QvTr.tr("Heure locale de cet appareil. Envoi sous environ une minute après l’heure prévue.")
            }
        }
    }
    actions: [
        QvButton { objectName: "scheduled-editor-close"; kind: "text"; enabled: !editor.busy; text: QvTr.tr("Fermer"); onClicked: dialog.close(undefined) },
        QvButton { objectName: "scheduled-editor-save"; enabled: !editor.busy; text: QvTr.tr("Programmer"); onClicked: editor.save() }
    ]
}
