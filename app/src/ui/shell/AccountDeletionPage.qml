import QtQuick
import Quorvane.L10n

// Shown while a deleted account is being signed out. Plain Qt Quick items: read by address when it first
// shows, it loads no Quick Controls for its few moments either.
Rectangle {
    color: ShellColors.background
    Column {
        anchors.centerIn: parent
        spacing: 18
        // Whole-pixel sizes and places, as a layout gives them.
        ShellSpinner { x: Math.round((parent.width - width) / 2) }
        QvText {
            objectName: "deletion-text"
            source: "Compte supprimé. Fermeture de la session…"
            color: ShellColors.text
            width: Math.ceil(implicitWidth)
            x: Math.round((parent.width - width) / 2)
        }
    }
}
