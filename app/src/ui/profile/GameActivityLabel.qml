import QtQuick
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Joue à …" beside a member's name: a small gamepad and the game's name on one line, as wide as its content
// and cut with an ellipsis when the row is narrower. Screen readers read it as one text.
RowLayout {
    id: label
    property string name: ""
    property int textSize: 10
    property var colors: QvTheme.palette
    readonly property string spoken: QvTr.tr("Joue à") + " " + label.name
    objectName: "game-activity-label"
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: label.spoken
    CI.IconImage {
        Accessible.ignored: true
        source: "qrc:/qt/qml/Quorvane/Profile/icons/game.svg"
        sourceSize: Qt.size(label.textSize + 2, label.textSize + 2)
        color: label.colors.accent
    }
    Text {
        Accessible.ignored: true
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: label.spoken
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: label.colors.muted
        font.pixelSize: label.textSize
        font.family: QvTheme.data.fontFamily
    }
}
