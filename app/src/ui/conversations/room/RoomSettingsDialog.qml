import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Shell
import Quorvane.L10n
import Quorvane.Conversations

// The settings of a group or a community room outside servers: name, group icon, visibility and members.
QvDialog {
    id: dialog
    property string roomType: ""
    property var roomId: 0
    readonly property var colors: QvTheme.palette
    signal closeRequested()

    objectName: "_RoomSettingsDialog"
    preferredWidth: 568
    closable: !settings.saving
    title: QvTr.tr(settings.title)

    RoomSettingsState { id: settings; onCloseRequested: dialog.closeRequested() }
    Component.onCompleted: settings.open(roomType, roomId)

    Item {
        width: 520
        implicitHeight: settings.loading ? 120 : Math.min(form.implicitHeight, 520)
        height: implicitHeight
        C.BusyIndicator { objectName: "room-settings-loading"; anchors.centerIn: parent; visible: settings.loading; running: visible }
        Flickable {
            anchors.fill: parent
            visible: !settings.loading
            contentHeight: form.implicitHeight
            clip: true
            ColumnLayout {
                id: form
                width: parent.width
                spacing: 10
                Text {
                    objectName: "room-settings-error"
                    visible: settings.error !== ""
                    Layout.fillWidth: true
                    text: settings.error
                    color: "#EF9A9A"
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                QvButton {
                    objectName: "room-settings-reload"
                    visible: settings.error !== ""
                    kind: "text"
                    text: QvTr.tr("Recharger les paramètres")
                    enabled: !settings.saving
                    onClicked: settings.reload()
                }
                Text { textFormat: Text.PlainText; text: QvTr.tr(settings.nameLabel); color: dialog.colors.muted; font.pixelSize: 12 }
                QvTextField {
                    objectName: "room-settings-name"
                    Layout.fillWidth: true
                    text: settings.name
                    maxCodePoints: settings.nameLimit
                    enabled: !settings.saving
                    onTextEdited: settings.name = text
                }
                RowLayout {
                    visible: settings.isGroup
                    spacing: 12
                    Avatar {
                        objectName: "room-settings-avatar"
                        size: 48
                        userName: settings.roomName
                        profileColor: settings.profileColor
                        source: settings.avatarSource
                    }
                    QvButton {
                        objectName: "room-settings-icon"
                        kind: "outlined"
                        icon.source: "qrc:/quorvane/conversations/room/icons/photo.svg"
                        text: QvTr.tr("Modifier l’icône du groupe")
                        enabled: !settings.saving
                        onClicked: settings.changeIcon()
                    }
                }
                Text { textFormat: Text.PlainText; visible: !settings.isGroup; text: QvTr.tr("Visibilité"); color: dialog.colors.muted; font.pixelSize: 12 }
                QvComboBox {
                    objectName: "room-settings-visibility"
                    visible: !settings.isGroup
                    Layout.fillWidth: true
                    enabled: !settings.saving && !settings.official
                    model: [QvTr.tr("Public — tous les membres"), QvTr.tr("Privé — membres autorisés")]
                    currentIndex: settings.accessMode === "whitelist" ? 1 : 0
                    onActivated: index => settings.accessMode = index === 1 ? "whitelist" : "public"
                }
                Text {
                    objectName: "room-settings-official"
                    visible: !settings.isGroup && settings.official
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: QvTr.tr("Ce salon officiel reste public. Seul un administrateur peut le renommer ou le supprimer.")
                    color: dialog.colors.muted
                    wrapMode: Text.Wrap
                }
                Item { visible: settings.membersShown; implicitHeight: 12 }
                Text { textFormat: Text.PlainText; visible: settings.membersShown; text: QvTr.tr(settings.membersCaption); color: dialog.colors.text; font.weight: 700 }
                ListView {
                    objectName: "room-settings-members"
                    visible: settings.membersShown
                    Layout.fillWidth: true
                    Layout.preferredHeight: 260
                    clip: true
                    model: settings.candidates
                    delegate: QvCheckBox {
                        required property var modelData
                        objectName: "room-settings-member-" + modelData.id
                        width: ListView.view.width
                        text: modelData.name
                        checked: modelData.ticked
                        enabled: !settings.saving
                        onToggled: settings.setTicked(modelData.id, checked)
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "room-settings-cancel"; kind: "text"; text: QvTr.tr("Annuler"); enabled: !settings.saving; onClicked: dialog.closeRequested() },
        QvButton { objectName: "room-settings-save"; text: QvTr.tr("Enregistrer"); enabled: settings.saveEnabled; onClicked: settings.save() }
    ]
}
