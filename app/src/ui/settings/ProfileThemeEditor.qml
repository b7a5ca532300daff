import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings
import Quorvane.Shell

// The profile card's theme: presets, three colour inputs with a picker, the preview and the save. Frozen
// once the signed-in account or session changes.
ColumnLayout {
    id: editor
    readonly property alias editorState: editorState
    property bool inlineActions: true
    objectName: "ProfileThemeEditor"
    spacing: 12

    ProfileThemeEditorState { id: editorState }
    Component { id: pickerDialog; ThemeColorPickerDialog { barHeight: 48; active: editorState.enabled } }

    QvText {
        Layout.fillWidth: true
        source: "Personnalisez votre fiche pour les personnes autorisées à consulter votre profil, sur le web, Windows et Android. Le thème de l’application ne change pas."
        color: QvTheme.palette.muted
        wrapMode: Text.Wrap
    }
    C.ProgressBar { objectName: "profile-theme-loading"; Layout.fillWidth: true; visible: editorState.available === undefined; indeterminate: true }
    QvText {
        objectName: "profile-theme-unavailable"
        Layout.fillWidth: true
        visible: editorState.showUnavailable
        source: "La personnalisation du profil sera disponible après la mise à jour du serveur."
        color: QvTheme.palette.muted
        wrapMode: Text.Wrap
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: editorState.presetRows
            delegate: C.Button {
                required property string presetName
                required property bool selected
                required property int index
                objectName: "profile-theme-preset-" + index
                checkable: true
                checked: selected
                enabled: editorState.enabled
                text: QvTr.tr(presetName)
                onClicked: editorState.choosePreset(index)
                contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: parent.checked ? QvTheme.palette.background : QvTheme.palette.text; opacity: parent.enabled ? 1 : 0.5; font.pixelSize: 13; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { implicitHeight: 32; radius: 16; color: parent.checked ? QvTheme.palette.accent : QvTheme.palette.panel; border.color: QvTheme.palette.line }
            }
        }
    }
    // The inputs stay across a keystroke: the one typed in keeps its focus and its cursor.
    QvLayoutRepeater {
        model: editorState.inputRows
        delegate: ColumnLayout {
            id: inputRow
            required property string inputKey
            required property string inputLabel
            required property string inputText
            required property bool inputValid
            Layout.fillWidth: true
            spacing: 2
            QvText { source: inputRow.inputLabel; color: QvTheme.palette.muted; font.pixelSize: 12 }
            RowLayout {
                Layout.fillWidth: true
                QvTextField {
                    id: field
                    objectName: "profile-theme-" + inputRow.inputKey
                    Layout.fillWidth: true
                    text: inputRow.inputText
                    maxCodePoints: 7
                    placeholderText: "#RRGGBB"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    enabled: editorState.enabled
                    error: !inputRow.inputValid
                    onTextEdited: editorState.setInput(inputRow.inputKey, text)
                }
                C.Button {
                    objectName: "profile-theme-pick-" + inputRow.inputKey
                    implicitWidth: 32
                    implicitHeight: 32
                    enabled: editorState.enabled
                    display: C.AbstractButton.IconOnly
                    icon.source: "qrc:/qt/qml/Quorvane/Settings/icons/palette.svg"
                    icon.width: 18
                    icon.height: 18
                    icon.color: QvTheme.palette.muted
                    background: Rectangle { radius: 8; color: QvTheme.palette.panel; border.color: QvTheme.palette.line }
                    QvToolTip { text: QvTr.tr("Choisir {label}").replace("{label}", QvTr.tr(inputRow.inputLabel).toLowerCase()) }
                    onClicked: {
                        const title = QvTr.tr("Couleur · {label}").replace("{label}", QvTr.tr(inputRow.inputLabel))
                        const route = Qv.showDialog(editor, pickerDialog, { properties: { title: title, startColor: HomeLook.hexColor(editorState.pickerStart(inputRow.inputKey)) } })
                        if (route)
                            route.then(picked => {
                                if (picked !== undefined && picked !== null)
                                    editorState.applyPicked(inputRow.inputKey, picked)
                            })
                    }
                }
            }
            QvText { visible: !inputRow.inputValid; source: "Format #RRGGBB requis"; color: QvTheme.data.error; font.pixelSize: 11 }
        }
    }
    QvText { source: "Aperçu du profil"; color: QvTheme.palette.muted; font.pixelSize: 12 }
    ProfileThemePreview { Layout.fillWidth: true; themePalette: editorState.previewPalette; name: editorState.previewName }
    // The save, cancel and reset buttons: here when the editor is shown whole, or in a footer of the page or
    // dialog that scrolls the editor (`inlineActions` false, the footer being a `ProfileThemeEditorActions`).
    Loader {
        Layout.fillWidth: true
        active: editor.inlineActions
        visible: active
        sourceComponent: ProfileThemeEditorActions { editorState: editor.editorState }
    }
    QvText { objectName: "profile-theme-note"; Layout.fillWidth: true; source: editorState.note; color: QvTheme.palette.muted; font.pixelSize: 12; wrapMode: Text.Wrap }
    QvButton { objectName: "profile-theme-retry"; kind: "text"; visible: editorState.showRetry; text: QvTr.tr("Réessayer"); onClicked: editorState.reload() }
}
