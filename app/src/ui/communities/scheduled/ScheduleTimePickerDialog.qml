import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The hour and minute of a scheduled send, in 24-hour form. Closes with {hour, minute}, or without a value.
QvDialog {
    id: dialog
    property int hour: 0
    property int minute: 0
    objectName: "schedule-time-picker"
    title: QvTr.tr("Choisir l’heure")
    preferredWidth: 300

    function two(n) { return (n < 10 ? "0" : "") + n }

    RowLayout {
        width: parent.width
        spacing: 8
        QvComboBox {
            objectName: "schedule-time-hour"
            Layout.fillWidth: true
            model: Array.from({ length: 24 }, (_, i) => dialog.two(i))
            currentIndex: dialog.hour
            onActivated: function (index) { dialog.hour = index }
        }
        QvLabel { text: ":"; font.weight: Font.Bold }
        QvComboBox {
            objectName: "schedule-time-minute"
            Layout.fillWidth: true
            model: Array.from({ length: 60 }, (_, i) => dialog.two(i))
            currentIndex: dialog.minute
            onActivated: function (index) { dialog.minute = index }
        }
    }
    actions: [
        QvButton { objectName: "schedule-time-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close(undefined) },
        QvButton { objectName: "schedule-time-ok"; text: QvTr.tr("OK"); onClicked: dialog.close({ hour: dialog.hour, minute: dialog.minute }) }
    ]
}
