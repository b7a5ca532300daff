import QtQuick
import Quorvane.Foundation

// Lays its content out in the logical size (window size divided by the effective scale) and draws it
// scaled from the top-left corner, so pages, dialogs, menus, notices and tooltips all grow or shrink.
Item {
    id: viewport
    property real chosenScale: 1.0
    readonly property real effectiveScale: Qv.effectiveInterfaceScale(chosenScale, width)
    readonly property real logicalWidth: width / effectiveScale
    readonly property real logicalHeight: height / effectiveScale
    default property alias content: space.data
    readonly property Item space: space

    clip: effectiveScale !== 1.0

    Item {
        id: space
        objectName: "qvScaledSpace"
        width: viewport.logicalWidth
        height: viewport.logicalHeight
        scale: viewport.effectiveScale
        transformOrigin: Item.TopLeft
    }
}
