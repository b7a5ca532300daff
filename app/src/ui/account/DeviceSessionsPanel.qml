import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Account

// The devices signed in to the member's account, each signed out after a question. Texts as written.
Item {
    id: panel
    property var memberId: 0
    // The heading stays out where the panel's frame already shows it as its title.
    property bool headingShown: true
    signal sessionEnded()
    objectName: "device-sessions-panel"

    DeviceSessionsPanelModel {
        id: devices
        memberId: panel.memberId
        onSessionEnded: panel.sessionEnded()
    }

    function ask(index) {
        const question = devices.askRevoke(index)
        if (question.title === undefined)
            return
        const route = Qv.showDialog(panel, confirmDialog, { properties: {
            title: question.title,
            text: QvTr.asWritten("La session et sa connexion persistante seront révoquées. Une nouvelle authentification sera nécessaire."),
            confirmText: QvTr.asWritten("Déconnecter") } })
        if (route)
            route.then(value => { if (value === true) devices.revoke(index, question.token) })
    }
    Component { id: confirmDialog; AccountConfirmDialog {} }

    C.ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 10
            Text {
                objectName: "device-sessions-heading"
                Layout.fillWidth: true
                visible: panel.headingShown
                text: QvTr.asWritten("Appareils connectés")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 18
                font.weight: Font.Bold
                font.family: QvTheme.data.fontFamily
            }
            Text {
                Layout.fillWidth: true
                text: QvTr.asWritten("Déconnecter un appareil révoque aussi sa connexion persistante. Les dates indiquent la dernière activité, pas une présence en temps réel.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }
            RowLayout {
                spacing: 8
                QvButton {
                    objectName: "device-sessions-refresh"
                    kind: "outlined"
                    text: QvTr.asWritten("Actualiser")
                    enabled: !devices.busy && !devices.ended
                    onClicked: devices.load()
                }
                QvButton {
                    objectName: "device-sessions-revoke-others"
                    kind: "outlined"
                    foreground: QvTheme.data.error
                    text: QvTr.asWritten("Déconnecter les autres appareils")
                    enabled: devices.canRevokeOthers
                    onClicked: panel.ask(-1)
                }
            }
            C.ProgressBar { Layout.fillWidth: true; visible: devices.busy; indeterminate: true }
            Text {
                objectName: "device-sessions-error"
                Layout.fillWidth: true
                visible: text !== ""
                text: devices.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.data.error
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Text {
                objectName: "device-sessions-ended"
                Layout.fillWidth: true
                visible: devices.ended
                text: QvTr.asWritten("Cet appareil a été déconnecté.")
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.pixelSize: 14
                font.family: QvTheme.data.fontFamily
            }
            QvLayoutRepeater {
                model: devices.sessions
                delegate: Rectangle {
                    objectName: "device-session-" + index
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: card.implicitHeight + 24
                    radius: 12
                    color: QvTheme.palette.background
                    border.color: QvTheme.palette.line
                    RowLayout {
                        id: card
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        CI.IconImage {
                            objectName: "device-session-icon-" + modelData.icon
                            Layout.alignment: Qt.AlignTop
                            source: "qrc:/qt/qml/Quorvane/Account/icons/" + modelData.icon + ".svg"
                            sourceSize: Qt.size(24, 24)
                            color: QvTheme.palette.text
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "device-session-label"
                                Layout.fillWidth: true
                                text: modelData.label + (modelData.current ? QvTr.asWritten(" · Cet appareil") : "")
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: QvTheme.palette.text
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                font.family: QvTheme.data.fontFamily
                            }
                            Text {
                                Layout.fillWidth: true
                                text: QvTr.asWritten("Dernière activité : ") + modelData.lastSeen
                                textFormat: Text.PlainText
                                color: QvTheme.palette.muted
                                font.pixelSize: 12
                                font.family: QvTheme.data.fontFamily
                            }
                            Text {
                                Layout.fillWidth: true
                                text: QvTr.asWritten("Connexion : ") + modelData.created
                                textFormat: Text.PlainText
                                color: QvTheme.palette.muted
                                font.pixelSize: 12
                                font.family: QvTheme.data.fontFamily
                            }
                            Text {
                                visible: modelData.remembered
                                text: QvTr.asWritten("Connexion persistante")
                                textFormat: Text.PlainText
                                color: QvTheme.palette.muted
                                font.pixelSize: 12
                                font.family: QvTheme.data.fontFamily
                            }
                        }
                        QvButton {
                            objectName: "device-session-revoke-" + index
                            Layout.alignment: Qt.AlignVCenter
                            kind: "outlined"
                            text: modelData.current ? QvTr.asWritten("Me déconnecter") : QvTr.asWritten("Déconnecter")
                            enabled: !devices.busy && !devices.ended
                            onClicked: panel.ask(index)
                        }
                    }
                }
            }
        }
    }
}
