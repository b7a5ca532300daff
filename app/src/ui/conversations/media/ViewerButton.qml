import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation

// A round icon button of the media viewer: tonal (translucent) or filled, with a tooltip.
C.AbstractButton {
    id: button
    property string iconName: ""
    property string toolTip: ""
    property bool filled: false
    property bool busy: false
    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: toolTip
    contentItem: Item {
        MediaIcon { anchors.centerIn: parent; visible: !button.busy; iconName: button.iconName; size: 22; color: button.filled ? "#111521" : "white" }
        C.BusyIndicator { anchors.centerIn: parent; visible: button.busy; running: visible; width: 18; height: 18 }
    }
    background: Rectangle {
        radius: width / 2
        color: button.filled ? "white" : Qt.rgba(1, 1, 1, button.hovered ? 0.24 : 0.16)
        opacity: button.enabled ? 1 : 0.6
    }
    QvToolTip { text: button.toolTip }
}
