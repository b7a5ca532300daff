import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The voice moderation sheet of one participant: only the rows whose permission is held. Choosing a row
// closes the sheet first, then reports it.
C.Popup {
    id: sheet
    property var userId: 0
    property string username: ""
    property var rows: []
    signal chosen(var userId, var row)

    objectName: "voice-moderation-sheet"
    modal: true
    padding: 16
    background: Rectangle { radius: 18; color: QvTheme.palette.raised; border.color: QvTheme.palette.line }
    contentItem: ColumnLayout {
        spacing: 4
        Text {
            text: sheet.username
            color: QvTheme.palette.text
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Black
        }
        Text {
            text: QvTr.tr("Modération de ce serveur uniquement")
            color: QvTheme.palette.muted
            textFormat: Text.PlainText
            font.pixelSize: 12
        }
        QvLayoutRepeater {
            model: sheet.rows
            delegate: QvButton {
                required property var modelData
                objectName: "moderation-" + modelData.key
                kind: "text"
                text: modelData.translated ? QvTr.tr(modelData.label) : modelData.label
                Layout.fillWidth: true
                onClicked: {
                    const row = modelData
                    sheet.close()
                    sheet.chosen(sheet.userId, row)
                }
            }
        }
    }
}
