import QtQuick
import Quorvane.Foundation

// The round picture of an advertisement: its icon, or its title's initials on the soft accent colour; an icon
// that does not load leaves the plain circle.
Rectangle {
    id: avatar
    property var card: ({})
    readonly property string iconSource: card && card.iconSource ? card.iconSource : ""
    width: radius * 2
    height: radius * 2
    color: QvTheme.palette.accentSoft
    Text {
        anchors.centerIn: parent
        visible: avatar.iconSource === ""
        textFormat: Text.PlainText
        text: avatar.card && avatar.card.initials ? avatar.card.initials : ""
        color: QvTheme.palette.text
        font.bold: true
        font.pixelSize: Math.round(avatar.radius * 0.7)
    }
    Image {
        id: still
        visible: false
        source: avatar.iconSource
        asynchronous: true
        sourceSize.width: Math.ceil(avatar.width * 2)
    }
    QvRoundedPicture {
        anchors.fill: parent
        visible: still.status === Image.Ready
        source: still.source
        ready: still.status === Image.Ready
        pictureWidth: still.implicitWidth
        pictureHeight: still.implicitHeight
        radius: avatar.radius
    }
}
