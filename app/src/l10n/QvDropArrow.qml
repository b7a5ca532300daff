import QtQuick
import Quorvane.L10n

// A drop-down's arrow, drawn rather than the "▾" glyph: the interface's text family lacks it, and a glyph it
// lacks makes the font machinery open a second family's faces for one character. The lower half of a square
// turned by 45°, painted as a picture (QvDrawnMark says why). Here rather than with the other controls because
// the sign-in page's language picker, in this module, draws it too.
QvDrawnMark {
    implicitWidth: 9
    implicitHeight: 5
    shape: QvDrawnMark.DropArrow
}
