import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A date among the days from `first` to `last`: day, month and year lists; "Choisir" closes with the date,
// "Annuler" with nothing.
QvDialog {
    id: dialog
    property date first: new Date(1900, 0, 1)
    property date last: new Date()
    property date start: last
    property int day: start.getDate()
    property int month: start.getMonth()
    property int year: start.getFullYear()
    objectName: "birth-date-dialog"
    preferredWidth: 420

    function daysIn(y, m) { return new Date(y, m + 1, 0).getDate() }
    function range(from, to) { const list = []; for (let i = from; i <= to; ++i) list.push(i); return list }
    readonly property var chosen: {
        const d = new Date(year, month, Math.min(day, daysIn(year, month)))
        return d < first ? first : d > last ? last : d
    }

    RowLayout {
        width: parent.width
        spacing: 8
        QvComboBox {
            objectName: "birth-date-day"
            Layout.preferredWidth: 90
            model: dialog.range(1, dialog.daysIn(dialog.year, dialog.month)).map(String)
            currentIndex: Math.min(dialog.day, dialog.daysIn(dialog.year, dialog.month)) - 1
            onActivated: index => dialog.day = index + 1
        }
        QvComboBox {
            objectName: "birth-date-month"
            Layout.fillWidth: true
            model: dialog.range(1, 12).map(m => ("0" + m).slice(-2))
            currentIndex: dialog.month
            onActivated: index => dialog.month = index
        }
        QvComboBox {
            objectName: "birth-date-year"
            Layout.preferredWidth: 110
            model: dialog.range(dialog.first.getFullYear(), dialog.last.getFullYear()).reverse().map(String)
            currentIndex: dialog.last.getFullYear() - dialog.year
            onActivated: index => dialog.year = dialog.last.getFullYear() - index
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close() },
        QvButton { objectName: "birth-date-choose"; text: QvTr.tr("Choisir"); onClicked: dialog.close(dialog.chosen) }
    ]
}
