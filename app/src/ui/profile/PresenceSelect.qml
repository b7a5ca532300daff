import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Profile

// The member's presence as a drop-down of the five choices. It keeps no choice of its own: it shows the
// presence its owner passes in (anything else reads "online") and tells the owner what was chosen, whose
// change, once made, comes back through `presence`.
C.AbstractButton {
    id: select
    property string presence: "online"
    readonly property var choices: ["online", "focus", "away", "dnd", "invisible"]
    readonly property string shown: ProfileBlocks.presenceSelectValue(presence)
    signal chosen(string value)
    objectName: "presence-select"
    implicitWidth: 190
    implicitHeight: 44
    hoverEnabled: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: QvTr.tr(HomeLook.presenceLabel(select.shown))
    onClicked: list.open()
    background: Rectangle {
        radius: 10
        color: select.hovered ? QvTheme.data.highlight : QvTheme.palette.panel
        border.color: select.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
    }
    contentItem: Item {
        PresenceMenuItem {
            objectName: "presence-select-current"
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            width: parent.width - 40
            status: select.shown
        }
        CI.IconImage {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 10
            source: "qrc:/qt/qml/Quorvane/Profile/icons/chevron-down.svg"
            sourceSize: Qt.size(16, 16)
            color: QvTheme.palette.muted
        }
    }
    C.Popup {
        id: list
        objectName: "presence-select-list"
        focus: true
        y: select.height + 4
        width: Math.max(select.width, 200)
        padding: 6
        background: Rectangle { color: QvTheme.palette.raised; radius: 10; border.color: QvTheme.palette.line }
        contentItem: Column {
            Repeater {
                model: select.choices
                delegate: C.ItemDelegate {
                    required property string modelData
                    objectName: "presence-select-" + modelData
                    width: list.availableWidth
                    height: 44
                    highlighted: modelData === select.shown
                    background: Rectangle { color: parent.hovered || parent.highlighted ? QvTheme.data.highlight : "transparent"; radius: 8 }
                    contentItem: PresenceMenuItem { status: modelData }
                    onClicked: {
                        list.close()
                        select.chosen(modelData)
                    }
                }
            }
        }
    }
}
