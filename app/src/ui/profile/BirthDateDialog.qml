import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A date among the days from `first` to `last`: day, month and year lists, which offer only the days and
// months of that range (a day kept across a change of year that takes it out is closed at the nearest offered
// one); "Choisir" closes with the date, "Annuler" with nothing. Dates come and go as "YYYY-MM-DD" texts: a JavaScript date handed over from C++
// stands at midnight in UTC, which is the day before west of Greenwich.
QvDialog {
    id: dialog
    property string first: "1900-01-01"
    property string last: "2100-12-31"
    property string start: last
    readonly property var firstDay: parts(first)
    readonly property var lastDay: parts(last)
    property int day: parts(start).day
    property int month: parts(start).month
    property int year: parts(start).year
    objectName: "birth-date-dialog"
    preferredWidth: 420

    // {year, month (0 to 11), day} of a "YYYY-MM-DD" text.
    function parts(text) {
        const fields = String(text).split("-").map(Number)
        return { year: fields[0] || 1900, month: Math.max(0, (fields[1] || 1) - 1), day: fields[2] || 1 }
    }
    function key(d) { return d.year * 10000 + d.month * 100 + d.day }
    function pad(n, width) { return ("000" + n).slice(-width) }
    function daysIn(y, m) { return new Date(y, m + 1, 0).getDate() }
    function range(from, to) { const list = []; for (let i = from; i <= to; ++i) list.push(i); return list }
    // Whether a day, or any day of a month, lies in the offered range: the lists offer only those.
    function offered(y, m, d) { const k = key({ year: y, month: m, day: d }); return k >= key(firstDay) && k <= key(lastDay) }
    function monthOffered(y, m) { return key({ year: y, month: m, day: daysIn(y, m) }) >= key(firstDay) && key({ year: y, month: m, day: 1 }) <= key(lastDay) }
    // The day shown: a day past the month's end (the 31st in February) is its last day.
    readonly property int shownDay: Math.min(day, daysIn(year, month))
    readonly property string chosen: {
        const d = { year: year, month: month, day: shownDay }
        const kept = key(d) < key(firstDay) ? firstDay : key(d) > key(lastDay) ? lastDay : d
        return pad(kept.year, 4) + "-" + pad(kept.month + 1, 2) + "-" + pad(kept.day, 2)
    }

    RowLayout {
        width: parent.width
        spacing: 8
        QvComboBox {
            id: dayBox
            objectName: "birth-date-day"
            Layout.preferredWidth: 90
            model: dialog.range(1, dialog.daysIn(dialog.year, dialog.month))
                   .map(d => ({ text: String(d), value: d, enabled: dialog.offered(dialog.year, dialog.month, d) }))
            currentIndex: dialog.shownDay - 1
            // The list's choice sets the index: the binding is laid again so that it follows the month.
            onActivated: index => {
                dialog.day = index + 1
                dayBox.currentIndex = Qt.binding(() => dialog.shownDay - 1)
            }
        }
        QvComboBox {
            objectName: "birth-date-month"
            Layout.fillWidth: true
            model: dialog.range(1, 12).map(m => ({ text: dialog.pad(m, 2), value: m, enabled: dialog.monthOffered(dialog.year, m - 1) }))
            currentIndex: dialog.month
            onActivated: index => dialog.month = index
        }
        QvComboBox {
            objectName: "birth-date-year"
            Layout.preferredWidth: 110
            model: dialog.range(dialog.firstDay.year, dialog.lastDay.year).reverse().map(String)
            currentIndex: dialog.lastDay.year - dialog.year
            onActivated: index => dialog.year = dialog.lastDay.year - index
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close() },
        QvButton { objectName: "birth-date-choose"; text: QvTr.tr("Choisir"); onClicked: dialog.close(dialog.chosen) }
    ]
}
