import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The application icon panel: the twenty-four styles in two groups, the panel's or the service's message,
// and the retry button. Tiles are disabled while a style is being applied.
ColumnLayout {
    id: panel
    required property QtObject model
    spacing: 10

    QvLabel {
        objectName: "app-icon-loading"
        visible: panel.model.loading
        text: QvTr.tr("Vérification des icônes disponibles…")
    }
    QvLabel {
        visible: !panel.model.loading && panel.model.supported
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("L’icône de la fenêtre et de la zone de notification est modifiée. Les raccourcis existants vers cette installation sont actualisés lorsque Windows le permet.")
    }
    QvLabel {
        visible: !panel.model.loading && !panel.model.supported
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        secondary: true
        text: QvTr.tr("Le changement d’icône nécessite une version Windows ou Android compatible. Sur iPhone/web, l’icône installée est gérée par le navigateur.")
    }
    QvLabel {
        objectName: "app-icon-message"
        visible: !panel.model.loading && panel.model.message !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: QvTheme.data.error
        text: QvTr.tr(panel.model.message)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    PanelButton {
        objectName: "app-icon-retry"
        visible: !panel.model.loading && (!panel.model.supported || panel.model.message !== "")
        enabled: !panel.model.selecting
        text: QvTr.tr("Réessayer la détection")
        icon.source: "icons/refresh.svg"
        onClicked: panel.model.retry()
    }
    QvLabel {
        objectName: "app-icon-applying"
        visible: !panel.model.loading && panel.model.supported && panel.model.selecting
        text: QvTr.tr("Application de l’icône…")
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    QvLayoutRepeater {
        model: !panel.model.loading && panel.model.supported
               ? [{ title: QvTr.key("Classiques"), entries: panel.model.classics }, { title: QvTr.key("20 nouveaux styles"), entries: panel.model.styles }]
               : []
        // The groups take the panel's width from the panel, never from their tiles, whose width follows it.
        delegate: Column {
            id: group
            required property var modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            spacing: 8
            QvLabel { text: QvTr.tr(group.modelData.title); font.bold: true }
            Flow {
                id: grid
                objectName: "app-icon-grid"
                width: group.width
                spacing: 12
                readonly property real tileWidth: panel.model.tileWidthFor(width)
                // The group's tiles stay across a change: a style applied changes two tiles' selected role.
                Repeater {
                    model: group.modelData.entries
                    delegate: Rectangle {
                        id: tile
                        required property string iconKey
                        required property string iconLabel
                        required property string iconSource
                        required property bool selected
                        objectName: "app-icon-" + iconKey
                        width: grid.tileWidth
                        height: 104
                        radius: 12
                        color: hover.hovered && !panel.model.selecting ? QvTheme.data.highlight : QvTheme.palette.raised
                        border.width: tile.selected ? 2.5 : 1
                        border.color: tile.selected ? QvTheme.data.primary : QvTheme.palette.line
                        opacity: panel.model.selecting ? 0.6 : 1
                        Accessible.role: Accessible.Button
                        Accessible.name: QvTr.tr(tile.iconLabel)
                        Accessible.selected: tile.selected
                        HoverHandler { id: hover }
                        TapHandler {
                            enabled: !panel.model.selecting
                            onTapped: panel.model.select(tile.iconKey)
                        }
                        Image {
                            id: preview
                            y: 10
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 56
                            height: 56
                            sourceSize: Qt.size(112, 112)
                            source: tile.iconSource
                            Accessible.ignored: true
                            Rectangle {
                                visible: tile.selected
                                anchors { right: parent.right; bottom: parent.bottom; margins: -4 }
                                width: 20
                                height: 20
                                radius: 10
                                color: QvTheme.data.primary
                                IconImage {
                                    anchors.centerIn: parent
                                    source: "icons/check.svg"
                                    sourceSize: Qt.size(14, 14)
                                    color: QvTheme.data.onPrimary
                                }
                            }
                        }
                        Text {
                            anchors { left: parent.left; right: parent.right; top: preview.bottom; topMargin: 8; margins: 6 }
                            horizontalAlignment: Text.AlignHCenter
                            text: QvTr.tr(tile.iconLabel)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: QvTheme.palette.text
                            font.family: QvTheme.data.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
}
