import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.impl
import Quorvane.L10n
import Quorvane.Shell

// The live preview of a colour map: a channel list drawn in its colours (a missing key reads as #11141C).
Rectangle {
    id: preview
    property var colors: ({})
    property bool channelMode: false
    function tone(key) { return HomeLook.hexColor(preview.colors[key] !== undefined ? preview.colors[key] : "#11141C") }

    objectName: "theme-live-preview"
    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: tone("background")
    border.color: Qt.rgba(tone("muted").r, tone("muted").g, tone("muted").b, 0.3)
    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 6
        Text { text: QvTr.tr("APERÇU DES SALONS"); color: preview.tone("muted"); font.pixelSize: 11; font.letterSpacing: 1 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 34
            radius: 7
            color: preview.tone(preview.channelMode ? "surface" : "raised")
            Row {
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                spacing: 8
                Text { text: "#"; color: preview.tone("accent"); font.pixelSize: 16; font.bold: true }
                Text { text: QvTr.tr("général"); color: preview.tone("text"); font.pixelSize: 14 }
            }
        }
        Row {
            Layout.leftMargin: 10
            spacing: 8
            IconImage { source: "qrc:/qt/qml/Quorvane/Settings/icons/voice.svg"; sourceSize: Qt.size(16, 16); color: preview.tone("accent"); anchors.verticalCenter: parent.verticalCenter }
            Text { text: QvTr.tr("Vocal entre amis"); color: preview.tone("muted"); font.pixelSize: 14 }
        }
    }
}
