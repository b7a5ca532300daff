import QtQuick
import QtQuick.Controls.impl
import QtQuick.Shapes
import Quorvane.Foundation
import Quorvane.L10n

// The listing's banner across the available width (height 5/16 of it, within bounds) over a diagonal
// gradient; a broken-image icon when the picture fails.
Item {
    id: banner
    property string source: ""
    property string title: ""
    property bool large: false
    readonly property var colors: QvTheme.palette

    objectName: "server-post-banner"
    implicitHeight: Math.max(110, Math.min(large ? 260 : 180, width * 5 / 16))
    clip: true
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: banner.width; y2: banner.height
                GradientStop { position: 0; color: banner.colors.accentSoft }
                GradientStop { position: 1; color: banner.colors.panel }
            }
            PathLine { x: banner.width; y: 0 }
            PathLine { x: banner.width; y: banner.height }
            PathLine { x: 0; y: banner.height }
            PathLine { x: 0; y: 0 }
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        source: banner.source
        visible: banner.source !== ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        Accessible.name: QvTr.asWritten("Bannière de ") + banner.title
    }
    IconImage {
        id: broken
        anchors.centerIn: parent
        visible: banner.source !== "" && picture.status === Image.Error
        source: "qrc:/quorvane/communities/listings/icons/broken-image.svg"
        sourceSize: Qt.size(32, 32)
        color: banner.colors.muted
        QvToolTip { text: QvTr.asWritten("Bannière indisponible") }
    }
}
