import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings
import Quorvane.Shell

// A "#RRGGBB" colour input with its swatch; the swatch opens the picker. `edited` receives the raw text on
// every keystroke and "#RRGGBB" after a pick.
ColumnLayout {
    id: field
    property string label: ""
    property string value: ""
    readonly property bool valid: /^#[0-9a-fA-F]{6}$/.test(input.text)
    signal edited(string text)

    spacing: 2
    // A new value from outside (a base chosen, a pick) replaces the text.
    onValueChanged: if (input.text !== value) input.text = value

    Component { id: pickerDialog; ThemeColorPickerDialog {} }

    QvText { source: field.label; color: QvTheme.palette.muted; font.pixelSize: 12 }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        QvTextField {
            id: input
            objectName: field.objectName + "-input"
            Layout.fillWidth: true
            text: field.value
            maxCodePoints: 7
            placeholderText: "#AAB7FF"
            error: !field.valid
            onTextEdited: field.edited(text)
        }
        C.Button {
            id: swatch
            objectName: field.objectName + "-swatch"
            implicitWidth: 32
            implicitHeight: 32
            background: Rectangle { radius: 8; color: HomeLook.hexColor(input.text); border.color: QvTheme.palette.muted }
            QvToolTip { text: QvTr.tr("Choisir {label}").replace("{label}", QvTr.tr(field.label).toLowerCase()) }
            onClicked: {
                const route = Qv.showDialog(field, pickerDialog, { properties: { title: QvTr.tr(field.label), startColor: HomeLook.hexColor(input.text) } })
                if (route)
                    route.then(picked => {
                        if (picked !== undefined && picked !== null)
                            field.edited(picked)
                    })
            }
        }
    }
    QvText {
        objectName: field.objectName + "-format"
        visible: !field.valid
        source: "Couleur #RRGGBB"
        color: QvTheme.data.error
        font.pixelSize: 11
    }
}
