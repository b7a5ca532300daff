import QtQuick
import Quorvane.Foundation

// A server's picture box: its initials, extra bold and centred. Server pictures come only through the
// application's media provider, never from an address loaded here.
Rectangle {
    id: box
    property string initials: ""
    property string iconPath: ""
    property int textSize: 12
    color: "transparent"
    clip: true
    Text {
        anchors.centerIn: parent
        text: box.initials
        color: QvTheme.palette.text
        font.family: QvTheme.data.fontFamily
        font.pixelSize: box.textSize
        font.weight: Font.ExtraBold
    }
}
