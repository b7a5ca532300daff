import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// The "Connexions" panel of the settings page: the member's links to outside platforms, one row each (tap to
// edit in the editor dialog, a button to remove), and "Ajouter une connexion". Every text here is shown as
// written; the whole panel is masked in streamer mode.
StreamerSensitive {
    id: settings
    property QtObject controller: ProfileEditing.controller
    objectName: "profile-connections-settings"
    message: QvTr.asWritten("Masqué — mode streamer")

    ConnectionsSettingsState {
        id: panel
        controller: settings.controller
        onNotice: (text, ms) => Qv.showNotice(settings, text)
    }
    Component { id: editorDialog; ConnectionEditorDialog {} }

    function edit(platform) {
        const start = panel.editorFor(platform)
        if (start.platform === undefined)
            return
        const route = Qv.showDialog(settings, editorDialog, { properties: { start: start, formerPlatform: platform, panel: panel } })
        if (route)
            route.then(value => {
                if (value !== undefined && value !== null && value.platform !== undefined)
                    panel.finishEdit(start.member, platform, value.platform, value.url)
            })
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: QvTr.asWritten("Affichez vos profils de jeu et réseaux avec leur icône. Ces liens sont publics et ajoutés manuellement.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: QvTheme.palette.muted
            font.pixelSize: 12
            font.family: QvTheme.data.fontFamily
        }
        QvLayoutRepeater {
            model: panel.connections
            delegate: C.ItemDelegate {
                id: row
                required property var modelData
                objectName: "profile-connection-row-" + modelData.platform
                Layout.fillWidth: true
                enabled: !panel.saving
                onClicked: settings.edit(modelData.platform)
                background: Rectangle { radius: 10; color: row.hovered ? QvTheme.data.highlight : QvTheme.palette.raised }
                contentItem: RowLayout {
                    spacing: 10
                    ConnectionIcon { platform: row.modelData.platform; label: row.modelData.label }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: row.modelData.label; textFormat: Text.PlainText; color: QvTheme.palette.text; font.pixelSize: 13; font.weight: Font.DemiBold; font.family: QvTheme.data.fontFamily }
                        Text {
                            objectName: "profile-connection-url-" + row.modelData.platform
                            Layout.fillWidth: true
                            text: row.modelData.url
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: QvTheme.palette.muted
                            font.pixelSize: 12
                        }
                    }
                    QvIconButton {
                        objectName: "profile-connection-remove-" + row.modelData.platform
                        enabled: !panel.saving
                        icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/link-off.svg"
                        toolTip: QvTr.asWritten("Retirer ") + row.modelData.label
                        onClicked: panel.remove(row.modelData.platform)
                    }
                }
            }
        }
        QvButton {
            objectName: "profile-connections-add"
            kind: "outlined"
            icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/link-add.svg"
            enabled: panel.canAdd
            text: panel.saving ? QvTr.asWritten("Enregistrement…") : QvTr.asWritten("Ajouter une connexion")
            onClicked: settings.edit("")
        }
    }
}
