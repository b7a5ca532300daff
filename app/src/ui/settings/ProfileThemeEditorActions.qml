import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The profile theme editor's buttons (save, cancel the changes, reset) and what the last of them answered.
// Given the editor's state.
ColumnLayout {
    id: actions
    property QtObject editorState
    spacing: 8
    Flow {
        Layout.fillWidth: true
        spacing: 8
        QvButton {
            objectName: "profile-theme-save"
            text: QvTr.tr("Enregistrer le thème du profil")
            icon.source: "qrc:/qt/qml/Quorvane/Settings/icons/save.svg"
            busy: actions.editorState.saving
            enabled: actions.editorState.enabled && actions.editorState.valid
            onClicked: actions.editorState.save()
        }
        QvButton { objectName: "profile-theme-cancel"; kind: "outlined"; text: QvTr.tr("Annuler les changements"); enabled: actions.editorState.enabled; onClicked: actions.editorState.cancelChanges() }
        QvButton { objectName: "profile-theme-reset"; kind: "outlined"; text: QvTr.tr("Réinitialiser le thème du profil"); enabled: actions.editorState.enabled; onClicked: actions.editorState.resetTheme() }
    }
    Text { textFormat: Text.PlainText; objectName: "profile-theme-error"; Layout.fillWidth: true; visible: actions.editorState.error !== ""; text: QvTr.tr(actions.editorState.error); color: QvTheme.data.error; wrapMode: Text.Wrap }
    QvText { objectName: "profile-theme-notice"; Layout.fillWidth: true; visible: actions.editorState.notice !== ""; source: actions.editorState.notice; color: QvTheme.palette.accent; wrapMode: Text.Wrap }
}
