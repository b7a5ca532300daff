import QtQuick
import Quorvane.L10n
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers

// "Apparence des salons": the five colours a server gives its channel list, edited or set back to the
// defaults. The settings workspace hosts it with the server entry it shows (`server`). Its texts are shown as
// written.
ColumnLayout {
    id: block
    property var server: ({})
    property QtObject model: null
    spacing: 8
    Component.onCompleted: {
        model = ServerScreens.channelThemeSettings(block)
        if (model)
            model.setServerEntry(server)
    }
    onServerChanged: if (model) model.setServerEntry(server)

    Text {
        text: QvTr.tr("Apparence des salons")
        color: QvTheme.palette.text
        textFormat: Text.PlainText
        font.pixelSize: 16
        font.weight: Font.Bold
    }
    QvLabel {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("Ces couleurs sont partagées avec les membres, uniquement dans la liste des salons de ce serveur.")
    }
    RowLayout {
        spacing: 8
        QvButton {
            objectName: "edit-server-channel-theme"
            kind: "outlined"
            icon.source: "qrc:/quorvane/servers/icons/palette.svg"
            text: QvTr.tr("Personnaliser les salons")
            enabled: !!block.model && !block.model.busy
            onClicked: block.model.edit()
        }
        QvButton {
            objectName: "reset-server-channel-theme"
            visible: !!block.model && block.model.custom
            kind: "outlined"
            icon.source: "qrc:/quorvane/servers/icons/restore.svg"
            text: QvTr.tr("Couleurs par défaut")
            enabled: !!block.model && !block.model.busy
            onClicked: block.model.restoreDefaults()
        }
    }

    // The channel-mode colour editor: one "#RRGGBB" field per colour, the rule that fails, and "Appliquer"
    // only while the colours pass.
    QvCard {
        objectName: "server-channel-theme-editor"
        visible: !!block.model && block.model.editing
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 6
            Text { textFormat: Text.PlainText; text: QvTr.tr("Thème de la liste des salons"); color: QvTheme.palette.text; font.pixelSize: 15; font.weight: Font.Bold }
            // The fields stay across a keystroke: the one typed in keeps its focus and its cursor.
            QvLayoutRepeater {
                model: block.model ? block.model.fieldRows : null
                delegate: RowLayout {
                    id: colorRow
                    required property string fieldKey
                    required property string fieldLabel
                    required property string fieldValue
                    required property bool fieldValid
                    Layout.fillWidth: true
                    QvLabel { Layout.preferredWidth: 150; text: colorRow.fieldLabel }
                    QvTextField {
                        objectName: "theme-color-" + colorRow.fieldKey
                        Layout.preferredWidth: 110
                        maxCodePoints: 7
                        text: colorRow.fieldValue
                        onTextEdited: block.model.setField(colorRow.fieldKey, text)
                    }
                    Rectangle {
                        objectName: "theme-color-" + colorRow.fieldKey + "-swatch"
                        width: 24; height: 24; radius: 6
                        color: colorRow.fieldValid ? colorRow.fieldValue : QvTheme.palette.accent
                        border.color: QvTheme.palette.muted
                    }
                }
            }
            QvLabel {
                objectName: "theme-contrast-error"
                Layout.fillWidth: true
                visible: text !== ""
                wrapMode: Text.Wrap
                color: QvTheme.data.error
                text: block.model ? block.model.editorError : ""
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: block.model.cancel() }
                QvButton {
                    objectName: "save-custom-theme"
                    text: QvTr.tr("Appliquer")
                    enabled: !!block.model && block.model.editorError === ""
                    onClicked: block.model.apply()
                }
            }
        }
    }
}
