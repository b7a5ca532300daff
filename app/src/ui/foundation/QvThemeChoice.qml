import QtQuick
import Quorvane.Foundation
import Quorvane.L10n

// One built-in theme in the settings' theme list: the option's accent swatch and its label in the
// interface language.
Rectangle {
    id: tile
    property string key: "midnight"
    property string label: ""
    property bool selected: false
    signal tapped()
    readonly property var option: Qv.palette(key)

    implicitWidth: 132
    implicitHeight: 42
    radius: 9
    color: selected ? QvTheme.palette.accentSoft : QvTheme.palette.raised
    border.color: selected ? QvTheme.palette.accent : QvTheme.palette.line
    Behavior on color { ColorAnimation { duration: AppMotionScope.enabled ? 160 : 0 } }
    Behavior on border.color { ColorAnimation { duration: AppMotionScope.enabled ? 160 : 0 } }

    Rectangle {
        id: swatch
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 17
        height: 17
        radius: 6
        color: tile.option.accent
        border.color: tile.option.isLight ? QvTheme.palette.faint : Qt.rgba(1, 1, 1, 0x3D / 255)
    }
    Text {
        textFormat: Text.PlainText
        anchors.left: swatch.right
        anchors.leftMargin: 9
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: QvTr.tr(tile.label)
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 10
        font.weight: Font.ExtraBold
        font.family: QvTheme.data.fontFamily
        color: tile.selected ? QvTheme.palette.text : QvTheme.palette.muted
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.tapped()
    }
}
