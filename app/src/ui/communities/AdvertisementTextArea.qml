import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A multi-line field of the advertisement editor: `lines` visible lines, at most `limit` characters.
C.TextArea {
    id: area
    property int lines: 3
    property int limit: -1
    signal edited(string value)
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: QvTheme.palette.text
    implicitHeight: Math.min(lines * 20 + 24, Math.max(44, contentHeight + 24))
    onTextChanged: {
        Qv.limitCodePoints(area, limit)
        if (activeFocus)
            area.edited(text)
    }
    background: Rectangle {
        radius: 10
        color: QvTheme.palette.background
        border.color: area.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
    }
}
