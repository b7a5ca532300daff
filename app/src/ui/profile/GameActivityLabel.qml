import QtQuick
import QtQuick.Controls.impl as CI
import Quorvane.Foundation
import Quorvane.L10n

// "Joue à …" beside a member's name: a small gamepad and the game's name on one line, as wide as its content
// and cut with an ellipsis when the row is narrower. Screen readers read it as one text.
Item {
    id: label
    property string name: ""
    property int textSize: 10
    property var colors: QvTheme.palette
    readonly property string spoken: QvTr.tr("Joue à") + " " + label.name
    objectName: "game-activity-label"
    implicitWidth: icon.width + 4 + line.implicitWidth
    implicitHeight: Math.max(icon.height, line.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.spoken
    CI.IconImage {
        id: icon
        Accessible.ignored: true
        anchors.verticalCenter: parent.verticalCenter
        width: label.textSize + 2
        height: label.textSize + 2
        source: "qrc:/qt/qml/Quorvane/Profile/icons/game.svg"
        sourceSize: Qt.size(width, height)
        color: label.colors.accent
    }
    Text {
        id: line
        objectName: "game-activity-label-text"
        Accessible.ignored: true
        anchors.left: icon.right
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, label.width - icon.width - 4))
        text: label.spoken
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: label.colors.muted
        font.pixelSize: label.textSize
        font.family: QvTheme.data.fontFamily
    }
}
