import QtQuick

// An indeterminate progress sign in the palette's colours.
Item {
    id: spinner
    implicitWidth: 36
    implicitHeight: 36
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: ShellColors.line
    }
    Rectangle {
        width: 9
        height: 9
        radius: 4.5
        color: ShellColors.accent
        x: (spinner.width - width) / 2
        y: -1
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.visible
    }
}
