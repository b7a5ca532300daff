import QtQuick

// A tick of two strokes, drawn rather than taken from a font: the interface's text family has no tick, and a
// glyph it lacks makes the font machinery open the faces of a second family for one character.
Item {
    id: mark
    property color color: "black"
    property real stroke: 2
    implicitWidth: 11
    implicitHeight: 8

    // The tick's three points: the left end, the bottom and the right end.
    readonly property point tickStart: Qt.point(stroke / 2, height * 0.52)
    readonly property point tickBottom: Qt.point(width * 0.38, height - stroke / 2)
    readonly property point tickEnd: Qt.point(width - stroke / 2, stroke / 2)

    component Stroke: Rectangle {
        property point from
        property point to
        x: from.x
        y: from.y - height / 2
        width: Math.hypot(to.x - from.x, to.y - from.y)
        height: mark.stroke
        radius: mark.stroke / 2
        color: mark.color
        antialiasing: true
        transformOrigin: Item.Left
        rotation: Math.atan2(to.y - from.y, to.x - from.x) * 180 / Math.PI
    }
    Stroke { from: mark.tickStart; to: mark.tickBottom }
    Stroke { from: mark.tickBottom; to: mark.tickEnd }
}
