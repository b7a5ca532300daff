import QtQuick
import Quorvane.Conversations
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation

// One file of the draft above the composer: an image's thumbnail (selected while it is a spoiler, a tap
// toggles that) or a document's icon, its name on one line, and a delete button.
Rectangle {
    id: chip
    property string file: ""
    property string label: ""
    // A room icon's name (room/icons/<name>.svg) shown in place of a thumbnail: a voice note, a document.
    property string iconName: ""
    property url thumbnail: ""
    property bool selected: false
    property string tip: ""
    property real labelWidth: 260
    signal toggled()
    signal removed()
    readonly property var colors: QvTheme.palette
    objectName: "composer-chip-" + label
    implicitWidth: content.implicitWidth + 16
    implicitHeight: 34
    radius: 8
    color: selected ? colors.accentSoft : colors.raised
    border.color: selected ? colors.accent : colors.line
    QvToolTip { text: chip.tip }
    MouseArea {
        id: tapArea
        anchors.fill: parent
        hoverEnabled: true
        enabled: chip.tip !== ""
        onClicked: chip.toggled()
    }
    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Item {
            Layout.preferredWidth: 24; Layout.preferredHeight: 24
            Image {
                id: thumb
                anchors.fill: parent
                visible: chip.iconName === "" && status === Image.Ready
                source: chip.iconName === "" ? chip.thumbnail : ""
                sourceSize.width: 64; sourceSize.height: 64
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            RoomIcon {
                objectName: "composer-chip-icon"
                anchors.centerIn: parent
                visible: chip.iconName !== "" || thumb.status === Image.Error
                iconName: chip.iconName !== "" ? chip.iconName : "photo"
                size: 16
                color: chip.colors.muted
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.maximumWidth: chip.labelWidth
            text: chip.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: chip.colors.text
            font.pixelSize: 12
        }
        Button {
            objectName: "composer-chip-remove"
            implicitWidth: 20; implicitHeight: 20
            onClicked: chip.removed()
            background: Item {}
            contentItem: Item {
                RoomIcon {
                    anchors.centerIn: parent
                    iconName: "close"
                    size: 12
                    color: chip.colors.muted
                }
            }
        }
    }
}
