import QtQuick

// An indeterminate progress sign in the palette's colours: a dot going round a ring. The dot is moved, never
// turned (the ring and the dot look the same at any angle): a turned item is drawn by the scene graph with a
// pipeline of its own, which a software GL driver compiles at the start-up page's first frame. The dot's
// animators run on the render thread, as a turning animator did, so it keeps going while the interface
// thread is busy.
Item {
    id: spinner
    implicitWidth: 36
    implicitHeight: 36
    // The dot's centre runs on this circle, from the top, clockwise, once a second.
    readonly property real orbit: width / 2 - 3.5
    readonly property int period: 1000
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: ShellColors.line
    }
    Rectangle {
        id: dot
        width: 9
        height: 9
        radius: 4.5
        color: ShellColors.accent
        // Its place at the top (the first frame's, and the animators' start).
        x: (spinner.width - width) / 2
        y: spinner.height / 2 - spinner.orbit - height / 2
    }
    // x = cx + r·sin(θ) and y = cy − r·cos(θ) for θ growing evenly: sine easings of quarter and half turns.
    SequentialAnimation {
        running: spinner.visible
        loops: Animation.Infinite
        XAnimator {
            target: dot; duration: spinner.period / 4; easing.type: Easing.OutSine
            from: (spinner.width - dot.width) / 2; to: from + spinner.orbit
        }
        XAnimator {
            target: dot; duration: spinner.period / 2; easing.type: Easing.InOutSine
            from: (spinner.width - dot.width) / 2 + spinner.orbit; to: (spinner.width - dot.width) / 2 - spinner.orbit
        }
        XAnimator {
            target: dot; duration: spinner.period / 4; easing.type: Easing.InSine
            from: (spinner.width - dot.width) / 2 - spinner.orbit; to: (spinner.width - dot.width) / 2
        }
    }
    SequentialAnimation {
        running: spinner.visible
        loops: Animation.Infinite
        YAnimator {
            target: dot; duration: spinner.period / 2; easing.type: Easing.InOutSine
            from: (spinner.height - dot.height) / 2 - spinner.orbit; to: (spinner.height - dot.height) / 2 + spinner.orbit
        }
        YAnimator {
            target: dot; duration: spinner.period / 2; easing.type: Easing.InOutSine
            from: (spinner.height - dot.height) / 2 + spinner.orbit; to: (spinner.height - dot.height) / 2 - spinner.orbit
        }
    }
}
