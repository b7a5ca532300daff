import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// One feature of the version: an icon in the accent colour and a text in the muted colour, aligned to the
// top, the text taking the rest of the width.
RowLayout {
    id: line
    property string icon: ""
    property string text: ""
    spacing: 9
    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignTop
        text: line.icon
        color: QvTheme.palette.accent
        font.pixelSize: 17
    }
    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: true
        text: line.text
        color: QvTheme.palette.muted
        lineHeight: 1.35
        wrapMode: Text.Wrap
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 13
    }
}
