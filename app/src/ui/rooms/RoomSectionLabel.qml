import QtQuick
import Quorvane.Foundation

// A small caption, as written (not turned to upper case).
Text {
    property string name: ""
    text: name
    font.pixelSize: 11
    textFormat: Text.PlainText
    font.weight: Font.ExtraBold
    font.letterSpacing: 1
    color: QvTheme.palette.faint
    elide: Text.ElideRight
}
