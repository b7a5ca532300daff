import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// "Options du serveur": unfolds in place the actions the member's permissions allow on the server, each an
// outlined button with its 16-pixel icon drawn in the palette's text colour ("Quitter le serveur" in red).
// The unfolded entries take at most `maximumListHeight` and scroll inside it, so that the channels under the
// hero stay in view in a short window.
ColumnLayout {
    id: root
    readonly property var options: ServerScreens.options
    property real maximumListHeight: Infinity
    spacing: 6
    QvButton {
        id: toggle
        objectName: "workspace-server-options"
        Layout.fillWidth: true
        kind: "outlined"
        icon.source: "qrc:/quorvane/servers/icons/" + (root.options && root.options.expanded ? "chevron-down" : "chevron-right") + ".svg"
        text: QvTr.tr("Options du serveur")
        Accessible.description: root.options && root.options.expanded ? "expanded" : "collapsed"
        contentItem: QvIconLabel {
            spacing: 8
            alignment: Qt.AlignLeft | Qt.AlignVCenter
            icon: toggle.icon
            text: toggle.text
            font: toggle.font
            color: toggle.foreground
        }
        onClicked: root.options.toggle()
    }
    Flickable {
        id: optionsList
        objectName: "workspace-options-list"
        visible: entries.implicitHeight > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(entries.implicitHeight, root.maximumListHeight)
        contentHeight: entries.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: optionsList.contentHeight > optionsList.height ? C.ScrollBar.AlwaysOn : C.ScrollBar.AsNeeded }
        ColumnLayout {
            id: entries
            width: parent.width
            spacing: 6
            QvLayoutRepeater {
                model: root.options && root.options.expanded ? root.options.entries : []
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    readonly property color tone: modelData.warning ? QvTheme.data.error : QvTheme.palette.text
                    Layout.fillWidth: true
                    implicitHeight: 36
                    radius: 10
                    color: QvTheme.palette.panel
                    QvButton {
                        id: option
                        objectName: "workspace-option-" + entry.modelData.value
                        anchors.fill: parent
                        kind: "outlined"
                        topPadding: 6
                        bottomPadding: 6
                        leftPadding: 12
                        font.pixelSize: 12
                        font.weight: Font.Normal
                        text: QvTr.tr(entry.modelData.label)
                        icon.source: "qrc:/quorvane/servers/icons/" + entry.modelData.icon + ".svg"
                        icon.width: 16
                        icon.height: 16
                        icon.color: entry.tone
                        contentItem: QvIconLabel {
                            spacing: 10
                            alignment: Qt.AlignLeft | Qt.AlignVCenter
                            icon: option.icon
                            text: option.text
                            font: option.font
                            color: entry.tone
                        }
                        onClicked: root.options.choose(entry.modelData.value)
                    }
                }
            }
        }
    }
}
