import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// Creates or changes a voice channel of the chat section: a name, a member limit or a private member
// list. Everything it shows and sends comes from the model.
Item {
    id: root
    required property QtObject model
    implicitWidth: 420
    implicitHeight: frame.implicitHeight

    QvDialog {
        id: frame
        objectName: "_VoiceChannelDialog"
        width: 420
        preferredWidth: 420
        title: root.model.title
        // Its holder lays it out and closes it: Escape cancels as the cancel button does (not while saving).
        closable: !root.model.saving
        signal dismissed()
        onDismissed: root.model.cancel()

        ColumnLayout {
            width: parent.width
            spacing: 10
            QvLabel { text: QvTr.tr("Nom du salon vocal") }
            QvTextField {
                objectName: "voice-dialog-name"
                Layout.fillWidth: true
                text: root.model.name
                maxCodePoints: 40
                focus: true
                onTextEdited: root.model.name = text
                onAccepted: root.model.save()
            }
            Text {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignRight
                text: Qv.codePointCount(root.model.name) + "/40"
                color: QvTheme.palette.faint
                font.pixelSize: 11
            }
            RowLayout {
                visible: !root.model.official
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    QvLabel { text: QvTr.tr("Salon vocal privé") }
                    QvLabel {
                        text: QvTr.tr("Visible et accessible uniquement aux membres choisis.")
                        secondary: true
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                QvSwitch {
                    objectName: "voice-dialog-private"
                    checked: root.model.privateChannel
                    onToggled: root.model.privateChannel = checked
                }
            }
            ColumnLayout {
                visible: root.model.showLimit
                Layout.fillWidth: true
                spacing: 4
                QvLabel { text: QvTr.tr("Limite de membres") }
                QvTextField {
                    objectName: "voice-dialog-limit"
                    Layout.fillWidth: true
                    text: root.model.memberLimit
                    maxCodePoints: 2
                    inputMethodHints: Qt.ImhDigitsOnly
                    onTextEdited: root.model.memberLimit = text
                }
                QvLabel { text: QvTr.tr("0 = sans limite"); secondary: true }
            }
            ColumnLayout {
                visible: root.model.showMembers
                Layout.fillWidth: true
                spacing: 2
                QvLabel { text: QvTr.tr("Membres autorisés"); font.bold: true }
                QvLayoutRepeater {
                    model: root.model.memberRows
                    delegate: QvCheckBox {
                        required property var modelData
                        objectName: "voice-dialog-member-" + modelData.id
                        text: modelData.name
                        checked: modelData.checked
                        onToggled: root.model.toggleMember(modelData.id, checked)
                        contentItem: Text {
                            textFormat: Text.PlainText
                            leftPadding: parent.indicator.width + 8
                            text: parent.text
                            color: QvTheme.palette.text
                            font.pixelSize: 13
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
            Text {
                objectName: "voice-dialog-notice"
                visible: root.model.notice !== ""
                Layout.fillWidth: true
                text: root.model.noticeTranslated ? QvTr.tr(root.model.notice) : root.model.notice
                color: QvTheme.data.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
            }
        }
        actions: [
            QvButton {
                kind: "text"
                text: QvTr.tr("Annuler")
                enabled: !root.model.saving
                onClicked: root.model.cancel()
            },
            QvButton {
                objectName: "voice-dialog-confirm"
                text: root.model.confirmLabel
                enabled: !root.model.saving
                onClicked: root.model.save()
            }
        ]
    }
}
