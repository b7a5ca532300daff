import QtQuick
import Quorvane.Foundation

// The entrance of a page or section: when `trigger` changes, the content fades in from 0.86 and rises by
// 0.8 % of its height, over 180 ms. The first build shows the end state; with motion off it never moves.
//
// The content itself stays opaque: the fade is a veil of `backdrop`, the flat colour the entrance lies on, over
// it, from 0.14 to nothing. Over one flat colour that is the content faded as one group; drawn at an opacity
// below one instead, every picture inside took a second picture program of its own under OpenGL, compiled for
// these few frames and kept for the process's life. The veil is hidden at rest.
Item {
    id: entrance
    property var trigger
    default property alias content: body.data
    // What lies behind the entrance, from the palette: the veil's colour.
    property color backdrop: QvTheme.palette.background
    property real progress: 1.0
    property var _shown
    property bool _ready: false
    readonly property real _rise: (1 - progress) * 0.008 * body.height

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    function _same(a, b) {
        if (a === b)
            return true
        if (typeof a === "object" && typeof b === "object" && a !== null && b !== null)
            return JSON.stringify(a) === JSON.stringify(b)
        return false
    }

    Item {
        id: body
        objectName: "qvEntranceBody"
        anchors.fill: parent
        transform: Translate { y: entrance._rise }
    }
    Rectangle {
        objectName: "qvEntranceVeil"
        anchors.fill: parent
        visible: entrance.progress < 1
        color: entrance.backdrop
        opacity: 0.14 * (1 - entrance.progress)
        transform: Translate { y: entrance._rise }
    }
    NumberAnimation {
        id: animation
        target: entrance
        property: "progress"
        from: 0
        to: 1
        duration: 180
        easing.type: Easing.OutCubic
    }
    onTriggerChanged: {
        if (!_ready || _same(trigger, _shown))
            return
        _shown = trigger
        if (AppMotionScope.enabled)
            animation.restart()
    }
    Connections {
        target: AppMotionScope
        function onChanged() {
            if (!AppMotionScope.enabled) {
                animation.stop()
                entrance.progress = 1
            }
        }
    }
    Component.onCompleted: {
        _shown = trigger
        _ready = true
    }
}
