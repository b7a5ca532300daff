import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Couleur de profil": hue, saturation and brightness sliders over a preview; "Choisir" closes with the colour
// as "#rrggbb", "Annuler" with nothing.
QvDialog {
    id: dialog
    property color start: "#aab7ff"
    property real hue: Math.max(0, start.hsvHue) * 360
    property real saturation: start.hsvSaturation
    property real brightness: start.hsvValue
    readonly property color current: Qt.hsva(hue / 360, saturation, brightness, 1)
    objectName: "profile-color-dialog"
    title: QvTr.tr("Couleur de profil")
    preferredWidth: 350

    function hex(channel) { return ("0" + Math.round(channel * 255).toString(16)).slice(-2) }

    ColumnLayout {
        width: parent.width
        spacing: 6
        Rectangle {
            objectName: "profile-color-preview"
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            radius: 12
            color: dialog.current
        }
        QvLabel { text: QvTr.tr("Teinte") }
        QvSlider { objectName: "profile-color-hue"; Layout.fillWidth: true; from: 0; to: 360; value: dialog.hue; onMoved: dialog.hue = value }
        QvLabel { text: QvTr.tr("Saturation") }
        QvSlider { objectName: "profile-color-saturation"; Layout.fillWidth: true; from: 0; to: 1; value: dialog.saturation; onMoved: dialog.saturation = value }
        QvLabel { text: QvTr.tr("Luminosité") }
        QvSlider { objectName: "profile-color-value"; Layout.fillWidth: true; from: 0; to: 1; value: dialog.brightness; onMoved: dialog.brightness = value }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close() },
        QvButton {
            objectName: "profile-color-choose"
            text: QvTr.tr("Choisir")
            onClicked: dialog.close("#" + dialog.hex(dialog.current.r) + dialog.hex(dialog.current.g) + dialog.hex(dialog.current.b))
        }
    ]
}
