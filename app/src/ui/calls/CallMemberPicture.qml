import QtQuick
import QtQuick.Window
import Quorvane.Foundation

// A member's round picture in the call screens: the initials on the member's colour, and the picture over
// them once it has loaded, cut to the circle (a rectangle's clip is square, so the picture is drawn by the
// rounded picture, never by a clipped Image). `source` is the image provider's address made in C++.
Rectangle {
    id: face
    property url source: ""
    property string initials: ""
    property color initialsColor: "white"
    property int initialsSize: 11
    property int initialsWeight: Font.Bold
    // The picture is there and drawn; `failed`: there is an address but it did not load.
    readonly property bool pictureShown: rounded.visible
    readonly property bool failed: picture.status === Image.Error

    objectName: "call-member-picture"
    radius: Math.min(width, height) / 2

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !face.pictureShown
        text: face.initials
        color: face.initialsColor
        font.pixelSize: face.initialsSize
        font.weight: face.initialsWeight
    }
    // Says when the picture is ready and gives its proportions; the rounded picture draws it.
    Image {
        id: picture
        visible: false
        source: face.source
        asynchronous: true
        readonly property int decode: Math.max(32, Math.min(512, Math.ceil(Math.max(face.width, face.height) * Screen.devicePixelRatio)))
        sourceSize.width: decode
        sourceSize.height: decode
    }
    QvRoundedPicture {
        id: rounded
        anchors.fill: parent
        visible: ready
        source: picture.status === Image.Ready ? picture.source : ""
        ready: source.toString() !== ""
        pictureWidth: picture.implicitWidth
        pictureHeight: picture.implicitHeight
        radius: face.radius
    }
}
