import QtQuick
import QtQuick.Window
import Quorvane.Foundation

// The root of a window: the animated theme, the interface scale, the streamer frame and the navigator,
// from the outside in. `targetPalette` is the palette of the moment; the theme moves to it over 220 ms.
Item {
    id: root
    property var targetPalette: Qv.palette("midnight")
    property real chosenScale: QvInterfaceScale.scale
    property Component initialPage
    readonly property QvNavigator navigator: navigator
    readonly property Item viewport: viewport

    QvThemeAnimator {
        id: animator
        target: root.targetPalette
        duration: AppMotionScope.themeAnimationMs
    }
    QvTheme.data: animator.data
    // What the window shows outside this root (Qt's overlay: dialogs in popups of their own, drop-down lists,
    // tooltip bubbles) takes the same theme.
    Binding {
        target: root.Window.contentItem ? Qv.themeScope(root.Window.contentItem) : null
        property: "data"
        value: animator.data
        when: root.Window.contentItem !== null
    }

    Rectangle {
        anchors.fill: parent
        color: animator.palette.background
    }
    InterfaceScaleViewport {
        id: viewport
        anchors.fill: parent
        chosenScale: root.chosenScale
        StreamerAppFrame {
            width: viewport.logicalWidth
            height: viewport.logicalHeight
            QvNavigator {
                id: navigator
                objectName: "qvNavigator"
                anchors.fill: parent
                focus: true
                initialPage: root.initialPage
            }
        }
    }
}
