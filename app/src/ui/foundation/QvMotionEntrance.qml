import QtQuick
import Quorvane.Foundation

// The entrance of a page or section: when `trigger` changes, the content fades in from 0.86 and rises by
// 0.8 % of its height, over 180 ms. The first build shows the end state; with motion off it never moves.
Item {
    id: entrance
    property var trigger
    default property alias content: body.data
    property real progress: 1.0
    property var _shown
    property bool _ready: false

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
        opacity: 0.86 + 0.14 * entrance.progress
        transform: Translate { y: (1 - entrance.progress) * 0.008 * body.height }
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
