import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation

// A switch row of the settings: an optional icon, a bold title, a line under it and the switch at the end.
// The switch shows `checked` from the model: it moves once the service has taken the change.
RowLayout {
    id: row
    property string title: ""
    property string line: ""
    property url icon: ""
    property bool checked: false
    property bool switchEnabled: true
    signal toggled(bool value)
    spacing: 12

    IconImage {
        visible: row.icon.toString() !== ""
        source: row.icon
        sourceSize: Qt.size(20, 20)
        color: QvTheme.palette.muted
        Layout.alignment: Qt.AlignVCenter
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        QvLabel { Layout.fillWidth: true; text: row.title; font.pixelSize: 14; font.bold: true; wrapMode: Text.Wrap }
        QvLabel { Layout.fillWidth: true; visible: text !== ""; text: row.line; secondary: true; wrapMode: Text.Wrap }
    }
    QvSwitch {
        objectName: row.objectName + "-control"
        checked: row.checked
        enabled: row.switchEnabled
        Accessible.name: row.title
        onToggled: {
            const value = checked
            checked = Qt.binding(() => row.checked)
            row.toggled(value)
        }
    }
}
