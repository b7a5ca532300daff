import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Conversations
import Quorvane.Profile

// The signed-in member at the foot of a navigation pane: the avatar with its presence dot, the name and the
// presence; a tap opens the member's own profile. An empty box while nobody is signed in.
Item {
    id: footer
    // The home window's state (its member and presence) and the controller the profile is loaded through.
    property QtObject home: null
    property QtObject controller: null
    readonly property bool signedIn: home !== null && home.userId > 0
    readonly property string presence: signedIn ? home.presenceStatus : "offline"
    objectName: "sidebar-profile-footer"
    implicitHeight: signedIn ? 58 : 0

    function openProfile() {
        if (footer.signedIn)
            MemberProfile.show(footer, footer.controller, footer.home.userId, 0, profileAvatar)
    }
    Component { id: profileAvatar; Avatar {} }

    C.AbstractButton {
        id: row
        objectName: "sidebar-profile-row"
        visible: footer.signedIn
        anchors.fill: parent
        hoverEnabled: true
        Accessible.name: footer.signedIn ? footer.home.userName : ""
        onClicked: footer.openProfile()
        background: Rectangle {
            color: QvTheme.palette.raised
            Rectangle { anchors.fill: parent; color: row.down || row.hovered ? QvTheme.data.highlight : "transparent" }
            Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: QvTheme.palette.line }
        }
        contentItem: RowLayout {
            spacing: 10
            Item {
                Layout.leftMargin: 12
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                Avatar {
                    objectName: "sidebar-profile-avatar"
                    size: 34
                    userName: footer.signedIn ? footer.home.userName : ""
                    profileColor: footer.signedIn ? footer.home.profileColor : ""
                    source: footer.signedIn ? footer.home.avatarSource : ""
                }
                // The presence dot, ringed in the footer's colour, at the avatar's lower right.
                Rectangle {
                    objectName: "sidebar-profile-presence-dot"
                    width: 12
                    height: 12
                    radius: 6
                    x: 34 - 10
                    y: 34 - 10
                    color: HomeLook.presenceColor(footer.presence)
                    border.color: QvTheme.palette.raised
                    border.width: 2
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 12
                spacing: 1
                Text {
                    objectName: "sidebar-profile-name"
                    Layout.fillWidth: true
                    text: footer.signedIn ? footer.home.userName : ""
                    color: QvTheme.palette.text
                    textFormat: Text.PlainText
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "sidebar-profile-presence"
                    Layout.fillWidth: true
                    text: QvTr.tr(HomeLook.presenceLabel(footer.presence))
                    color: QvTheme.palette.muted
                    textFormat: Text.PlainText
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
