import QtQuick
import Quorvane.Foundation

// A choice among texts. Its list opens as a navigator menu, so it is drawn inside the scaled interface.
FocusScope {
    id: control
    property var model: []
    property int currentIndex: -1
    readonly property string currentText: currentIndex >= 0 && currentIndex < model.length
                                          ? (typeof model[currentIndex] === "string" ? model[currentIndex] : model[currentIndex].text)
                                          : ""
    property string placeholder: ""
    signal activated(int index)

    implicitWidth: 200
    implicitHeight: 44
    activeFocusOnTab: true

    function open() {
        const route = Qv.showMenuBelow(control, menuComponent, { items: control.model, currentIndex: control.currentIndex })
        if (!route)
            return
        route.then(function (index) {
            if (index === undefined)
                return
            control.currentIndex = index
            control.activated(index)
        })
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: QvTheme.palette.background
        border.color: control.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
        border.width: control.activeFocus ? 1.2 : 1
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 13
            width: parent.width - 40
            text: control.currentText !== "" ? control.currentText : control.placeholder
            color: control.currentText !== "" ? QvTheme.palette.text : QvTheme.palette.faint
            elide: Text.ElideRight
            font.pixelSize: 13
            font.family: QvTheme.data.fontFamily
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 13
            text: "▾"
            color: QvTheme.palette.muted
            font.pixelSize: 13
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                control.forceActiveFocus()
                control.open()
            }
        }
    }
    Keys.onSpacePressed: open()
    Keys.onReturnPressed: open()

    Component {
        id: menuComponent
        // The list is as wide as its box, so that it reads as the box's own list.
        QvMenu { objectName: "qvComboList"; implicitWidth: Math.max(160, control.width) }
    }
}
