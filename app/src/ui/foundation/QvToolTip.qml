import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// The tooltip of the item it is declared in, in the palette's colours, shown after a short hover (or at once
// and for as long as `pinned` holds, pointer or not: a slider's value while it is dragged). Inside a page
// navigator it is drawn in the navigator's overlay, inside the scaled interface; elsewhere (a dialog in a
// popup of its own, a window without a navigator) in a bubble of its own in the window's overlay, in the
// item's theme. Either way it goes when its item is hidden or destroyed.
HoverHandler {
    id: handler
    property string text: ""
    property int delay: 600
    property bool pinned: false
    readonly property Item owner: parent
    // The theme of the item the tooltip belongs to (its bubble is drawn outside it).
    readonly property var colors: QvTheme.palette
    readonly property string fontFamily: QvTheme.data.fontFamily
    readonly property bool wanted: text !== "" && (pinned || hoverElapsed)
    property bool hoverElapsed: false
    property QtObject bubble: null

    function show() {
        if (!owner || text === "")
            return
        const navigator = Qv.navigatorOf(owner)
        if (navigator) {
            navigator.showToolTip(owner, text)
            return
        }
        if (!bubble)
            bubble = bubbleComponent.createObject(owner)
        if (bubble)
            bubble.open()
    }
    function hide() {
        timer.stop()
        hoverElapsed = false
        if (!owner)
            return
        const navigator = Qv.navigatorOf(owner)
        if (navigator)
            navigator.hideToolTip(owner)
        if (bubble)
            bubble.close()
    }
    onHoveredChanged: {
        if (hovered) {
            timer.restart()
        } else {
            timer.stop()
            hoverElapsed = false
        }
    }
    onWantedChanged: wanted ? show() : hide()
    // A text that changes while shown (a slider's value) is shown at once.
    onTextChanged: if (wanted) show()
    property Timer timer: Timer {
        interval: handler.delay
        onTriggered: handler.hoverElapsed = true
    }
    property Component bubbleComponent: Component {
        C.Popup {
            id: bubble
            objectName: "qvToolTipBubble"
            // It goes with its item when the item is hidden (with its item destroyed, it is destroyed too).
            Connections {
                target: handler.owner
                function onVisibleChanged() {
                    if (handler.owner && !handler.owner.visible)
                        bubble.close()
                }
            }
            // Under its item, centred on it; Qt keeps it inside the window.
            x: (handler.owner.width - width) / 2
            y: handler.owner.height + 6
            width: Math.min(implicitWidth, 400)
            padding: 0
            margins: 8
            closePolicy: C.Popup.NoAutoClose
            background: Rectangle {
                objectName: "qvToolTipBubbleBackground"
                radius: 8
                color: handler.colors.raised
                border.color: handler.colors.line
            }
            contentItem: Text {
                objectName: "qvToolTipBubbleText"
                leftPadding: 8
                textFormat: Text.PlainText
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                text: handler.text
                color: handler.colors.text
                font.pixelSize: 12
                font.family: handler.fontFamily
                wrapMode: Text.Wrap
            }
        }
    }
}
