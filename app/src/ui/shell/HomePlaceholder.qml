import QtQuick
import Quorvane.L10n

// A part of the home whose view comes later: its title, centred. The part's internal name is only the box's
// object name (for tests): members see the section's own title.
Rectangle {
    id: placeholder
    property string title: ""
    // The part's internal name, for tests; never shown.
    property string part: ""
    default property alias extra: column.data
    objectName: part
    color: "transparent"
    border.color: ShellColors.line
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 14
        Text {
            objectName: placeholder.part + "-title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: QvTr.tr(placeholder.title)
            color: ShellColors.text
            font.pixelSize: 22
            font.bold: true
        }
    }
}
