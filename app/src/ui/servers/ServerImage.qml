import QtQuick
import Quorvane.Foundation

// A server's picture box: the picture when the application's media provider serves it, else its initials,
// extra bold and centred. QML never loads a server address itself: `source` is the provider's.
Rectangle {
    id: box
    property string initials: ""
    property url source: ""
    property int textSize: 12
    color: "transparent"
    clip: true
    Text {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: box.initials
        color: QvTheme.palette.text
        font.family: QvTheme.data.fontFamily
        font.pixelSize: box.textSize
        font.weight: Font.ExtraBold
    }
    Image {
        id: picture
        objectName: "server-picture"
        anchors.fill: parent
        source: box.source
        visible: status === Image.Ready
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize: Qt.size(box.width * 2, box.height * 2)
    }
}
