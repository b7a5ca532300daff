import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// The start-with-the-system switch: the host's value, read once when the panel is created.
ColumnLayout {
    id: panel
    property WindowsStartupSettingModel model: WindowsStartupSettingModel {}
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        IconImage {
            source: "qrc:/qt/qml/Quorvane/Settings/icons/rocket.svg"
            sourceSize: Qt.size(20, 20)
            color: QvTheme.palette.muted
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            QvLabel {
                text: QvTr.tr("Ouvrir Quorvane au démarrage")
                font.pixelSize: 14
                font.bold: true
                Layout.fillWidth: true
            }
            QvLabel {
                objectName: "startup-line"
                text: panel.model.line
                secondary: true
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        QvSwitch {
            id: startupSwitch
            objectName: "startup-switch"
            checked: panel.model.enabled
            enabled: !panel.model.loading
            // The switch shows the host's value: it moves only once the host has taken the change.
            onToggled: {
                panel.model.setEnabled(checked)
                checked = Qt.binding(() => panel.model.enabled)
            }
        }
    }
    QvLabel {
        objectName: "startup-error"
        visible: panel.model.error !== ""
        text: panel.model.error
        color: QvTheme.data.error
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
