import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// "Options du serveur": unfolds in place the actions the member's permissions allow on the server.
ColumnLayout {
    id: root
    readonly property var options: ServerScreens.options
    spacing: 6
    QvButton {
        objectName: "workspace-server-options"
        Layout.fillWidth: true
        kind: "outlined"
        text: (root.options && root.options.expanded ? "▾  " : "▸  ") + QvTr.tr("Options du serveur")
        Accessible.description: root.options && root.options.expanded ? "expanded" : "collapsed"
        onClicked: root.options.toggle()
    }
    Repeater {
        model: root.options && root.options.expanded ? root.options.entries : []
        delegate: Rectangle {
            required property var modelData
            objectName: "workspace-option-" + modelData.value
            Layout.fillWidth: true
            implicitHeight: 34
            radius: 9
            color: QvTheme.palette.panel
            border.color: QvTheme.palette.line
            Text {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: modelData.label
                color: modelData.warning ? QvTheme.data.error : QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 12
            }
            MouseArea { anchors.fill: parent; onClicked: root.options.choose(modelData.value) }
        }
    }
}
