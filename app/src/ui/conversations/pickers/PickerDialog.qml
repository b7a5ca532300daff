import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A modal dialog of the conversation: QvDialog's frame (title, content, actions) in a popup over the view.
// The view makes one per opening; it destroys itself once closed.
C.Popup {
    id: popup
    property string title: ""
    // A tinted icon before the title; none by default.
    property url titleIcon: ""
    property real preferredWidth: 400
    default property alias content: frame.content
    property alias actions: frame.actions
    // Closes only by its own buttons (or Escape / a tap outside while `dismissible`).
    property bool dismissible: true
    // Made for one opening: gone once closed.
    onClosed: popup.destroy()
    modal: true
    // Takes the keyboard when it opens, so the field marked `focus` inside can be typed in at once.
    focus: true
    anchors.centerIn: parent
    padding: 0
    closePolicy: dismissible ? C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside : C.Popup.NoAutoClose
    background: null
    contentItem: QvDialog {
        id: frame
        title: popup.title
        titleIcon: popup.titleIcon
        preferredWidth: popup.preferredWidth
    }
}
