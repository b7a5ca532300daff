import QtQuick
import Quorvane.Foundation

// The head of a titled block of the profile: a line above, the title in small capitals; the block's content
// follows it in the column.
Column {
    id: section
    property string title: ""
    property var colors: QvTheme.palette
    spacing: 8
    Rectangle { width: section.width; height: 1; color: section.colors.line }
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
}
