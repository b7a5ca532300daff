import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers

// The server as a member holding one role would see it: the simulated role, the server-wide values and,
// per channel, the main actions allowed. Read-only; its texts are shown as written.
QvDialog {
    id: dialog
    property var model: null
    property real screenHeight: 760
    signal dismissed()
    objectName: "ServerRolePreview"
    title: QvTr.tr("Voir le serveur comme un rôle")
    preferredWidth: 680

    ColumnLayout {
        width: parent.width
        height: dialog.screenHeight * 0.64
        spacing: 10
        QvLabel { text: QvTr.tr("Rôle simulé"); secondary: true }
        QvComboBox {
            objectName: "role-preview-role"
            Layout.fillWidth: true
            enabled: dialog.model.selectorEnabled
            model: dialog.model.roleOptions.map(option => option.label)
            currentIndex: {
                const options = dialog.model.roleOptions
                for (let i = 0; i < options.length; ++i)
                    if (options[i].value === dialog.model.roleId)
                        return i
                return 0
            }
            onActivated: (index) => dialog.model.chooseRole(dialog.model.roleOptions[index].value)
        }
        QvLabel {
            objectName: "role-preview-session"
            visible: dialog.model.state === "session"
            text: QvTr.tr("La session a changé. Fermez cet aperçu.")
        }
        C.BusyIndicator { visible: dialog.model.state === "loading"; running: visible; Layout.alignment: Qt.AlignHCenter }
        ColumnLayout {
            visible: dialog.model.state === "failed"
            QvLabel { objectName: "role-preview-error"; text: dialog.model.errorText; Layout.fillWidth: true; wrapMode: Text.Wrap }
            QvButton { text: QvTr.tr("Réessayer"); onClicked: dialog.model.retry() }
        }
        Flickable {
            visible: dialog.model.state === "loaded"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: loaded.implicitHeight
            ColumnLayout {
                id: loaded
                width: parent.width
                spacing: 8
                QvLabel {
                    Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true
                    text: QvTr.tr("Simulation en lecture seule : base du serveur, rôle par défaut et rôle sélectionné. Les autres rôles et permissions individuelles ne sont pas simulés.")
                }
                QvLabel {
                    Layout.fillWidth: true; wrapMode: Text.Wrap; secondary: true
                    text: QvTr.tr("Seuls les réglages enregistrés sont pris en compte. Aucun message ni participant réel n’est affiché.")
                }
                QvLabel { visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialog.model.notice }
                QvButton {
                    id: baseToggle
                    property bool open: false
                    objectName: "role-preview-base-toggle"
                    kind: "text"
                    icon.source: "qrc:/quorvane/servers/icons/" + (open ? "chevron-down" : "chevron-right") + ".svg"
                    text: QvTr.tr("Permissions générales")
                    onClicked: open = !open
                }
                Flow {
                    visible: baseToggle.open
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater { model: dialog.model.basePermissions; delegate: chip }
                }
                QvLabel { visible: dialog.model.noChannel; text: QvTr.tr("Aucun salon visible pour ce rôle.") }
                QvLayoutRepeater {
                    model: dialog.model.categories
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 6
                        QvLabel { text: modelData.name; font.weight: Font.Bold }
                        QvLayoutRepeater {
                            model: modelData.channels
                            delegate: Rectangle {
                                required property var modelData
                                Layout.fillWidth: true
                                implicitHeight: channelColumn.implicitHeight + 16
                                radius: 10
                                color: QvTheme.palette.panel
                                border.color: QvTheme.palette.line
                                ColumnLayout {
                                    id: channelColumn
                                    x: 8; y: 8
                                    width: parent.width - 16
                                    RowLayout {
                                        spacing: 4
                                        ServerIcon {
                                            objectName: modelData.voice ? "role-preview-voice-icon" : "role-preview-hash-icon"
                                            iconName: modelData.voice ? "voice" : "hash"
                                            color: QvTheme.palette.text
                                        }
                                        QvLabel { objectName: "role-preview-channel-name"; text: modelData.name }
                                    }
                                    Flow {
                                        Layout.fillWidth: true
                                        spacing: 6
                                        Repeater { model: modelData.chips; delegate: chip }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: chip
        Rectangle {
            required property var modelData
            objectName: "role-preview-chip"
            implicitWidth: chipRow.implicitWidth + 16
            implicitHeight: 24
            radius: 12
            color: "transparent"
            border.color: modelData.granted ? "#66bb6a" : "#ef5350"
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                ServerIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: modelData.granted ? "check" : "block"
                    size: 13
                    color: modelData.granted ? "#66bb6a" : "#ef5350"
                }
                QvLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 11
                    text: QvTr.tr("{label} :", { label: modelData.label }) + " " + (modelData.granted ? QvTr.tr("autorisé") : QvTr.tr("refusé"))
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "role-preview-close"; kind: "text"; text: QvTr.tr("Fermer l’aperçu"); onClicked: dialog.dismissed() }
    ]
}
