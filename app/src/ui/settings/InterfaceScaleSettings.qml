import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The four interface sizes as chips; the service's current one is selected.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 10

    Connections {
        target: panel.model
        function onNotice(text) { Qv.showNotice(panel, QvTr.tr(text)) }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        // Kept across a change: choosing a size changes the selected role of two chips.
        Repeater {
            model: panel.model.chips
            delegate: Rectangle {
                id: chip
                required property real chipScale
                required property string chipLabel
                required property bool selected
                objectName: "interface-scale-" + Math.round(chip.chipScale * 100)
                implicitWidth: label.implicitWidth + 28
                implicitHeight: 36
                radius: 18
                color: chip.selected ? QvTheme.palette.accentSoft : hover.hovered ? QvTheme.data.highlight : "transparent"
                border.color: chip.selected ? QvTheme.palette.accent : QvTheme.palette.line
                Accessible.role: Accessible.RadioButton
                Accessible.name: chip.chipLabel
                Accessible.checked: chip.selected
                HoverHandler { id: hover }
                TapHandler { onTapped: panel.model.choose(chip.chipScale) }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: chip.chipLabel
                    textFormat: Text.PlainText
                    color: QvTheme.palette.text
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 13
                    font.bold: chip.selected
                }
            }
        }
    }
    QvLabel {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("Effet immédiat, sans modifier la police choisie par les auteurs. Le grossissement du système est conservé. Sur téléphone, la taille est adaptée à la largeur pour garder des boutons accessibles.")
    }
}
