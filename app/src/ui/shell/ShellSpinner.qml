import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// An indeterminate progress sign in the palette's colours: a dot going round a ring. The ring stays still
// (it looks the same at any angle) and only the dot, painted as a picture, turns: a turned rectangle would be
// drawn with a pipeline of its own, which a software GL driver compiles at the start-up page's first frame
// (QvDrawnMark). The animator runs on the render thread, so the dot keeps going while the interface thread
// is busy.
Item {
    id: spinner
    implicitWidth: 36
    implicitHeight: 36
    QvDrawnBox {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        borderWidth: 3
        borderColor: ShellColors.line
    }
    // Centred on the ring, one pixel taller and wider each side: the dot's top is a pixel above the ring's.
    QvDrawnMark {
        anchors.fill: parent
        anchors.margins: -1
        shape: QvDrawnMark.Dot
        stroke: 9
        color: ShellColors.accent
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
