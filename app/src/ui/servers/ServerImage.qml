import QtQuick
import Quorvane.Foundation

// A server's (or a member's) picture box: the picture when the application's media provider serves it, cut
// to the box's rounded corners, else its initials, extra bold and centred. QML never loads a server address
// itself: `source` is the provider's.
Rectangle {
    id: box
    property string initials: ""
    property url source: ""
    property int textSize: 12
    color: "transparent"
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: box.initials
        color: QvTheme.palette.text
        font.family: QvTheme.data.fontFamily
        font.pixelSize: box.textSize
        font.weight: Font.ExtraBold
    }
    // Says when the picture is ready and gives its proportions; the rounded picture draws it cut to the
    // box's radius (a rectangle's clip is square).
    Image {
        id: picture
        objectName: "server-picture"
        visible: false
        source: box.source
        asynchronous: true
        sourceSize: Qt.size(box.width * 2, box.height * 2)
    }
    QvRoundedPicture {
        objectName: "server-rounded-picture"
        anchors.fill: parent
        visible: ready
        source: picture.status === Image.Ready ? picture.source : ""
        ready: source.toString() !== ""
        pictureWidth: picture.implicitWidth
        pictureHeight: picture.implicitHeight
        radius: box.radius
    }
}
