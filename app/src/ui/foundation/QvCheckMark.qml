import QtQuick
import Quorvane.L10n

// A tick of two strokes, drawn rather than taken from a font: the interface's text family has no tick, and a
// glyph it lacks makes the font machinery open the faces of a second family for one character. Painted as a
// picture (QvDrawnMark says why): from the left end at 52 % of the height down to the bottom at 38 % of the
// width, then up to the top right, each stroke `stroke` wide with round ends inside its points.
QvDrawnMark {
    implicitWidth: 11
    implicitHeight: 8
    shape: QvDrawnMark.Tick
}
