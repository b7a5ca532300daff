import QtQuick
import Quorvane.Foundation

// A tooltip for the item it is declared in, shown after a short hover through the navigator's overlay
// (so it is drawn inside the scaled interface).
HoverHandler {
    id: handler
    property string text: ""
    property int delay: 600
    readonly property Item owner: parent

    function show() {
        const navigator = Qv.navigatorOf(owner)
        if (navigator && text !== "")
            navigator.showToolTip(owner, text)
    }
    function hide() {
        timer.stop()
        const navigator = Qv.navigatorOf(owner)
        if (navigator)
            navigator.hideToolTip(owner)
    }
    onHoveredChanged: hovered ? timer.restart() : hide()
    property Timer timer: Timer {
        interval: handler.delay
        onTriggered: handler.show()
    }
}
