import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation

// A titled block of the profile: a line above, the title in small capitals, then the content.
ColumnLayout {
    id: section
    property string title: ""
    property var colors: QvTheme.palette
    default property alias content: holder.data
    spacing: 8
    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: section.colors.line }
    Text {
        objectName: "profile-section-title"
        text: section.title
        textFormat: Text.PlainText
        color: section.colors.faint
        font.pixelSize: 11
        font.weight: Font.Black
        font.letterSpacing: 1.2
        font.capitalization: Font.AllUppercase
        font.family: QvTheme.data.fontFamily
    }
    Item {
        id: holder
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
    }
}
