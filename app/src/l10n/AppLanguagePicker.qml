import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.L10n

// The drop-down that changes the interface language; the choice applies at once and is saved on this
// device. A failed save is reported through saveFailed(text) for the page's message bar.
ColumnLayout {
    id: picker
    signal saveFailed(string text)
    // The drop-down itself, for pages drawn in their own colours (the Basic style's look otherwise, as every
    // control of the application: naming the style spares the start-up the style-choosing module).
    property alias field: box

    QvText {
        source: "Langue de l’application"
        Layout.fillWidth: true
    }
    ComboBox {
        id: box
        objectName: "interface-language-" + AppLanguage.currentCode
        Layout.fillWidth: true
        model: AppLanguage.languages
        textRole: "label"
        valueRole: "code"
        Component.onCompleted: currentIndex = indexOfValue(AppLanguage.currentCode)
        // Drawn, not the style's picture: the first picture read from a resource makes Qt Quick load every
        // image plug-in, which the sign-in page does without.
        indicator: QvDropArrow {
            // Inside the field's border, as far from it as the text is from the other side.
            x: box.mirrored ? 13 : box.width - width - 13
            y: box.topPadding + (box.availableHeight - height) / 2
            color: box.palette.dark
        }
        onActivated: AppLanguage.choose(currentValue)
    }
    QvText {
        source: "Ce choix s’applique uniquement à cet appareil."
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Connections {
        target: AppLanguage
        function onChanged() { box.currentIndex = box.indexOfValue(AppLanguage.currentCode) }
        function onSaveFailed() {
            if (picker.visible)
                picker.saveFailed(QvTr.tr("La langue a changé, mais son enregistrement a échoué."))
        }
    }
}
