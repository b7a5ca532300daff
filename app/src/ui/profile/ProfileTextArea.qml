import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// A text input of the profile editors that grows with its text from `minLines` to `maxLines` lines, then
// scrolls; the limit counts characters, not UTF-16 units. The input itself carries `name` as its object name.
C.ScrollView {
    id: area
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias inputMethodHints: input.inputMethodHints
    // The input, for its padding and focus.
    property alias field: input
    property int minLines: 2
    property int maxLines: 4
    property int maxCodePoints: 280
    property bool error: false
    // Enter gives `accepted` instead of a line break (a one-value field that wraps).
    property bool submitsOnEnter: false
    property string name: ""
    signal accepted()

    // Whole lines, measured on the input's own text: the height of one line is the same for every line.
    readonly property real lineHeight: input.contentHeight / Math.max(1, input.lineCount)
    Layout.fillWidth: true
    Layout.preferredHeight: Math.max(minLines, Math.min(maxLines, input.lineCount)) * lineHeight
                            + input.topPadding + input.bottomPadding
    // Scrolls its text only when the text overflows: the wheel over a short text moves the form.
    readonly property bool overflows: input.implicitHeight > area.availableHeight + 0.5
    wheelEnabled: overflows
    Binding { target: area.contentItem; property: "interactive"; value: area.overflows }
    C.TextArea {
        id: input
        objectName: area.name
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: QvTheme.palette.text
        placeholderTextColor: QvTheme.palette.faint
        font.pixelSize: 13
        font.family: QvTheme.data.fontFamily
        onTextChanged: {
            const points = Array.from(text)
            if (points.length > area.maxCodePoints)
                text = points.slice(0, area.maxCodePoints).join("")
        }
        Keys.onReturnPressed: event => { if (area.submitsOnEnter) area.accepted(); else event.accepted = false }
        Keys.onEnterPressed: event => { if (area.submitsOnEnter) area.accepted(); else event.accepted = false }
        background: Rectangle {
            radius: 10
            color: QvTheme.palette.background
            border.color: area.error ? QvTheme.data.error : input.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
        }
    }
}
