import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// A small popup menu of {value, label} entries, labels translated at display time. A click elsewhere
// dismisses it without a choice.
Item {
    id: menu
    property var entries: []
    signal chosen(string value)
    visible: false
    z: 100
    width: 230
    height: box.implicitHeight
    MouseArea {
        parent: menu.visible ? menu.parent : menu
        anchors.fill: parent
        z: 99
        enabled: menu.visible
        onClicked: menu.visible = false
    }
    Rectangle {
        id: box
        width: parent.width
        implicitHeight: items.implicitHeight + 12
        radius: 10
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: items
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 6 }
            spacing: 0
            QvLayoutRepeater {
                model: menu.entries
                delegate: Rectangle {
                    required property var modelData
                    objectName: "server-menu-" + modelData.value
                    Layout.fillWidth: true
                    implicitHeight: 34
                    radius: 6
                    color: hover.hovered ? QvTheme.data.highlight : "transparent"
                    HoverHandler { id: hover }
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        text: QvTr.tr(modelData.label)
                        color: QvTheme.palette.text
                        font.family: QvTheme.data.fontFamily
                        font.pixelSize: 13
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            menu.visible = false
                            menu.chosen(modelData.value)
                        }
                    }
                }
            }
        }
    }
}
