import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.L10n

// A labelled text field of the sign-in card with the message of its rule under it (French key).
ColumnLayout {
    id: root
    required property string label
    property string error: ""
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias field: input
    signal accepted()
    spacing: 4

    QvText {
        source: root.label
        color: ShellColors.muted
        font.pixelSize: 12
        Layout.fillWidth: true
    }
    TextField {
        id: input
        objectName: root.objectName + "-input"
        Layout.fillWidth: true
        placeholderText: QvTr.tr(root.label)
        placeholderTextColor: ShellColors.muted
        color: ShellColors.text
        font.pixelSize: 15
        selectByMouse: true
        onAccepted: root.accepted()
        background: Rectangle {
            implicitHeight: 44
            radius: 10
            color: ShellColors.field
            border.color: root.error.length > 0 ? ShellColors.error
                          : input.activeFocus ? ShellColors.accent : ShellColors.line
        }
    }
    Text {
        objectName: root.objectName + "-error"
        visible: root.error.length > 0
        text: root.error.length > 0 ? QvTr.tr(root.error) : ""
        color: ShellColors.error
        textFormat: Text.PlainText
        font.pixelSize: 12
        Layout.fillWidth: true
    }
}
