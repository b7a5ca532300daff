import QtQuick
import QtQuick.Controls.impl
import Quorvane.Foundation
import Quorvane.L10n

// The listing's logo in a rounded square; the server icon when there is none or it fails to load.
Rectangle {
    id: logo
    property string source: ""
    property string title: ""
    property bool large: false
    readonly property var colors: QvTheme.palette

    objectName: "server-post-logo"
    width: large ? 78 : 56
    height: width
    radius: large ? 18 : 14
    color: colors.raised
    border.color: colors.line
    clip: true
    Image {
        id: picture
        anchors { fill: parent; margins: 4 }
        source: logo.source
        visible: logo.source !== "" && status === Image.Ready
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        sourceSize: Qt.size(logo.width * 2, logo.height * 2)
        Accessible.name: QvTr.asWritten("Logo de ") + logo.title
    }
    IconImage {
        anchors.centerIn: parent
        visible: !picture.visible
        source: "qrc:/quorvane/communities/listings/icons/rack.svg"
        sourceSize: logo.large ? Qt.size(32, 32) : Qt.size(25, 25)
        color: logo.colors.accent
    }
}
