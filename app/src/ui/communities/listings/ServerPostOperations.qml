import QtQuick
import Quorvane.L10n
import Quorvane.Communities

// The listing's facts: the whitelist, the schedule as typed and, when it names a clock time, the countdown
// to the next restart (recomputed every 30 seconds).
Flow {
    id: operations
    property string schedule: ""
    property bool whitelist: false
    spacing: 8

    RestartCountdownState { id: countdown; schedule: operations.schedule }

    ServerPostOperation {
        visible: operations.whitelist
        icon: "qrc:/quorvane/communities/listings/icons/shield.svg"
        label: QvTr.asWritten("Whitelist")
        value: QvTr.asWritten("Accès sur liste blanche")
    }
    ServerPostOperation {
        visible: operations.schedule !== ""
        icon: "qrc:/quorvane/communities/listings/icons/restore.svg"
        label: QvTr.asWritten("Redémarrages")
        value: operations.schedule
    }
    ServerPostOperation {
        objectName: "server-post-countdown"
        visible: countdown.shown
        icon: "qrc:/quorvane/communities/listings/icons/timer.svg"
        label: QvTr.asWritten("Prochain redémarrage")
        value: countdown.text
        highlighted: true
    }
}
