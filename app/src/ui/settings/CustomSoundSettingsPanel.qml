import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation

// "Personnaliser les sons": the global volume, then one block per sound slot with its switch, its current
// sound and the import, listen and back-to-built-in actions, then the reset of every sound setting.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 10

    C.AbstractButton {
        objectName: "sounds-header"
        Layout.fillWidth: true
        implicitHeight: header.implicitHeight + 8
        onClicked: panel.model.expanded = !panel.model.expanded
        contentItem: ColumnLayout {
            id: header
            spacing: 2
            RowLayout {
                spacing: 4
                CI.IconImage {
                    objectName: "sounds-header-arrow"
                    source: "qrc:/qt/qml/Quorvane/Settings/icons/" + (panel.model.expanded ? "chevron-down" : "chevron-right") + ".svg"
                    sourceSize: Qt.size(18, 18)
                    color: QvTheme.palette.muted
                }
                Text {
                    text: panel.model.title
                    color: QvTheme.palette.text
                    textFormat: Text.PlainText
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.ExtraBold
                }
            }
            QvLabel { text: panel.model.subtitle; secondary: true }
        }
    }

    ColumnLayout {
        visible: panel.model.expanded
        Layout.fillWidth: true
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            CI.IconImage {
                objectName: "sounds-volume-icon"
                source: "qrc:/qt/qml/Quorvane/Settings/icons/voice.svg"
                sourceSize: Qt.size(20, 20)
                color: QvTheme.palette.text
            }
            QvSlider {
                id: volume
                objectName: "sounds-volume"
                from: 0; to: 1; stepSize: 0.05
                value: panel.model.shownVolume
                Layout.fillWidth: true
                onMoved: panel.model.dragVolume(value)
                onPressedChanged: if (!pressed) panel.model.endVolumeDrag(value)
                // The value while it is dragged, not on hover.
                QvToolTip { text: panel.model.sliderText; enabled: false; pinned: volume.pressed; delay: 0 }
            }
            QvLabel { objectName: "sounds-volume-text"; text: panel.model.volumeText }
        }
        // The slots' rows stay as they are across a change: a switch, an import or the volume changes only the
        // roles of the rows it touches.
        QvLayoutRepeater {
            model: panel.model.rows
            delegate: ColumnLayout {
                id: slotRow
                required property string label
                required property bool soundOn
                required property string detail
                required property bool hasCustom
                required property string importLabel
                required property int index
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: slotRow.label
                        color: QvTheme.palette.text
                        textFormat: Text.PlainText
                        font.family: QvTheme.data.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                        Layout.fillWidth: true
                    }
                    QvSwitch {
                        objectName: "sound-switch-" + slotRow.index
                        checked: slotRow.soundOn
                        onToggled: panel.model.setSlotEnabled(slotRow.index, checked)
                    }
                }
                QvLabel {
                    text: slotRow.detail
                    secondary: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 6
                    QvButton {
                        objectName: "sound-import-" + slotRow.index
                        kind: "outlined"
                        icon.source: "qrc:/qt/qml/Quorvane/Settings/icons/upload.svg"
                        text: slotRow.importLabel
                        enabled: !panel.model.importing
                        onClicked: panel.model.importSlot(slotRow.index)
                    }
                    QvButton {
                        objectName: "sound-listen-" + slotRow.index
                        kind: "text"
                        icon.source: "qrc:/qt/qml/Quorvane/Settings/icons/play.svg"
                        text: QvTr.tr("Écouter")
                        onClicked: panel.model.listen(slotRow.index)
                    }
                    QvButton {
                        objectName: "sound-reset-" + slotRow.index
                        visible: slotRow.hasCustom
                        kind: "text"
                        text: QvTr.tr("Son d’origine")
                        enabled: !panel.model.importing
                        onClicked: panel.model.resetSlot(slotRow.index)
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: QvTheme.palette.line }
        QvButton {
            objectName: "sounds-reset-all"
            kind: "outlined"
            icon.source: "qrc:/qt/qml/Quorvane/Settings/icons/restore.svg"
            text: QvTr.tr("Réinitialiser tous les sons")
            enabled: !panel.model.importing
            onClicked: panel.model.resetAll()
        }
        QvLabel {
            objectName: "sounds-notice"
            visible: panel.model.notice !== ""
            text: panel.model.notice
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
