import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Account

// "Capture privée": a report's private screenshot, fetched with the member's session.
QvDialog {
    id: dialog
    property QtObject panel: null
    property string path: ""
    objectName: "bug-capture-dialog"
    title: QvTr.asWritten("Capture privée")
    preferredWidth: 620

    BugReportCaptureModel {
        id: capture
        panel: dialog.panel
        path: dialog.path
    }

    Item {
        width: parent.width
        implicitHeight: capture.state === "shown" ? Math.min(shot.implicitHeight * Math.min(1, width / Math.max(1, shot.implicitWidth)), 470) : 90
        C.BusyIndicator { anchors.centerIn: parent; visible: capture.state === "loading"; running: visible }
        C.ScrollView {
            anchors.fill: parent
            visible: capture.state === "shown"
            contentWidth: availableWidth
            clip: true
            BugReportImageItem {
                id: shot
                objectName: "bug-capture-image"
                width: parent.width
                height: implicitHeight * Math.min(1, width / Math.max(1, implicitWidth))
                image: capture.image
            }
        }
        Text {
            objectName: "bug-capture-message"
            anchors.centerIn: parent
            visible: capture.state === "unreadable" || capture.state === "failed"
            text: capture.state === "unreadable" ? QvTr.asWritten("Cette image est illisible.") : QvTr.asWritten("Capture indisponible pour cette session.")
            textFormat: Text.PlainText
            color: QvTheme.palette.muted
            font.pixelSize: 13
            font.family: QvTheme.data.fontFamily
        }
    }
    actions: [
        QvButton { objectName: "bug-capture-close"; kind: "text"; text: QvTr.asWritten("Fermer"); onClicked: dialog.close() }
    ]
}
