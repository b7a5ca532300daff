import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The update half of "À propos et mises à jour": installed and available versions, the last check, the
// status line, the progress while downloading or installing, and the actions. Everything it shows comes
// from the model, which follows the update service.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 10

    Text {
        objectName: "update-heading"
        text: panel.model.heading
        color: QvTheme.palette.text
        textFormat: Text.PlainText
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 16
        font.weight: Font.ExtraBold
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    TextEdit {
        objectName: "update-installed"
        text: panel.model.installedVersionText
        readOnly: true
        textFormat: TextEdit.PlainText
        selectByMouse: true
        color: QvTheme.palette.text
        selectionColor: QvTheme.data.highlight
        selectedTextColor: QvTheme.data.selectedText
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 13
        Layout.fillWidth: true
        wrapMode: TextEdit.Wrap
    }
    QvLabel {
        objectName: "update-available"
        text: panel.model.availableVersionText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    QvLabel {
        objectName: "update-last-check"
        text: panel.model.lastCheckText
        secondary: true
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    QvLabel {
        objectName: "update-status"
        text: panel.model.statusText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        lineHeight: 1.35
    }
    C.ProgressBar {
        id: bar
        objectName: "update-progress"
        visible: panel.model.progressVisible
        indeterminate: panel.model.progress < 0
        value: Math.max(0, panel.model.progress)
        Layout.fillWidth: true
        background: Rectangle { implicitHeight: 6; radius: 3; color: QvTheme.palette.line }
        contentItem: Item {
            implicitHeight: 6
            clip: true
            Rectangle {
                visible: !bar.indeterminate
                width: bar.visualPosition * parent.width
                height: parent.height
                radius: 3
                color: QvTheme.palette.accent
            }
            Rectangle {
                id: runner
                visible: bar.indeterminate
                width: parent.width * 0.3
                height: parent.height
                radius: 3
                color: QvTheme.palette.accent
                NumberAnimation on x {
                    running: bar.visible && bar.indeterminate
                    loops: Animation.Infinite
                    from: -runner.width
                    to: runner.parent ? runner.parent.width : 0
                    duration: 1200
                }
            }
        }
    }
    Flow {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 8
        PanelButton {
            objectName: "update-check"
            text: panel.model.checkLabel
            enabled: panel.model.checkEnabled
            icon.source: "icons/refresh.svg"
            onClicked: panel.model.checkForUpdates()
        }
        PanelButton {
            objectName: "update-install"
            visible: panel.model.installVisible
            enabled: panel.model.installEnabled
            filled: true
            text: panel.model.installLabel
            icon.source: "icons/update.svg"
            onClicked: panel.model.install(panel)
        }
        PanelButton {
            objectName: "update-copy"
            text: panel.model.copyLabel
            icon.source: "icons/copy.svg"
            onClicked: panel.model.copyDiagnostics(panel)
        }
    }
    QvLabel {
        objectName: "update-restart-hint"
        visible: panel.model.restartHintVisible
        text: panel.model.restartHint
        secondary: true
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    PanelButton {
        objectName: "update-versions"
        text: panel.model.versionsLabel
        icon.source: "icons/open-outside.svg"
        onClicked: panel.model.openVersions()
        background: Rectangle {
            implicitHeight: 40
            radius: 10
            color: parent.hovered || parent.down || parent.visualFocus ? QvTheme.data.highlight : "transparent"
        }
        palette.buttonText: QvTheme.data.textButtonForeground
        icon.color: QvTheme.data.textButtonForeground
    }
}
