import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The local microphone's capture level in dBFS with its bar. `view` is the overlays' capture map.
ColumnLayout {
    id: level
    property var view: ({})
    readonly property string line: view.key ? QvTr.tr(view.key, { level: view.level || "" }) : ""
    objectName: "call-capture-level"
    spacing: 0
    Accessible.role: Accessible.StaticText
    Accessible.name: level.line
    Item { implicitHeight: 8 }
    Text {
        objectName: "capture-level-text"
        Accessible.ignored: true
        text: level.line
        color: QvTheme.palette.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Item { implicitHeight: 4 }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 8
        radius: 4
        color: QvTheme.palette.line
        Rectangle {
            objectName: "capture-level-bar"
            width: parent.width * (level.view.fill || 0)
            height: parent.height
            radius: 4
            color: level.view.valid ? QvTheme.data.primary : QvTheme.palette.muted
        }
    }
    Item { implicitHeight: 6 }
    Text {
        textFormat: Text.PlainText
        Accessible.ignored: true
        text: QvTr.tr("Capture locale, distincte de l’envoi audio et du volume entendu à distance.")
        color: QvTheme.palette.muted
        font.pixelSize: 11
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Item { implicitHeight: 8 }
}
