import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Settings

// One titled card of the settings page, or, while streamer mode protects the panel's kind, the one line that
// stands in for the whole card (its content is then not built at all). A column, whose height is the shown part's,
// set as the column lays it out: a binding on the line's height read it while the line itself was being laid out,
// a binding loop when the card was masked before a frame.
Column {
    id: card
    // {id, title, subtitle, subtitleName, masked}
    property var panel: ({})
    property Item page: null
    readonly property string titleKey: panel.title !== undefined ? panel.title : ""
    readonly property string subtitleKey: panel.subtitle !== undefined ? panel.subtitle : ""
    objectName: "settings-panel-" + panel.id

    Text {
        id: mask
        objectName: "settings-panel-masked-" + card.panel.id
        visible: card.panel.masked === true
        width: parent.width
        text: QvTr.tr("Masqué — mode streamer")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        topPadding: 10
        bottomPadding: 10
        color: QvTheme.data.onSurfaceVariant
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        id: frame
        visible: card.panel.masked !== true
        width: parent.width
        implicitHeight: visible ? layout.implicitHeight + 32 : 0
        radius: 12
        color: QvTheme.palette.panel
        border.color: QvTheme.palette.line
        ColumnLayout {
            id: layout
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            spacing: 6
            Text {
                objectName: "settings-panel-title-" + card.panel.id
                Layout.fillWidth: true
                text: QvTr.tr(card.titleKey)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
            Text {
                objectName: "settings-panel-subtitle-" + card.panel.id
                Layout.fillWidth: true
                text: QvTr.tr(card.subtitleKey, { name: card.panel.subtitleName })
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QvTheme.palette.faint
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 12
            }
            Rectangle { Layout.fillWidth: true; Layout.topMargin: 6; Layout.bottomMargin: 6; height: 1; color: QvTheme.palette.line }
            SettingsPanelBody {
                Layout.fillWidth: true
                active: card.panel.masked !== true
                panelId: card.panel.id || ""
                panelTitle: card.panel.title || ""
                page: card.page
            }
        }
    }
}
