import QtQuick
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Foundation
import QtQuick.Controls.Basic as C
import QtQuick.Window

// The round picture of a member, a conversation or a group: the picture when the image provider gives
// one, else the initials on the profile colour; optionally a presence dot and a tap that opens a profile.
// `source` is the image provider's address made in C++ (never a server string): empty keeps the initials.
Item {
    id: avatar
    property string userName: ""
    property string profileColor: ""
    property url source: ""
    property real size: 40
    // Empty: no presence dot.
    property string presenceStatus: ""
    property bool tappable: false
    signal tapped()

    width: size
    height: size
    // The round picture another avatar drew of the same picture at the same size, shown from this avatar's first
    // frame (a canvas draws only in the frame after the one it is made for: see RoundPictures); empty while none
    // is kept, and then the picture is cut round here.
    readonly property url drawn: RoundPictures.drawn(avatar.source, avatar.size, Screen.devicePixelRatio)

    readonly property color roundColor: HomeLook.hexColor(avatar.profileColor)
    // Under OpenGL the round and its initials are one picture (see RoundPictures.initials): a list's avatars then
    // share one draw from the texture atlas, where a text over each row's round ended the batch at every row (and
    // the software GL driver keeps the drawing state of every draw of the last frame). The picture draws them as
    // the software renderer does, whose own items are kept (there every item is painted alike, batch or not).
    property bool initialsAsPicture: GraphicsInfo.api === GraphicsInfo.OpenGL
    // Empty where the initials could reach past the box (the cut below), and for sizes it would not draw alike.
    readonly property url initialsPicture: !initialsAsPicture || circle.clip ? ""
        : RoundPictures.initials(initials.text, initials.font, Qt.point(initials.x, initials.y), avatar.roundColor,
                                 initials.color, avatar.size, Screen.devicePixelRatio)
    readonly property bool initialsDrawn: initialsPicture.toString() !== ""

    Rectangle {
        id: circle
        objectName: "avatar-circle"
        anchors.fill: parent
        radius: avatar.size / 2
        // Transparent while the picture of the initials shows: a transparent rectangle draws nothing.
        color: avatar.initialsDrawn ? "transparent" : avatar.roundColor
        // Cut to the box only when the initials could reach past it (their ink keeps within half an em of their
        // line): a clipping item is a scene-graph root of its own, which keeps a list's avatars, names and marks
        // from being drawn together (a draw call each row under GL, and the software GL driver keeps a copy of
        // the drawing state for every one of them until the next frame).
        clip: initials.implicitWidth + initials.font.pixelSize > width
              || initials.implicitHeight + initials.font.pixelSize > height
        Image {
            objectName: "avatar-initials-picture"
            anchors.fill: parent
            visible: avatar.initialsDrawn
            source: avatar.initialsPicture
        }
        Text {
            id: initials
            objectName: "avatar-initials"
            visible: !avatar.initialsDrawn
            anchors.centerIn: parent
            text: HomeLook.initials(avatar.userName)
            font.pixelSize: Math.max(1, avatar.size * 0.32)
            textFormat: Text.PlainText
            font.weight: Font.Black
            color: ShellColors.text
        }
        // The picture, decoded at the displayed size; drawn round by the canvas below once it is ready, so
        // the initials show while it loads and when it fails.
        Image {
            id: picture
            objectName: "avatar-picture"
            visible: false
            source: avatar.drawn.toString() === "" ? avatar.source : ""
            asynchronous: true
            readonly property int decode: HomeLook.decodeSize(avatar.size, Screen.devicePixelRatio)
            sourceSize.width: decode
            sourceSize.height: decode
        }
        // A rectangle's clip is square: the circle is cut out here. The canvas holds its own copy of the
        // picture, whose size is not the decoded one, so the whole picture is drawn into the box that makes
        // its centre square fill the circle (never a part picked in the decoded picture's pixels, which
        // showed a corner of a larger picture as a plain circle); it draws once its copy is there.
        // The canvas is made once the picture is there: most avatars (a list's rows, a conversation's cards) show
        // initials, and an empty canvas still costs its making and, hidden, a node the software renderer follows.
        Image {
            objectName: "avatar-drawn-picture"
            anchors.fill: parent
            visible: avatar.drawn.toString() !== ""
            source: avatar.drawn
        }
        Loader {
            anchors.fill: parent
            active: picture.status === Image.Ready
            sourceComponent: QvRoundedPicture {
                objectName: "avatar-round-picture"
                visible: ready
                source: picture.status === Image.Ready ? picture.source : ""
                ready: source.toString() !== ""
                pictureWidth: picture.implicitWidth
                pictureHeight: picture.implicitHeight
                radius: Math.min(width, height) / 2
                // What it drew of the whole picture, at the avatar's own size, is kept for the next avatars of it:
                // read once the frame it drew in is done (read while the canvas paints, it paints over itself).
                function keepDrawn() {
                    if (ready && width === avatar.size && height === avatar.size && pictureWidth > 0 && pictureHeight > 0
                            && isImageLoaded(source) && avatar.drawn.toString() === "")
                        RoundPictures.keep(avatar.source, avatar.size, Screen.devicePixelRatio, toDataURL("image/png"))
                }
                onPainted: Qt.callLater(keepDrawn)
            }
        }
    }
    Rectangle {
        objectName: "avatar-presence"
        visible: avatar.presenceStatus !== ""
        readonly property real dot: avatar.size * 0.31
        width: dot
        height: dot
        radius: dot / 2
        x: avatar.size - dot + 1
        y: avatar.size - dot + 1
        color: HomeLook.presenceColor(avatar.presenceStatus)
        border.color: ShellColors.panel
        border.width: HomeLook.ringWidth(avatar.size)
    }
    C.AbstractButton {
        objectName: "avatar-button"
        visible: avatar.tappable
        anchors.fill: parent
        onClicked: avatar.tapped()
        background: Rectangle {
            radius: avatar.size / 2
            color: parent.down ? Qt.rgba(1, 1, 1, 0.18) : parent.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        }
        QvToolTip { text: QvTr.tr("Voir le profil de {name}", { name: avatar.userName }) }
    }
}
