import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// One member's profile: the header band in the member's colour with the avatar, the names, pronouns and
// custom status, and the "À propos" text. Opened through MemberProfile.show; loads once when it opens.
QvDialog {
    id: dialog
    property QtObject controller: null
    property var userId: 0
    property var serverId: 0
    property Component avatar: null
    objectName: "member-profile"
    preferredWidth: 420
    readonly property var colors: QvTheme.palette
    readonly property var shown: profile.profile

    MemberProfileState {
        id: profile
        controller: dialog.controller
        userId: dialog.userId
        serverId: dialog.serverId
    }
    Component.onCompleted: profile.load()

    Item {
        width: 372
        implicitHeight: profile.loading || profile.error !== "" ? 160 : column.implicitHeight
        C.BusyIndicator { anchors.centerIn: parent; running: profile.loading; visible: profile.loading }
        Text {
            objectName: "member-profile-error"
            visible: !profile.loading && profile.error !== ""
            anchors.centerIn: parent
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: QvTr.tr(profile.error)
            color: dialog.colors.muted
        }
        ColumnLayout {
            id: column
            visible: !profile.loading && profile.error === "" && dialog.shown.name !== undefined
            width: parent.width
            spacing: 8
            Rectangle {
                objectName: "member-profile-header"
                Layout.fillWidth: true
                Layout.preferredHeight: 72
                radius: 10
                color: dialog.shown.color || "#7e8ee7"
                // The avatar is ringed in the raised colour: without it, an avatar of the member's colour (the
                // initials' circle) melts into the band of that same colour.
                Rectangle {
                    objectName: "member-profile-avatar-ring"
                    x: 12
                    y: 24
                    width: 80
                    height: 80
                    radius: 40
                    color: dialog.colors.raised
                }
                Loader {
                    objectName: "member-profile-avatar"
                    x: 16
                    y: 28
                    width: 72
                    height: 72
                    sourceComponent: dialog.avatar ? dialog.avatar : initials
                    onLoaded: {
                        if (item.userName !== undefined) {
                            item.userName = Qt.binding(() => dialog.shown.name || "")
                            item.profileColor = Qt.binding(() => dialog.shown.color || "")
                            item.source = Qt.binding(() => dialog.shown.avatar || "")
                            item.size = 72
                            if (item.presenceStatus !== undefined)
                                item.presenceStatus = Qt.binding(() => dialog.shown.presence || "")
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 28 }
            Text {
                objectName: "member-profile-name"
                Layout.fillWidth: true
                text: dialog.shown.name || ""
                color: dialog.colors.text
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "member-profile-handle"
                Layout.fillWidth: true
                text: "@" + (dialog.shown.handle || "") + (dialog.shown.pronouns ? "  ·  " + dialog.shown.pronouns : "")
                color: dialog.colors.muted
                textFormat: Text.PlainText
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Text {
                objectName: "member-profile-status"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialog.shown.customStatus || ""
                color: dialog.colors.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            QvText {
                visible: !!dialog.shown.bio
                Layout.topMargin: 6
                source: "À propos"
                color: dialog.colors.muted
                font.pixelSize: 11
                font.weight: Font.ExtraBold
                font.capitalization: Font.AllUppercase
            }
            Text {
                objectName: "member-profile-bio"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialog.shown.bio || ""
                textFormat: Text.PlainText
                color: dialog.colors.text
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        Component {
            id: initials
            Rectangle {
                property string userName: ""
                property string profileColor: ""
                property url source: ""
                property real size: 72
                radius: width / 2
                color: profileColor !== "" ? profileColor : dialog.colors.accentSoft
                border.color: dialog.colors.raised
                border.width: 4
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: parent.userName.substring(0, 1).toUpperCase(); color: "white"; font.pixelSize: 26; font.weight: 700 }
            }
        }
    }
    actions: [
        QvButton {
            objectName: "member-profile-retry"
            visible: !profile.loading && profile.error !== ""
            kind: "outlined"
            text: QvTr.tr("Réessayer")
            onClicked: profile.load()
        },
        QvButton { objectName: "member-profile-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]
}
