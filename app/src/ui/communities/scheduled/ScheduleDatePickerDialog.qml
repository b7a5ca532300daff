import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The day of a scheduled send: one month at a time, days outside [firstDay, lastDay] greyed and refused.
// Closes with the chosen day, or without a value.
QvDialog {
    id: dialog
    property date selectedDay: new Date()
    property date firstDay: new Date()
    property date lastDay: new Date()
    property int shownMonth: selectedDay.getMonth()
    property int shownYear: selectedDay.getFullYear()
    objectName: "schedule-date-picker"
    title: QvTr.tr("Choisir le jour")
    preferredWidth: 340

    function dayKey(d) { return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate() }
    function selectable(d) { return dayKey(d) >= dayKey(firstDay) && dayKey(d) <= dayKey(lastDay) }
    function step(delta) {
        let m = shownMonth + delta, y = shownYear
        if (m < 0) { m = 11; y -= 1 } else if (m > 11) { m = 0; y += 1 }
        shownMonth = m; shownYear = y
    }

    ColumnLayout {
        width: parent.width
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            QvButton { objectName: "schedule-date-previous"; kind: "text"; display: C.AbstractButton.IconOnly; icon.source: "qrc:/quorvane/communities/listings/icons/chevron-left.svg"; onClicked: dialog.step(-1) }
            QvLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.weight: Font.Bold
                text: AppLanguage.locale.standaloneMonthName(dialog.shownMonth) + " " + dialog.shownYear
            }
            QvButton { objectName: "schedule-date-next"; kind: "text"; display: C.AbstractButton.IconOnly; icon.source: "qrc:/quorvane/communities/listings/icons/chevron-right.svg"; onClicked: dialog.step(1) }
        }
        C.DayOfWeekRow {
            Layout.fillWidth: true
            locale: AppLanguage.locale
            delegate: QvLabel { text: shortName; horizontalAlignment: Text.AlignHCenter; secondary: true; font.pixelSize: 11; required property string shortName }
        }
        C.MonthGrid {
            id: grid
            objectName: "schedule-date-grid"
            Layout.fillWidth: true
            month: dialog.shownMonth
            year: dialog.shownYear
            locale: AppLanguage.locale
            delegate: Rectangle {
                required property var model
                readonly property bool open: model.month === dialog.shownMonth && dialog.selectable(model.date)
                readonly property bool chosen: dialog.dayKey(model.date) === dialog.dayKey(dialog.selectedDay)
                implicitWidth: 36
                implicitHeight: 32
                radius: 8
                color: chosen ? QvTheme.palette.accent : "transparent"
                opacity: open ? 1 : 0.3
                QvLabel {
                    anchors.centerIn: parent
                    text: model.day
                    color: parent.chosen ? QvTheme.palette.background : QvTheme.palette.text
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.open
                    onClicked: dialog.selectedDay = model.date
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "schedule-date-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close(undefined) },
        QvButton { objectName: "schedule-date-ok"; enabled: dialog.selectable(dialog.selectedDay); text: QvTr.tr("OK"); onClicked: dialog.close(dialog.selectedDay) }
    ]
}
