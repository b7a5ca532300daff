import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Profile
import Quorvane.Conversations

// The content of a loaded profile, top to bottom: header band with the avatar, names and badges, the server
// line, pronouns, presence, custom status, QvTr.asWritten("À propos"), the activity cards, the actions, roles, links,
// connections, statistics, recent activity and the joined line.
Flickable {
    id: view
    property QtObject model: null
    property var content: ({})
    property var colors: QvTheme.palette
    property bool themed: false
    property Component avatar: null
    property Item frame: null
    readonly property string presence: content.presence || "offline"
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    C.ScrollBar.vertical: C.ScrollBar {}

    function openLink(address) { view.model.openLink(address) }

    Component {
        id: reportDialog
        MemberReportDialog {}
    }

    ColumnLayout {
        id: column
        width: view.width
        spacing: 0

        // --- header: banner over the member's colour, the close button, the avatar with its presence dot
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 168
            Rectangle {
                id: band
                objectName: "member-profile-header"
                width: parent.width
                height: 124
                color: view.themed ? "transparent" : view.content.color
                gradient: view.themed ? null : bandGradient
                Gradient {
                    id: bandGradient
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.alpha(view.content.color || "#7e8ee7", 0.92) }
                    GradientStop { position: 1; color: view.colors.panel }
                }
                Image {
                    objectName: "member-profile-banner"
                    anchors.fill: parent
                    source: view.content.banner || ""
                    fillMode: Image.PreserveAspectCrop
                    visible: status === Image.Ready
                }
                QvIconButton {
                    objectName: "member-profile-close"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/close.svg"
                    icon.color: "white"
                    toolTip: QvTr.tr("Fermer le profil")
                    Accessible.name: QvTr.tr("Fermer le profil")
                    background: Rectangle { implicitWidth: 36; implicitHeight: 36; radius: 18; color: "#66000000" }
                    padding: 8
                    onClicked: view.frame.close()
                }
            }
            Rectangle {
                objectName: "member-profile-avatar-ring"
                x: 20
                y: 124 - 50
                width: 96
                height: 96
                radius: 48
                color: view.colors.raised
            }
            Loader {
                objectName: "member-profile-avatar"
                x: 26
                y: 124 - 44
                width: 84
                height: 84
                sourceComponent: view.avatar ? view.avatar : initials
                onLoaded: {
                    if (item.userName !== undefined) {
                        item.userName = Qt.binding(() => view.content.name || "")
                        item.profileColor = Qt.binding(() => view.content.color || "")
                        item.source = Qt.binding(() => view.content.avatar || "")
                        item.size = 84
                    }
                }
            }
            Rectangle {
                objectName: "member-profile-presence-dot"
                x: 26 + 84 - 22
                y: 124 - 44 + 84 - 22
                width: 22
                height: 22
                radius: 11
                color: HomeLook.presenceColor(view.presence)
                border.color: view.colors.raised
                border.width: 4
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 10

            Flow {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "member-profile-name"
                    text: view.content.name || ""
                    textFormat: Text.PlainText
                    color: view.colors.text
                    font.pixelSize: 24
                    font.weight: Font.ExtraBold
                    font.family: QvTheme.data.fontFamily
                }
                Loader {
                    active: !!view.content.serverTag && typeof view.content.serverTag === "object"
                    source: active ? "qrc:/qt/qml/Quorvane/Communities/ServerTagBadge.qml" : ""
                    onLoaded: { item.memberId = Qt.binding(() => view.content.memberId); item.tag = Qt.binding(() => view.content.serverTag) }
                }
                ProfileBadges { badges: view.content.badges || [] }
            }
            TextEdit {
                objectName: "member-profile-handle"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: "@" + (view.content.accountName || "")
                color: view.colors.muted
                font.pixelSize: 14
                font.family: QvTheme.data.fontFamily
            }
            StreamerSensitive {
                objectName: "member-profile-personalization"
                Layout.fillWidth: true
                message: QvTr.asWritten("Masqué — mode streamer")
                visible: details.shown
                ProfilePersonalizationDetails {
                    id: details
                    width: parent.width
                    value: view.content.personalization
                    colors: view.colors
                }
            }
            Text {
                objectName: "member-profile-server"
                Layout.fillWidth: true
                visible: text !== ""
                text: view.content.serverLine || ""
                textFormat: Text.PlainText
                color: view.colors.muted
                font.pixelSize: 12
                font.family: QvTheme.data.fontFamily
            }
            Rectangle {
                objectName: "member-profile-pronouns"
                visible: !!view.content.pronouns
                implicitWidth: pronouns.implicitWidth + 20
                implicitHeight: pronouns.implicitHeight + 8
                radius: height / 2
                color: view.colors.panel
                border.color: view.colors.line
                Text {
                    id: pronouns
                    anchors.centerIn: parent
                    text: QvTr.asWritten("Pronoms · ") + (view.content.pronouns || "")
                    textFormat: Text.PlainText
                    color: view.colors.text
                    font.pixelSize: 12
                    font.family: QvTheme.data.fontFamily
                }
            }
            RowLayout {
                spacing: 8
                CI.IconImage {
                    source: HomeLook.icon(HomeLook.presenceIcon(view.presence))
                    sourceSize: Qt.size(16, 16)
                    color: HomeLook.presenceColor(view.presence)
                }
                Text {
                    objectName: "member-profile-presence"
                    text: QvTr.tr(HomeLook.presenceLabel(view.presence))
                    textFormat: Text.PlainText
                    color: view.colors.text
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
            }
            RowLayout {
                visible: !!view.content.customStatus
                spacing: 8
                CI.IconImage {
                    source: "qrc:/qt/qml/Quorvane/Profile/icons/chat.svg"
                    sourceSize: Qt.size(16, 16)
                    color: view.colors.muted
                }
                Text {
                    objectName: "member-profile-status"
                    Layout.fillWidth: true
                    text: view.content.customStatus || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: view.colors.text
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
            }

            ProfileSection {
                Layout.fillWidth: true
                Layout.topMargin: 6
                colors: view.colors
                title: QvTr.asWritten("À propos")
            }
            Text {
                Layout.fillWidth: true
                objectName: "member-profile-bio"
                text: view.content.bio ? view.content.bio : QvTr.asWritten("Ce membre n’a pas encore ajouté de description.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: view.content.bio ? view.colors.text : view.colors.muted
                font.pixelSize: 13
                font.family: QvTheme.data.fontFamily
            }

            GameActivityCard {
                Layout.fillWidth: true
                // The view's own width less the column's margins: it is known before any layout runs.
                layoutWidth: view.width - 48
                visible: !!view.content.gameActivity
                name: view.content.gameActivity || ""
                startedAt: view.content.gameStartedAt
                artwork: view.content.gameArtwork || ""
                iconLoader: (view.model && view.model.gameIconLoader) || null
                iconIdentity: view.content.gameIconIdentity || ""
                colors: view.colors
            }
            SpotifyActivityCard { Layout.fillWidth: true; layoutWidth: view.width - 48; activity: view.content.spotify; colors: view.colors }
            LiveActivityCard { Layout.fillWidth: true; layoutWidth: view.width - 48; activity: view.content.live; colors: view.colors }

            // --- actions
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 8
                QvButton {
                    objectName: "member-profile-share"
                    visible: view.content.own === true
                    kind: "outlined"
                    icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/qr.svg"
                    text: QvTr.tr("Partager mon profil")
                    onClicked: FriendShare.show(view, view.content.accountName || "")
                }
                QvButton {
                    objectName: "member-profile-edit-server"
                    visible: view.content.canEditServerProfile === true
                    kind: "outlined"
                    icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/edit.svg"
                    text: QvTr.tr("Modifier mon profil sur ce serveur")
                    onClicked: view.model.editServerProfile(view)
                }
                QvButton {
                    objectName: "member-profile-message"
                    visible: view.content.own === false
                    kind: "filled"
                    icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/send.svg"
                    text: QvTr.tr("Envoyer un message")
                    onClicked: view.model.sendMessage()
                }
                QvButton {
                    objectName: "member-profile-report"
                    visible: view.content.own === false
                    kind: "outlined"
                    icon.source: "qrc:/qt/qml/Quorvane/Profile/icons/flag.svg"
                    text: QvTr.tr("Signaler ce membre")
                    onClicked: AccountDialog.show(view, reportDialog, { properties: {
                        controller: view.model.controller, accountId: view.model.accountId,
                        memberId: view.model.userId, memberName: view.content.name || "" } })
                }
            }

            ProfileSection {
                Layout.fillWidth: true
                visible: view.content.showRoles === true
                colors: view.colors
                title: QvTr.asWritten("Rôles sur ce serveur")
            }
            Flow {
                Layout.fillWidth: true
                objectName: "member-profile-roles"
                visible: view.content.showRoles === true
                Layout.preferredHeight: childrenRect.height
                spacing: 6
                Repeater {
                    model: view.content.roles || []
                    delegate: Rectangle {
                        required property var modelData
                        height: roleText.implicitHeight + 8
                        width: roleText.implicitWidth + 30
                        radius: height / 2
                        color: "transparent"
                        border.color: view.colors.line
                        Rectangle { x: 8; anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 4; color: modelData.color }
                        Text {
                            id: roleText
                            x: 21
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            textFormat: Text.PlainText
                            color: view.colors.text
                            font.pixelSize: 11
                        }
                    }
                }
                QvText {
                    visible: (view.content.roles || []).length === 0
                    source: "Aucun rôle attribué."
                    color: view.colors.muted
                    font.pixelSize: 13
                }
            }

            // The chips' rows take the column's width from the view, as the cards do: a width that the column
            // hands out while it lays itself out leaves the block at the height of chips stacked one per row.
            StreamerSensitive {
                objectName: "member-profile-links"
                Layout.fillWidth: true
                visible: (view.content.links || []).length > 0
                Flow {
                    width: view.width - 48
                    spacing: 8
                    Repeater {
                        model: view.content.links || []
                        delegate: ProfileLinkChip {
                            required property var modelData
                            address: modelData.address
                            colors: view.colors
                            onOpenRequested: address => view.openLink(address)
                        }
                    }
                }
            }

            ProfileSection {
                Layout.fillWidth: true
                visible: (view.content.connections || []).length > 0
                colors: view.colors
                title: QvTr.asWritten("Connexions")
            }
            StreamerSensitive {
                Layout.fillWidth: true
                objectName: "member-profile-connections"
                visible: (view.content.connections || []).length > 0
                Flow {
                    width: view.width - 48
                    spacing: 8
                    Repeater {
                        model: view.content.connections || []
                        delegate: ProfileConnectionChip {
                            required property var modelData
                            platform: modelData.platform
                            label: modelData.label
                            address: modelData.address
                            colors: view.colors
                            onOpenRequested: address => view.openLink(address)
                        }
                    }
                }
            }

            ProfileSection {
                Layout.fillWidth: true
                colors: view.colors
                title: QvTr.asWritten("Statistiques")
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: view.content.stats || []
                    delegate: ProfileStat {
                        required property var modelData
                        objectName: "member-profile-stat-" + modelData.key
                        value: modelData.value
                        label: modelData.label
                        colors: view.colors
                    }
                }
            }

            ProfileSection {
                Layout.fillWidth: true
                colors: view.colors
                title: QvTr.asWritten("Activité récente")
            }
            // A layout, not a positioner: the column's layout then counts every row's height (a Column of rows
            // was counted at its first row, and the join date below was drawn over the others).
            ColumnLayout {
                objectName: "member-profile-activities"
                Layout.fillWidth: true
                spacing: 6
                QvLayoutRepeater {
                    model: view.content.activities || []
                    delegate: ProfileActivity {
                        required property var modelData
                        Layout.fillWidth: true
                        label: modelData.label
                        date: modelData.date
                        colors: view.colors
                    }
                }
                QvText {
                    objectName: "member-profile-no-activity"
                    visible: (view.content.activities || []).length === 0
                    source: "Aucune activité publique récente."
                    color: view.colors.muted
                    font.pixelSize: 13
                }
            }

            Text {
                objectName: "member-profile-joined"
                Layout.topMargin: 6
                text: view.content.joined || ""
                textFormat: Text.PlainText
                color: view.colors.faint
                font.pixelSize: 12
                font.family: QvTheme.data.fontFamily
            }
        }
    }

    Component {
        id: initials
        Rectangle {
            property string userName: ""
            property string profileColor: ""
            property url source: ""
            property real size: 84
            id: initialsAvatar
            radius: width / 2
            color: profileColor !== "" ? profileColor : view.colors.accentSoft
            Text { anchors.centerIn: parent; text: parent.userName.substring(0, 1).toUpperCase(); textFormat: Text.PlainText; color: "white"; font.pixelSize: 30; font.weight: Font.Bold }
            // The hidden image says when the picture is ready; the rounded picture draws it cut to the circle
            // (a rectangle's clip is square).
            Image { id: uploaded; visible: false; source: initialsAvatar.source; asynchronous: true; sourceSize: Qt.size(168, 168) }
            QvRoundedPicture {
                objectName: "member-profile-avatar-picture"
                anchors.fill: parent
                visible: ready
                source: uploaded.status === Image.Ready ? uploaded.source : ""
                ready: source.toString() !== ""
                pictureWidth: uploaded.implicitWidth
                pictureHeight: uploaded.implicitHeight
                radius: width / 2
            }
        }
    }
}
