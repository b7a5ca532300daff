import QtQuick
import Quorvane.Foundation

// A flat card on the panel colour with a thin border.
Rectangle {
    default property alias content: body.data
    property real padding: 16
    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding
    color: QvTheme.palette.panel
    radius: 12
    border.color: QvTheme.palette.line
    Item {
        id: body
        anchors.fill: parent
        anchors.margins: parent.padding
    }
}
