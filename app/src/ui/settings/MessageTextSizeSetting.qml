import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.L10n

// The message text size: whole pixels from 11 to 22, the label following the slider while it is dragged.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        QvLabel { Layout.fillWidth: true; text: QvTr.tr("Taille du texte"); font.bold: true }
        QvLabel { objectName: "message-text-size-label"; text: panel.model.labelFor(slider.value) }
    }
    QvSlider {
        id: slider
        objectName: "message-text-size-slider"
        Layout.fillWidth: true
        from: 11
        to: 22
        stepSize: 1
        snapMode: C.Slider.SnapAlways
        value: panel.model.size
        onMoved: panel.model.setSize(value)
    }
    QvLabel {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("Pour choisir votre propre police, ouvrez « Profil » puis « Police de vos messages ».")
    }
}
