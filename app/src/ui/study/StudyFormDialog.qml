import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Study

// The study panel's form: a title, an optional text, its fields and the save button ("Enregistrement…"
// while saving); a confirmation is a form with its message alone.
QvDialog {
    id: dialog
    property QtObject dialogState
    property QtObject panel
    objectName: "study-form"
    title: dialogState ? QvTr.tr(dialogState.title) : ""
    preferredWidth: 540
    closable: !dialogState || !dialogState.busy

    C.ScrollView {
        width: parent.width
        height: Math.min(formColumn.implicitHeight, 420)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: formColumn
            width: parent.width
            spacing: 12
            Text {
                objectName: "study-form-intro"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.dialogState && dialog.dialogState.intro !== "" ? QvTr.tr(dialog.dialogState.intro) : ""
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            QvLayoutRepeater {
                model: dialog.dialogState ? dialog.dialogState.fields : []
                delegate: StudyFormField {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    label: modelData.label
                    lines: modelData.lines
                    maxLength: modelData.maxLength
                    initial: modelData.initial
                    panel: dialog.panel
                    enabled: !!dialog.dialogState && !dialog.dialogState.busy
                    onEdited: text => dialog.dialogState.setValue(index, text)
                }
            }
            Text {
                objectName: "study-form-error"
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.dialogState ? dialog.dialogState.error : ""
                textFormat: Text.PlainText
                color: QvTheme.data.error
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }
    actions: [
        QvButton {
            objectName: "study-form-cancel"
            kind: "text"
            text: QvTr.tr("Annuler")
            enabled: !dialog.dialogState || !dialog.dialogState.busy
            onClicked: dialog.close()
        },
        QvButton {
            objectName: "study-form-save"
            text: !dialog.dialogState ? "" : dialog.dialogState.busy ? QvTr.tr("Enregistrement…")
                  : QvTr.tr(dialog.dialogState.buttonLabel)
            enabled: !!dialog.dialogState && !dialog.dialogState.busy
            onClicked: dialog.dialogState.submit()
        }
    ]
}
