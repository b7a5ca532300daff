import QtQuick
import Quorvane.Shell

// The product mark: a square of `size` holding the icon, scaled to fit, 3 % of the size inside every side.
Item {
    property int size: 72
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Image {
        objectName: "brand-mark"
        anchors.fill: parent
        anchors.margins: parent.size * 0.03
        sourceSize.width: parent.size
        sourceSize.height: parent.size
        source: ShellAssets.brandMark
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
