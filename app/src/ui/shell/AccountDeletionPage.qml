import QtQuick
import Quorvane.L10n

// Shown while a deleted account is being signed out. Plain Qt Quick items: the root view names this page, so
// whatever it imports is read before the first frame.
Rectangle {
    color: ShellColors.background
    Column {
        anchors.centerIn: parent
        spacing: 18
        ShellSpinner { anchors.horizontalCenter: parent.horizontalCenter }
        QvText {
            source: "Compte supprimé. Fermeture de la session…"
            color: ShellColors.text
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
