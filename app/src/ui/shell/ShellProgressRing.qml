import QtQuick

// A circular progress sign showing a fraction from 0 to 1, in the palette's colours.
Canvas {
    id: ring
    property real value: 0
    implicitWidth: 36
    implicitHeight: 36
    onValueChanged: requestPaint()
    onWidthChanged: requestPaint()
    Connections {
        target: ShellColors
        function onPaletteChanged() { ring.requestPaint() }
    }
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(width, height) / 2 - 2
        ctx.lineWidth = 3
        ctx.strokeStyle = ShellColors.line
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
        ctx.stroke()
        ctx.strokeStyle = ShellColors.accent
        ctx.lineCap = "round"
        ctx.beginPath()
        const start = -Math.PI / 2
        ctx.arc(width / 2, height / 2, r, start, start + 2 * Math.PI * Math.max(0, Math.min(1, value)))
        ctx.stroke()
    }
}
