import QtQuick
import Quorvane.Foundation

// A card that lifts by 3.5 % of its height while the pointer is over it (140 ms), when motion is allowed.
Item {
    id: hover
    default property alias content: body.data
    readonly property bool hovered: handler.hovered

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    HoverHandler { id: handler }
    Item {
        id: body
        objectName: "qvHoverBody"
        width: hover.width
        height: hover.height
        y: hover.hovered && AppMotionScope.enabled ? -0.035 * hover.height : 0
        Behavior on y {
            NumberAnimation { duration: AppMotionScope.hoverMs; easing.type: Easing.OutCubic }
        }
    }
}
