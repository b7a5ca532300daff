import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// "Codes d’invitation": the codes that registration asks for, made and withdrawn by site administrators.
// Opened through Qv.showDialog; masked as a whole while streamer mode hides invitations.
QvDialog {
    id: dialog
    objectName: "_RegistrationInviteCodesDialog"
    title: QvTr.tr("Codes d’invitation")
    preferredWidth: 608

    RegistrationCodesState {
        id: codes
        onNotice: text => { notice.text = text; noticeTimer.restart() }
    }
    Component.onCompleted: codes.open()
    Component.onDestruction: codes.dismiss()

    StreamerSensitive {
        objectName: "registration-codes-content"
        width: 560
        height: 360
        kind: QvStreamerMode.Invites
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                QvTextField {
                    objectName: "registration-code-label"
                    Layout.fillWidth: true
                    placeholderText: QvTr.tr("Libellé (facultatif)")
                    text: codes.label
                    onTextEdited: codes.label = text
                }
                QvTextField {
                    objectName: "registration-code-uses"
                    Layout.preferredWidth: 135
                    Layout.leftMargin: 10
                    placeholderText: QvTr.tr("Utilisations")
                    inputMethodHints: Qt.ImhDigitsOnly
                    text: codes.uses
                    onTextEdited: codes.uses = text
                }
                QvIconButton {
                    objectName: "registration-code-create"
                    Layout.leftMargin: 8
                    icon.source: "qrc:/quorvane/rooms/icons/plus.svg"
                    icon.color: QvTheme.data.onPrimary
                    toolTip: QvTr.tr("Créer et copier un code")
                    enabled: !codes.busy
                    background: Rectangle { implicitWidth: 44; implicitHeight: 44; radius: 22; color: QvTheme.palette.accent; opacity: parent.enabled ? 1 : 0.5 }
                    onClicked: codes.createCode()
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 14
                C.BusyIndicator {
                    objectName: "registration-codes-loading"
                    anchors.centerIn: parent
                    visible: codes.loading
                    running: visible
                }
                ListView {
                    objectName: "registration-codes-list"
                    anchors.fill: parent
                    visible: !codes.loading
                    clip: true
                    model: codes.codes
                    delegate: Item {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "registration-code-" + modelData.id
                        width: ListView.view.width
                        height: 52
                        Rectangle { visible: row.index > 0; width: parent.width; height: 1; color: QvTheme.palette.line }
                        Column {
                            anchors { left: parent.left; leftMargin: 4; right: revoke.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                            Text {
                                objectName: "registration-code-text-" + row.modelData.id
                                width: parent.width
                                textFormat: Text.PlainText
                                text: row.modelData.code
                                color: QvTheme.palette.text
                                font.pixelSize: 14
                                font.weight: Font.ExtraBold
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "registration-code-line-" + row.modelData.id
                                width: parent.width
                                textFormat: Text.PlainText
                                text: row.modelData.line
                                color: QvTheme.palette.muted
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                        QvIconButton {
                            id: revoke
                            objectName: "registration-code-revoke-" + row.modelData.id
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            visible: !row.modelData.revoked
                            width: visible ? implicitWidth : 0
                            icon.source: "qrc:/quorvane/rooms/icons/lock.svg"
                            toolTip: QvTr.tr("Révoquer")
                            onClicked: codes.revokeCode(row.modelData.id)
                        }
                    }
                }
            }
        }
    }
    C.Popup {
        id: notice
        objectName: "registration-codes-notice"
        property string text: ""
        parent: T.Overlay.overlay
        x: (parent ? parent.width - width : 0) / 2
        y: (parent ? parent.height : 0) - height - 90
        visible: text !== ""
        closePolicy: C.Popup.NoAutoClose
        background: Rectangle { radius: 8; color: QvTheme.palette.raised; border.color: QvTheme.palette.line }
        contentItem: Text { textFormat: Text.PlainText; text: notice.text; color: QvTheme.palette.text; font.pixelSize: 14 }
        Timer { id: noticeTimer; interval: 4000; onTriggered: notice.text = "" }
    }
    actions: [ QvButton { objectName: "registration-codes-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() } ]
}
