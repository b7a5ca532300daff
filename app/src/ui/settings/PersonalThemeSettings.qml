import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The personal theme panel: the switch and the editor, import, export and reset buttons; refusals show in
// a transient bar.
ColumnLayout {
    id: panel
    readonly property alias themeState: themeState
    objectName: "_PersonalThemeSettings"
    spacing: 12

    PersonalThemeSettingsState {
        id: themeState
        onNotice: text => { noticeBar.text = text; noticeTimer.restart() }
    }
    Component {
        id: editorDialog
        ThemeEditorDialog { Component.onCompleted: editor.setupPersonalFromService() }
    }

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QvText { source: "Utiliser mon thème personnalisé"; color: QvTheme.palette.text; font.pixelSize: 14; font.weight: Font.DemiBold }
            QvText {
                Layout.fillWidth: true
                source: "Les couleurs personnelles restent sur cet appareil. Les thèmes de serveur ne modifient que leur liste de salons."
                color: QvTheme.palette.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        QvSwitch {
            objectName: "personal-theme-switch"
            checked: themeState.switchOn
            enabled: themeState.hasTheme
            onToggled: themeState.setEnabled(checked)
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        QvButton {
            objectName: "edit-personal-theme"
            kind: "outlined"
            text: QvTr.tr("Ouvrir l’éditeur")
            onClicked: {
                const route = Qv.showDialog(panel, editorDialog, {})
                if (route)
                    route.then(result => {
                        if (result)
                            themeState.applyEdited(result.base, result.fields)
                    })
            }
        }
        QvButton { objectName: "import-personal-theme"; kind: "outlined"; text: QvTr.tr("Importer un thème"); onClicked: themeState.importTheme() }
        QvButton { objectName: "export-personal-theme"; kind: "outlined"; visible: themeState.hasTheme; text: QvTr.tr("Exporter mon thème"); onClicked: themeState.exportTheme() }
        QvButton { objectName: "reset-personal-theme"; kind: "outlined"; visible: themeState.hasTheme; text: QvTr.tr("Réinitialiser mon thème"); onClicked: themeState.reset() }
    }

    C.Popup {
        id: noticeBar
        objectName: "personal-theme-notice"
        property string text: ""
        parent: T.Overlay.overlay
        x: (parent ? parent.width - width : 0) / 2
        y: (parent ? parent.height : 0) - height - 60
        visible: text !== ""
        closePolicy: C.Popup.NoAutoClose
        background: Rectangle { radius: 8; color: QvTheme.palette.raised; border.color: QvTheme.palette.line }
        contentItem: Text { textFormat: Text.PlainText; text: noticeBar.text; color: QvTheme.palette.text; font.pixelSize: 14 }
        Timer { id: noticeTimer; interval: 4000; onTriggered: noticeBar.text = "" }
    }
}
