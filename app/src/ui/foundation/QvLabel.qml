import QtQuick
import Quorvane.Foundation

// Text in the theme's font and text colour (muted when `secondary`).
Text {
    textFormat: Text.PlainText
    property bool secondary: false
    color: secondary ? QvTheme.palette.muted : QvTheme.palette.text
    font.family: QvTheme.data.fontFamily
    font.pixelSize: 13
    elide: Text.ElideRight
}
