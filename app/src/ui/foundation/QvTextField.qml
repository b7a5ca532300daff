import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A filled text input with a rounded outline: accent when focused, red when `error` is set.
C.TextField {
    id: control
    property bool error: false
    // At most this many characters, counted as the interface counts them (code points); -1: no limit.
    property int maxCodePoints: -1
    onTextChanged: if (maxCodePoints >= 0) Qv.limitCodePoints(control, maxCodePoints)
    readonly property var palette_: QvTheme.palette

    color: palette_.text
    placeholderTextColor: palette_.faint
    selectionColor: QvTheme.data.selectedText
    selectedTextColor: palette_.text
    font.pixelSize: 13
    font.family: QvTheme.data.fontFamily
    leftPadding: 13
    rightPadding: 13
    topPadding: 14
    bottomPadding: 14
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 44
        radius: 10
        color: control.palette_.background
        border.color: control.error ? QvTheme.data.error : control.activeFocus ? control.palette_.accent : control.palette_.line
        border.width: control.error && control.activeFocus ? 2 : control.error || control.activeFocus ? 1.2 : 1
    }
}
