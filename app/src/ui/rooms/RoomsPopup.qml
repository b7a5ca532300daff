import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import Quorvane.Foundation

// A modal frame for one dialog of the room views: its content is made when it opens and destroyed when it
// closes, so each opening starts from a fresh state.
C.Popup {
    id: popup
    property Component content
    // Centred on the window, whatever the size of the view that opens it.
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    background: null
    contentItem: Loader {
        active: popup.visible
        sourceComponent: popup.content
    }
}
