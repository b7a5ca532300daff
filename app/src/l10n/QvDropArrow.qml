import QtQuick

// A drop-down's arrow, drawn rather than the "▾" glyph: the interface's text family lacks it, and a glyph it
// lacks makes the font machinery open a second family's faces for one character. The lower half of a square
// turned by 45°. Here rather than with the other controls because the sign-in page's language picker, in this
// module, draws it too.
Item {
    id: arrow
    property color color: "black"
    implicitWidth: 9
    implicitHeight: 5
    clip: true
    Rectangle {
        width: arrow.width / Math.SQRT2
        height: width
        x: (arrow.width - width) / 2
        y: -height / 2
        rotation: 45
        antialiasing: true
        color: arrow.color
    }
}
