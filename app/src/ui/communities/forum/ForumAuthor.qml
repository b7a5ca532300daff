import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The author line of a thread or a reply: the picture, the name in bold and the date under it. A click on the
// picture or the name opens the member's profile within the forum's server.
RowLayout {
    id: line
    property QtObject controller
    property var serverId: 0
    property string author: ""
    property string profileColor: "#7c8cff"
    property var userId: 0
    property string avatarSource: ""
    property string date: ""
    property bool compact: false
    // Draws the picture (the home window's avatar); none shows the initials' circle.
    property Component avatar
    readonly property bool opensProfile: Number(userId) >= 1

    function openProfile() {
        if (line.opensProfile)
            MemberProfile.show(line, line.controller, Number(line.userId), Number(line.serverId) || 0, line.avatar)
    }
    spacing: 10
    Loader {
        objectName: "forum-author-avatar"
        readonly property real size: line.compact ? 32 : 38
        Layout.preferredWidth: size
        Layout.preferredHeight: size
        sourceComponent: line.avatar ? line.avatar : initials
        onLoaded: {
            item.size = size
            if (item.userName !== undefined) {
                item.userName = Qt.binding(() => line.author !== "" ? line.author : QvTr.tr("Membre"))
                item.profileColor = Qt.binding(() => line.profileColor)
                item.source = Qt.binding(() => line.avatarSource)
            }
        }
        TapHandler { enabled: line.opensProfile; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: line.openProfile() }
        HoverHandler { enabled: line.opensProfile; cursorShape: Qt.PointingHandCursor }
    }
    Component {
        id: initials
        Rectangle {
            property real size: 32
            width: size; height: size; radius: size / 2
            color: line.profileColor
            Text {
                anchors.centerIn: parent
                text: (line.author !== "" ? line.author : QvTr.tr("Membre")).substring(0, 1).toUpperCase()
                textFormat: Text.PlainText
                color: "white"
                font.weight: Font.Black
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text {
            objectName: "forum-author-name"
            Layout.fillWidth: true
            text: line.author !== "" ? line.author : QvTr.tr("Membre")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: QvTheme.palette.text
            font.family: QvTheme.data.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            TapHandler { enabled: line.opensProfile; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: line.openProfile() }
            HoverHandler { enabled: line.opensProfile; cursorShape: Qt.PointingHandCursor }
        }
        Text {
            objectName: "forum-author-date"
            visible: line.date !== ""
            text: line.date
            textFormat: Text.PlainText
            color: QvTheme.palette.muted
            font.family: QvTheme.data.fontFamily
            font.pixelSize: 11
        }
    }
}
