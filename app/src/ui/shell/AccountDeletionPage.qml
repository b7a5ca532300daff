import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.L10n

// Shown while a deleted account is being signed out.
Rectangle {
    color: ShellColors.background
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        ShellSpinner { Layout.alignment: Qt.AlignHCenter }
        QvText {
            source: "Compte supprimé. Fermeture de la session…"
            color: ShellColors.text
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
