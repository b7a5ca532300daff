import QtQuick

// What a control drawn with plain Qt Quick items needs to behave as the controls' buttons do, for the pages
// drawn before Quick Controls are loaded (the sign-in card, where Quick Controls' types and plug-ins cost more
// than the page itself): Tab reaches it, a press gives it the keyboard, a click or Space (pressed, then
// released) emits clicked(), a screen reader's press action too; `visualFocus` is the keyboard's focus only
// (a focus ring does not follow the pointer). The look is the user's: its items are drawn over this one's.
Item {
    id: control
    signal clicked()
    readonly property bool pressed: pointer.pressed || _keyDown
    readonly property bool visualFocus: activeFocus && !_focusByPointer
    property bool _focusByPointer: false
    property bool _keyDown: false

    activeFocusOnTab: true
    onActiveFocusChanged: if (!activeFocus) { _focusByPointer = false; _keyDown = false }
    Accessible.focusable: true
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Space || event.key === Qt.Key_Select) && !event.isAutoRepeat) {
            control._keyDown = true
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if ((event.key === Qt.Key_Space || event.key === Qt.Key_Select) && !event.isAutoRepeat && control._keyDown) {
            control._keyDown = false
            event.accepted = true
            control.clicked()
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        onPressed: {
            control._focusByPointer = true
            control.forceActiveFocus(Qt.MouseFocusReason)
        }
        onClicked: control.clicked()
    }
}
