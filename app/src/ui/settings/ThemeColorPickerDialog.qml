import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The colour picker: a bar in the picked colour and the hue, saturation and value sliders. Closes with the
// picked colour as "#RRGGBB" ("Choisir") or nothing ("Annuler"); `active` false leaves only "Annuler" working.
QvDialog {
    id: dialog
    property color startColor: "#AAB7FF"
    property real barHeight: 64
    property real barRadius: 10
    property bool active: true
    readonly property alias picker: pickerState

    objectName: "theme-color-picker"
    preferredWidth: 320

    ThemeColorPickerState { id: pickerState }
    Component.onCompleted: pickerState.start(startColor)

    ColumnLayout {
        width: parent.width
        spacing: 8
        Rectangle {
            objectName: "theme-picker-bar"
            Layout.fillWidth: true
            Layout.preferredHeight: dialog.barHeight
            radius: dialog.barRadius
            color: pickerState.color
        }
        QvLayoutRepeater {
            model: [
                { key: "hue", label: QvTr.tr("Teinte"), to: 360 },
                { key: "saturation", label: QvTr.tr("Saturation"), to: 1 },
                { key: "value", label: QvTr.tr("Luminosité"), to: 1 }
            ]
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                QvText { source: modelData.label; color: QvTheme.palette.muted; font.pixelSize: 12 }
                QvSlider {
                    objectName: "theme-picker-" + modelData.key
                    Layout.fillWidth: true
                    enabled: dialog.active
                    from: 0
                    to: modelData.to
                    value: pickerState[modelData.key]
                    onMoved: pickerState[modelData.key] = value
                    Accessible.name: QvTr.tr(modelData.label)
                    Accessible.description: Math.round(value).toString()
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "theme-picker-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.close() },
        QvButton { objectName: "theme-picker-choose"; enabled: dialog.active; text: QvTr.tr("Choisir"); onClicked: dialog.close(pickerState.upperHex()) }
    ]
}
