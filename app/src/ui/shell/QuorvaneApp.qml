import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The root view of the main window: the page of the phase, rebuilt only when the shell revision moves,
// the notice bar and the Kestrive confirmation.
Item {
    id: app
    required property QtObject model
    objectName: "quorvane-app"
    anchors.fill: parent

    // Global keys are filtered on the window that shows the view.
    property var hostWindow: Window.window
    onHostWindowChanged: app.model.attachWindow(hostWindow)
    Component.onDestruction: app.model.detachWindow()

    Component {
        id: startupPage
        StartupPage { model: app.model.startupPage }
    }
    Component {
        id: deletionPage
        AccountDeletionPage {}
    }
    Component {
        id: authPage
        AuthPage {
            model: app.model.authPage
            onNotice: (text) => notices.show(text)
        }
    }
    Component {
        id: homePage
        HomeFrame { model: app.model }
    }

    Binding {
        target: ShellColors
        property: "palette"
        value: app.model.palette
    }

    // Theme animation, interface scale, streamer frame and navigator, from the outside in.
    QvWindowRoot {
        id: windowRoot
        anchors.fill: parent
        targetPalette: app.model.palette
        initialPage: Component {
            Item {
                Loader {
                    id: pageLoader
                    objectName: "page-" + app.model.page
                    anchors.fill: parent
                    // A new revision replaces the page; bindings inside follow the language, scale and theme.
                    property int revision: app.model.shellRevision
                    onRevisionChanged: { active = false; active = true }
                    sourceComponent: app.model.page === "home" ? homePage
                                     : app.model.page === "auth" ? authPage
                                     : app.model.page === "deletion" ? deletionPage : startupPage
                }
            }
        }
    }

    NoticeBar { id: notices }

    KestriveDialog {
        model: app.model
        parent: Overlay.overlay
    }
}
