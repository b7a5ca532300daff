import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A text field of the listing editor: its translated label, one line or several, a counter of characters
// (code points) against the limit, further input refused, and an optional note or hint.
ColumnLayout {
    id: field
    property string label: ""
    property string key: ""
    property int minLines: 1
    property int maxLines: 1
    property int limit: 120
    property string initial: ""
    property string note: ""
    property string hint: ""
    readonly property string text: maxLines > 1 ? area.text : line.text
    readonly property var colors: QvTheme.palette
    spacing: 4

    QvLabel { text: QvTr.tr(field.label); secondary: true }
    QvTextField {
        id: line
        objectName: "server-post-field-" + field.key
        visible: field.maxLines <= 1
        Layout.fillWidth: true
        maxCodePoints: field.limit
        placeholderText: field.hint
        Component.onCompleted: text = field.initial
    }
    C.TextArea {
        id: area
        objectName: "server-post-area-" + field.key
        visible: field.maxLines > 1
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(field.maxLines * 18 + 28, Math.max(field.minLines * 18 + 28, implicitHeight))
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: field.colors.text
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 13
        Component.onCompleted: text = field.initial
        onTextChanged: Qv.limitCodePoints(area, field.limit)
        background: Rectangle {
            radius: 10
            color: field.colors.background
            border.color: area.activeFocus ? field.colors.accent : field.colors.line
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: field.note
            textFormat: Text.PlainText
            color: field.colors.muted
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "server-post-counter-" + field.key
            text: Qv.codePointCount(field.text) + "/" + field.limit
            textFormat: Text.PlainText
            color: field.colors.faint
            font.pixelSize: 11
        }
    }
}
