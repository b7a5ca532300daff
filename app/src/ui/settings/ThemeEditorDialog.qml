import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The colour-map editor: a base, the live preview, one field per colour and the document's check. Closes
// with {base, fields} ("Appliquer", only while the colours pass) or nothing ("Annuler").
QvDialog {
    id: dialog
    readonly property alias editor: editorState
    preferredWidth: 520
    objectName: "_ThemeEditorDialog"
    title: QvTr.tr(editorState.title)

    ThemeEditorState { id: editorState }

    Flickable {
        width: parent.width
        height: Math.min(content.implicitHeight, 560)
        implicitHeight: height
        contentHeight: content.implicitHeight
        clip: true
        C.ScrollBar.vertical: C.ScrollBar {}
        ColumnLayout {
            id: content
            width: parent.width - 12
            spacing: 10
            QvText {
                Layout.fillWidth: true
                source: "Choisissez une base, puis ajustez vos couleurs. Le contrôle de contraste protège la lisibilité."
                color: QvTheme.palette.muted
                wrapMode: Text.Wrap
            }
            QvText { source: "Base du thème"; color: QvTheme.palette.muted; font.pixelSize: 12 }
            QvComboBox {
                objectName: "theme-base"
                Layout.fillWidth: true
                model: editorState.baseOptions.map(option => QvTr.tr(option.label))
                currentIndex: editorState.baseOptions.findIndex(option => option.key === editorState.base)
                onActivated: index => editorState.chooseBase(editorState.baseOptions[index].key)
            }
            ThemeColorsPreview { Layout.fillWidth: true; colors: editorState.colors; channelMode: editorState.channelMode }
            // The fields stay across a keystroke: the one typed in keeps its focus and its cursor.
            QvLayoutRepeater {
                model: editorState.fieldRows
                delegate: ThemeColorField {
                    id: colorField
                    required property string fieldKey
                    required property string fieldLabel
                    required property string fieldValue
                    Layout.fillWidth: true
                    objectName: "theme-color-" + colorField.fieldKey
                    label: colorField.fieldLabel
                    value: colorField.fieldValue
                    onEdited: text => editorState.setColor(colorField.fieldKey, text)
                }
            }
            Text {
                objectName: "theme-contrast-error"
                Layout.fillWidth: true
                visible: editorState.validationError !== ""
                text: QvTr.tr(editorState.validationError)
                color: QvTheme.data.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
    }
    actions: [
        QvButton { objectName: "theme-editor-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close() },
        QvButton {
            objectName: "save-custom-theme"
            text: QvTr.tr("Appliquer")
            enabled: editorState.valid
            onClicked: dialog.close({ base: editorState.base, fields: editorState.fields })
        }
    ]
}
