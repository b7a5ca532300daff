import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Paneweave
import Quorvane.Shell

// The root view of the main window. From the outside in: the animated theme, the interface scale, the
// what's-new scope, the update notice, the streamer frame and the main navigator, whose first page is the page of the phase
// (re-created on each shell revision). Dialogs and notices open on that navigator, inside the scale.
Item {
    id: app
    required property QtObject model
    objectName: "quorvane-app"
    anchors.fill: parent
    readonly property QvNavigator navigator: navigator

    // Global keys are filtered on the window that shows the view.
    // A newer view may share the window and the model: each view lets go only of what it attached.
    property var hostWindow: Window.window
    property var attachedWindow: null
    onHostWindowChanged: {
        if (attachedWindow && attachedWindow !== hostWindow)
            app.model.releaseWindow(attachedWindow, navigator)
        attachedWindow = hostWindow
        if (hostWindow)
            app.model.attachWindow(hostWindow)
    }
    Component.onCompleted: app.model.attachNavigator(navigator)
    Component.onDestruction: {
        app.model.releaseWindow(app.attachedWindow, navigator)
        app.model.releaseNavigator(navigator)
    }

    Component {
        id: startupPage
        StartupPage { model: app.model.startupPage }
    }
    // The account-deletion page shows for the moments a deleted account takes to sign out, which most starts
    // never see: read by address when it first shows, not with the root view.
    Component {
        id: deletionPage
        Loader { source: "AccountDeletionPage.qml" }
    }
    Component {
        id: authPage
        AuthPage {
            id: auth
            model: app.model.authPage
            onNotice: (text) => Qv.showNotice(auth, text)
        }
    }
    // The home window's documents (the whole signed-in interface, with its calls, servers and conversations)
    // are read the first time it shows, by address: naming its type here would read them all before the
    // start-up and sign-in pages.
    Component {
        id: homePage
        Loader {
            objectName: "home-loader"
            focus: true
            Component.onCompleted: setSource("HomeShell.qml", { "model": app.model })
        }
    }

    // The shell the multi-window framework copies into the other windows: their title bars follow the
    // platform's light or dark (no brightness of its own), and they are told the interface language. Its scale
    // stays 1: each window's root applies the member's interface scale itself.
    AppShell {
        objectName: "app-shell"
        localeName: AppLanguage.currentCode
    }

    Binding {
        target: ShellColors
        property: "palette"
        value: app.model.palette
    }

    QvThemeAnimator {
        id: animator
        target: app.model.palette
        duration: AppMotionScope.themeAnimationMs
    }
    QvTheme.data: animator.data
    // What the window shows outside this view (Qt's overlay: dialogs in popups of their own, drop-down lists,
    // tooltip bubbles) takes the same theme.
    Binding {
        target: app.Window.contentItem ? Qv.themeScope(app.Window.contentItem) : null
        property: "data"
        value: animator.data
        when: app.Window.contentItem !== null
    }
    Binding {
        target: ShellColors
        property: "textOnAccent"
        value: animator.data.onPrimary
    }

    // The window's clear colour is the background (no full-window rectangle: a program of its own under GL).
    Binding {
        target: app.Window.window
        property: "color"
        value: animator.palette.background
        when: app.Window.window !== null
    }
    InterfaceScaleViewport {
        id: viewport
        anchors.fill: parent
        chosenScale: QvInterfaceScale.scale
        WhatsNewScope {
            objectName: "whats-new-scope"
            width: viewport.logicalWidth
            height: viewport.logicalHeight
            opener: app.model
            AppUpdateNotice {
                anchors.fill: parent
                model: app.model.updateNotice
                StreamerAppFrame {
                    anchors.fill: parent
                    QvNavigator {
                        id: navigator
                        objectName: "qvNavigator"
                        anchors.fill: parent
                        focus: true
                        initialPage: Component {
                            Item {
                                Loader {
                                    id: pageLoader
                                    objectName: "page-" + app.model.page
                                    anchors.fill: parent
                                    // A new revision replaces the page; bindings inside follow the language,
                                    // scale and theme. The page is chosen at each revision only: a new page
                                    // comes with a new revision in one change, and with a binding on each
                                    // the page that was going (the start-up page, on the way to the sign-in
                                    // page) was made again first.
                                    property int revision: app.model.shellRevision
                                    onRevisionChanged: showPage()
                                    Component.onCompleted: showPage()
                                    function showPage() {
                                        const page = app.model.page
                                        active = false
                                        sourceComponent = page === "home" ? homePage
                                                          : page === "auth" ? authPage
                                                          : page === "deletion" ? deletionPage : startupPage
                                        active = true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
