import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The sign-in card's interface-language drop-down. Its first frame draws the closed drop-down with plain Qt
// Quick items, exactly as ShellLanguagePicker draws it; the first time the member opens it (a click, Space)
// or moves the choice (Up, Down), ShellLanguagePicker is made in its place, with the keyboard, and does the
// rest: the sign-in page's first frame loads no Quick Controls for a list few members open.
Item {
    id: picker
    signal saveFailed(string text)
    implicitHeight: real.item ? real.item.implicitHeight : face.implicitHeight
    height: implicitHeight

    readonly property var languages: AppLanguage.languages
    readonly property int currentIndex: {
        const code = AppLanguage.currentCode
        for (let i = 0; i < languages.length; ++i)
            if (languages[i].code === code)
                return i
        return -1
    }

    // Makes the real drop-down (once) and gives it the keyboard, with the focus ring when the face had it.
    function realPicker() {
        if (!real.item) {
            const reason = field.visualFocus ? Qt.TabFocusReason : Qt.MouseFocusReason
            real.active = true
            real.item.field.forceActiveFocus(reason)
        }
        return real.item.field
    }

    // As the drop-down does when closed: the previous or next language, chosen at once. (Here rather than on the
    // drawn field: an item with functions of its own declares a type of its own, which the accessibility layer
    // looks up among the plug-ins when the item is made.)
    function step(by) {
        const next = picker.currentIndex + by
        if (next >= 0 && next < picker.languages.length) {
            picker.realPicker()
            AppLanguage.choose(picker.languages[next].code)
        }
    }

    Loader {
        id: real
        width: parent.width
        active: false
        source: "ShellLanguagePicker.qml"
        onLoaded: item.saveFailed.connect(picker.saveFailed)
    }

    Column {
        id: face
        visible: !real.item
        width: parent.width
        spacing: 5
        QvText {
            source: "Langue de l’application"
            color: ShellColors.muted
            width: parent.width
        }
        QvPressable {
            id: field
            objectName: real.item ? "" : "interface-language-" + AppLanguage.currentCode
            width: parent.width
            height: 44
            onClicked: picker.realPicker().popup.open()
            Accessible.role: Accessible.ComboBox
            Accessible.name: shown.text
            Keys.onUpPressed: picker.step(-1)
            Keys.onDownPressed: picker.step(1)
            QvDrawnBox {
                anchors.fill: parent
                radius: 10
                color: ShellColors.field
                borderColor: field.visualFocus ? ShellColors.accent : ShellColors.line
            }
            Text {
                id: shown
                x: 12
                width: field.width - 12 - 9 - 13 - 1
                height: field.height
                text: picker.currentIndex >= 0 ? picker.languages[picker.currentIndex].label : ""
                textFormat: Text.PlainText
                color: ShellColors.text
                verticalAlignment: Text.AlignVCenter
            }
            QvDropArrow {
                x: field.width - width - 13
                y: (field.height - height) / 2
                color: ShellColors.muted
            }
        }
        QvText {
            source: "Ce choix s’applique uniquement à cet appareil."
            color: ShellColors.muted
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
