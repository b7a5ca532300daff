import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The context menu of a text field (right click inside it): the field's own entries with one Paste, last,
// that asks for the clipboard's images first (`pasteRequested`); the owner pastes text when there is none.
Item {
    id: attached
    required property Item field
    signal pasteRequested()
    anchors.fill: parent

    function openAt(x, y) {
        menu.rows = ImagePasteMenuEntries.entries(field.readOnly, field.length, field.selectedText.length)
        menu.x = x
        menu.y = y
        menu.open()
    }
    function run(action) {
        menu.close()
        if (action === "paste")
            attached.pasteRequested()
        else if (action === "cut")
            field.cut()
        else if (action === "copy")
            field.copy()
        else if (action === "selectAll")
            field.selectAll()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => attached.openAt(point.position.x, point.position.y)
    }
    C.Popup {
        id: menu
        objectName: "paste-menu"
        property var rows: []
        padding: 6
        // Kept inside the window: the field sits at its bottom edge.
        margins: 8
        background: Rectangle {
            radius: 10
            color: QvTheme.palette.raised
            border.color: QvTheme.palette.line
        }
        contentItem: Column {
            Repeater {
                model: menu.rows
                delegate: Rectangle {
                    required property var modelData
                    objectName: "paste-menu-" + modelData.action
                    width: Math.max(150, label.implicitWidth + 32)
                    height: 34
                    radius: 6
                    color: area.containsMouse ? QvTheme.data.highlight : "transparent"
                    Text {
                        textFormat: Text.PlainText
                        id: label
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        text: QvTr.tr(modelData.label)
                        font.pixelSize: 13
                        font.family: QvTheme.data.fontFamily
                        color: QvTheme.palette.text
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: attached.run(modelData.action)
                    }
                }
            }
        }
    }
}
