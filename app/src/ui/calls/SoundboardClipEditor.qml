import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation

// The clip editor: name, played part (a range slider), volume, a preview heard only here, and the actions.
QvDialog {
    id: editor
    required property QtObject model
    // Laid over the soundboard, which holds it: Escape cancels as "Annuler" does.
    signal dismissed()
    onDismissed: editor.model.cancel()
    title: editor.model.title
    preferredWidth: 480
    width: 480

    ColumnLayout {
        width: parent.width
        spacing: 10
        QvTextField {
            objectName: "clip-name"
            placeholderText: QvTr.tr("Nom du son")
            text: editor.model.label
            maxCodePoints: 40
            Layout.fillWidth: true
            onTextEdited: editor.model.label = text
        }
        QvLabel {
            text: QvTr.tr("Sélectionnez la partie à jouer · 7 secondes maximum")
            secondary: true
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        C.RangeSlider {
            id: range
            objectName: "clip-range"
            from: 0
            to: editor.model.sourceLengthMs
            stepSize: editor.model.sourceLengthMs / editor.model.divisions
            snapMode: C.RangeSlider.SnapAlways
            first.value: editor.model.rangeStart
            second.value: editor.model.rangeEnd
            Layout.fillWidth: true
            first.onMoved: editor.model.moveRange(first.value, second.value)
            second.onMoved: editor.model.moveRange(first.value, second.value)
            Connections {
                target: editor.model
                function onChanged() {
                    range.first.value = editor.model.rangeStart
                    range.second.value = editor.model.rangeEnd
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            QvLabel { text: editor.model.startText; secondary: true }
            Item { Layout.fillWidth: true }
            QvLabel { text: editor.model.endText; secondary: true }
        }
        QvLabel { objectName: "clip-summary"; text: editor.model.summaryText; Layout.fillWidth: true }
        QvLabel { objectName: "clip-volume"; text: editor.model.volumeText; Layout.fillWidth: true }
        QvSlider {
            from: 0; to: 1; stepSize: 0.05
            value: editor.model.volume
            Layout.fillWidth: true
            onMoved: editor.model.setVolume(value)
        }
        QvButton {
            objectName: "clip-preview"
            kind: "outlined"
            icon.source: "qrc:/quorvane/calls/icons/" + (editor.model.playing ? "stop" : "play") + ".svg"
            text: editor.model.previewLabel
            onClicked: editor.model.togglePreview()
        }
        Text {
            objectName: "clip-error"
            visible: editor.model.errorText !== ""
            text: editor.model.errorText
            color: "#e5484d"
            font.family: QvTheme.data.fontFamily
            textFormat: Text.PlainText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    actions: [
        QvButton { objectName: "clip-cancel"; text: QvTr.tr("Annuler"); kind: "text"; onClicked: editor.model.cancel() },
        QvButton { objectName: "clip-confirm"; text: editor.model.confirmLabel; onClicked: editor.model.confirm() }
    ]
}
