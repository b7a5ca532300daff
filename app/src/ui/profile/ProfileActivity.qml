import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// One recent public activity: what the member did, and when.
Rectangle {
    id: line
    property string label: ""
    property string date: ""
    property var colors: QvTheme.palette
    implicitHeight: row.implicitHeight + 16
    radius: 10
    color: line.colors.panel
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        Text {
            objectName: "profile-activity-label"
            Layout.fillWidth: true
            text: line.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: line.colors.text
            font.pixelSize: 13
            font.family: QvTheme.data.fontFamily
        }
        Text {
            objectName: "profile-activity-date"
            text: line.date
            textFormat: Text.PlainText
            color: line.colors.faint
            font.pixelSize: 11
            font.family: QvTheme.data.fontFamily
        }
    }
}
