import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// "Modifier la publication": the caption, and the audience for the member's own image only.
QvDialog {
    id: dialog
    property var entry: ({})
    objectName: "gallery-caption-dialog"
    title: QvTr.tr("Modifier la publication")
    preferredWidth: 420
    readonly property var colors: QvTheme.palette

    GalleryCaptionState {
        id: editor
        entry: dialog.entry
        onCloseRequested: dialog.close()
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    C.ScrollView {
        width: parent.width
        height: Math.min(contentHeight, 420)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 12
            QvLabel { text: QvTr.tr("Légende"); secondary: true }
            C.TextArea {
                textFormat: TextEdit.PlainText
                id: caption
                objectName: "gallery-caption-field"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(3 * 20 + 24, Math.max(44, implicitHeight))
                // Filled once: the state changes with the audience and the controller, and a binding would put
                // the stored caption back over what the member typed.
                Component.onCompleted: text = editor.caption
                wrapMode: TextEdit.Wrap
                color: dialog.colors.text
                onTextChanged: Qv.limitCodePoints(this, 240)
                background: Rectangle { radius: 10; color: dialog.colors.background; border.color: caption.activeFocus ? dialog.colors.accent : dialog.colors.line }
            }
            // Made only for the member's own image: a layout shown after it was built hidden keeps the sizes
            // it had while hidden, so the editor is not built hidden and shown later.
            Loader {
                Layout.fillWidth: true
                active: editor.canEditAudience
                visible: active
                sourceComponent: ContentAudienceEditor { audience: editor.audience }
            }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !editor.busy; onClicked: dialog.close() },
        QvButton { objectName: "gallery-caption-save"; text: QvTr.tr("Enregistrer"); enabled: editor.canSave; onClicked: editor.save(caption.text) }
    ]
}
