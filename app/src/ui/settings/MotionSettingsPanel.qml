import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The interface motion drop-down, made anew (keyed by the preference) whenever the preference changes.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 6

    Text {
        text: QvTr.tr("Animations de l’interface")
        textFormat: Text.PlainText
        color: QvTheme.palette.muted
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 12
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        IconImage { source: "icons/motion.svg"; sourceSize: Qt.size(20, 20); color: QvTheme.palette.muted }
        Loader {
            id: holder
            Layout.fillWidth: true
            // A new drop-down for every preference, on the new value.
            property string key: panel.model.preference
            onKeyChanged: { sourceComponent = null; sourceComponent = field }
            Component.onCompleted: sourceComponent = field
        }
    }
    Text {
        Layout.fillWidth: true
        text: QvTr.tr("La réduction des animations de votre appareil reste prioritaire.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        color: QvTheme.palette.faint
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 12
    }
    Component {
        id: field
        QvComboBox {
            objectName: "interface-motion-" + panel.model.preference
            Accessible.name: QvTr.tr("Animations de l’interface")
            model: panel.model.options.map(option => ({ text: QvTr.tr(option.text), value: option.value }))
            currentIndex: panel.model.currentIndex
            onActivated: index => panel.model.choose(valueAt(index) || "")
        }
    }
}
