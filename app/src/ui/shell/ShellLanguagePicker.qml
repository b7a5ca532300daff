import QtQuick
import QtQuick.Controls.Basic
import Quorvane.L10n

// The interface-language drop-down on the window's colours: the sign-in card and the signed-in member's
// settings show the same one.
AppLanguagePicker {
    id: picker
    field.palette.button: ShellColors.field
    field.palette.buttonText: ShellColors.text
    field.palette.dark: ShellColors.muted
    field.palette.mid: ShellColors.line
    field.palette.highlight: ShellColors.accent
    field.palette.highlightedText: ShellColors.textOnAccent
    field.palette.window: ShellColors.panel
    field.palette.windowText: ShellColors.text
    field.palette.base: ShellColors.field
    field.palette.text: ShellColors.text
    field.palette.light: ShellColors.field
    field.palette.midlight: ShellColors.line
    // The list of the drop-down on the card's colours: the highlighted language is drawn on
    // the accent with the palette's contrasting text.
    field.delegate: ItemDelegate {
        id: option
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: picker.field.highlightedIndex === index
        hoverEnabled: picker.field.hoverEnabled
        contentItem: Text {
            objectName: "interface-language-option"
            text: picker.field.textAt(option.index)
            color: option.highlighted ? ShellColors.textOnAccent : ShellColors.text
            font.pixelSize: 15
            font.bold: picker.field.currentIndex === option.index
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            color: option.highlighted ? ShellColors.accent : ShellColors.panel
        }
    }
    field.background: Rectangle {
        implicitWidth: 140
        implicitHeight: 44
        radius: 10
        color: ShellColors.field
        border.color: picker.field.visualFocus ? ShellColors.accent : ShellColors.line
    }
    Component.onCompleted: {
        for (let i = 0; i < children.length; ++i)
            if (children[i].color !== undefined && children[i].source !== undefined)
                children[i].color = ShellColors.muted
    }
}
