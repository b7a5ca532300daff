import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Account

// The dialog of an account feature: the device sessions ("devices") or the bug reports (any other), masked
// while streamer mode hides personal data. When the server signs this device out, the dialog closes and the
// member is signed out here too.
QvDialog {
    id: dialog
    property string feature: "bugs"
    property var memberId: 0
    property bool isAdmin: false
    property var diagnostics: ({})
    property int panelHeight: 180
    objectName: "account-feature-" + feature
    title: feature === "devices" ? QvTr.asWritten("Appareils connectés") : QvTr.asWritten("Assistance et signalements")
    preferredWidth: 748

    StreamerBox {
        id: box
        objectName: "account-feature-box"
        boxWidth: 700
        boxHeight: dialog.panelHeight
        Loader {
            width: 700
            height: dialog.panelHeight
            sourceComponent: dialog.feature === "devices" ? devicesPanel : bugsPanel
        }
    }
    Component {
        id: devicesPanel
        DeviceSessionsPanel {
            memberId: dialog.memberId
            headingShown: false
            onSessionEnded: {
                dialog.close()
                AccountTools.signOutEndedSession()
            }
        }
    }
    Component {
        id: bugsPanel
        BugReportPanel {
            memberId: dialog.memberId
            isAdmin: dialog.isAdmin
            offeredDiagnostics: dialog.diagnostics
        }
    }

    actions: [
        QvButton { objectName: "account-feature-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]
}
