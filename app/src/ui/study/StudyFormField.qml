import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A study text field: its label above, one line or several (growing by 3 lines at most), and a limit in
// characters as the member sees them.
ColumnLayout {
    id: field
    property string label: ""
    property int lines: 1
    property int maxLength: 100
    property string initial: ""
    property QtObject panel
    readonly property string text: lines > 1 ? area.text : line.text
    signal edited(string text)
    spacing: 6

    QvLabel { text: QvTr.tr(field.label); secondary: true }
    QvTextField {
        id: line
        objectName: "study-field-" + field.label
        visible: field.lines <= 1
        Layout.fillWidth: true
        enabled: field.enabled
        Component.onCompleted: text = field.initial
        onTextEdited: {
            const cut = field.panel ? field.panel.limited(text, field.maxLength) : text
            if (cut !== text)
                text = cut
            field.edited(text)
        }
    }
    C.TextArea {
        id: area
        objectName: "study-area-" + field.label
        visible: field.lines > 1
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min((field.lines + 3) * 18 + 28, Math.max(field.lines * 18 + 28, implicitHeight))
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: QvTheme.palette.text
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 13
        Component.onCompleted: text = field.initial
        onTextChanged: {
            const cut = field.panel ? field.panel.limited(text, field.maxLength) : text
            if (cut !== text)
                text = cut
            field.edited(text)
        }
        background: Rectangle {
            radius: 10
            color: QvTheme.palette.background
            border.color: area.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
        }
    }
}
