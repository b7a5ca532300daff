import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The start-up panel on a card of its own, with a way to close it (until the settings page hosts it).
Rectangle {
    id: sheet
    signal closeRequested()
    implicitWidth: 460
    implicitHeight: column.implicitHeight + 40
    color: QvTheme.palette.raised
    radius: 14
    border.color: QvTheme.palette.line

    ColumnLayout {
        id: column
        anchors { fill: parent; margins: 20 }
        spacing: 14
        QvLabel {
            text: QvTr.tr("Démarrage Windows")
            font.pixelSize: 17
            font.bold: true
        }
        WindowsStartupSetting { Layout.fillWidth: true }
        QvButton {
            objectName: "startup-close"
            text: "Fermer"
            Layout.alignment: Qt.AlignRight
            onClicked: sheet.closeRequested()
        }
    }
}
