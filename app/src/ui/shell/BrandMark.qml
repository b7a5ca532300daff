import QtQuick
import Quorvane.Shell

// The product mark: a square of `size` holding the icon, scaled to fit, 3 % of the size inside every side.
// The picture is drawn larger than any use, with smaller renderings beside it (make-icons.py --mark: the
// start-up and sign-in pages' own 68 and 79 pixels, then 96 and 192); the asset provider reads the smallest
// one at least as large as the mark is drawn, so its round edges are reduced smoothly, never magnified, and
// the start-up pages read theirs as drawn, without a reduction.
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
        // The drawn size, from `size` alone: known when the picture is first asked for, so it is read once.
        sourceSize.width: Math.ceil(parent.size * 0.94)
        sourceSize.height: Math.ceil(parent.size * 0.94)
        source: ShellAssets.brandMark
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
