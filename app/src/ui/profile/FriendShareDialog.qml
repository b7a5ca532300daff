import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Profile

// QvTr.asWritten("Mon QR code Quorvane"): the member's friend link as a QR code made on the device, and as text to copy.
// Opened through FriendShare.show with the account name.
QvDialog {
    id: dialog
    property string username: ""
    objectName: "friend-share-dialog"
    title: QvTr.asWritten("Mon QR code Quorvane")
    preferredWidth: 440
    readonly property Item frameArea: Qv.navigatorOf(dialog)

    FriendShareDialogState {
        id: share
        username: dialog.username
    }

    C.ScrollView {
        width: parent.width
        implicitHeight: Math.min(body.implicitHeight, (dialog.frameArea ? dialog.frameArea.height : 720) - 190)
        contentWidth: availableWidth
        clip: true
        StreamerSensitive {
            objectName: "friend-share-masked"
            width: parent.width
            implicitHeight: isMasked ? 24 : body.implicitHeight
            ColumnLayout {
                id: body
                width: parent.width
                spacing: 10
                Text {
                    objectName: "friend-share-username"
                    Layout.fillWidth: true
                    text: dialog.username
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: QvTheme.palette.text
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    Layout.fillWidth: true
                    text: QvTr.asWritten("Votre ami peut scanner ce code avec l’appareil photo de son téléphone, puis confirmer la demande sur Quorvane.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.palette.muted
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
                FriendQrCode {
                    objectName: "friend-share-code"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: height
                    Layout.preferredHeight: Math.max(144, Math.min(320, (dialog.frameArea ? dialog.frameArea.width : 440) - 72))
                    visible: share.valid
                    link: share.link
                    Accessible.name: QvTr.asWritten("QR code de votre profil Quorvane")
                    Accessible.role: Accessible.Graphic
                }
                Text {
                    objectName: "friend-share-invalid"
                    Layout.fillWidth: true
                    visible: !share.valid
                    text: QvTr.asWritten("Pseudo invalide")
                    textFormat: Text.PlainText
                    color: QvTheme.data.error
                    font.pixelSize: 13
                }
                Text {
                    text: QvTr.asWritten("Lien de votre profil")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.muted
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    font.family: QvTheme.data.fontFamily
                }
                QvTextField {
                    id: linkField
                    objectName: "friend-share-link"
                    Layout.fillWidth: true
                    readOnly: true
                    text: share.link
                    onPressed: Qt.callLater(linkField.selectAll)
                    onActiveFocusChanged: if (activeFocus) Qt.callLater(linkField.selectAll)
                }
                Text {
                    Layout.fillWidth: true
                    text: QvTr.asWritten("Le QR est généré sur votre appareil, sans service externe.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.palette.faint
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    objectName: "friend-share-message"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: share.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: QvTheme.palette.accent
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
            }
        }
    }

    actions: [
        StreamerSensitive {
            QvButton {
                id: copyButton
                objectName: "friend-share-copy"
                kind: "outlined"
                enabled: share.valid
                icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/copy.svg"
                text: QvTr.asWritten("Copier le lien")
                onClicked: share.copy()
            }
        },
        QvButton { objectName: "friend-share-close"; kind: "text"; text: QvTr.asWritten("Fermer"); onClicked: dialog.close() }
    ]
}
