import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// The choice of the screen or window to share: two sections filtered by the search, one selection, the
// chosen id handed back with "Partager". `model` is the overlays' picker; it starts nothing itself.
Rectangle {
    id: dialog
    property var model: null
    property real windowWidth: 1000
    property real windowHeight: 700
    signal finished(string sourceId)

    objectName: "screen-share-picker"
    // The popup around it closes only through it: Escape, passed up from the search field that has the
    // keyboard, cancels as "Annuler" does.
    focus: true
    Keys.onEscapePressed: dialog.finished("")
    readonly property size size: model ? model.dialogSize(windowWidth, windowHeight) : Qt.size(300, 400)
    // The popup that holds it sizes itself, and centres it, from these.
    implicitWidth: size.width
    implicitHeight: size.height
    width: size.width
    height: size.height
    radius: 18
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12
        RowLayout {
            spacing: 12
            Rectangle {
                width: 44; height: 44; radius: 12
                color: QvTheme.palette.accentSoft
                CallIcon { anchors.centerIn: parent; symbol: "screen"; size: 22; color: QvTheme.palette.text }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; text: QvTr.tr("Partager votre écran"); color: QvTheme.palette.text; font.pixelSize: 17; font.weight: Font.Black }
                Text {
                    text: QvTr.tr("Choisissez exactement ce que les participants pourront voir.")
                    color: QvTheme.palette.muted; font.pixelSize: 13; wrapMode: Text.Wrap; Layout.fillWidth: true
                    textFormat: Text.PlainText
                }
            }
            CallRoundButton { objectName: "picker-close"; iconName: "close"; toolTip: QvTr.tr("Fermer"); onClicked: dialog.finished("") }
        }
        QvTextField {
            objectName: "picker-search"
            Layout.fillWidth: true
            placeholderText: QvTr.tr("Rechercher un écran ou une fenêtre")
            leftPadding: 38
            CallIcon {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                symbol: "search"
                size: 18
                color: QvTheme.palette.muted
            }
            focus: true
            text: dialog.model ? dialog.model.query : ""
            onTextEdited: if (dialog.model) dialog.model.query = text
            Component.onCompleted: forceActiveFocus()
        }
        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sectionsColumn.height
            Column {
                id: sectionsColumn
                width: body.width
                spacing: 22
                Repeater {
                    model: dialog.model ? dialog.model.sections : []
                    delegate: Column {
                        required property var modelData
                        width: sectionsColumn.width
                        spacing: 8
                        Row {
                            spacing: 6
                            CallIcon { symbol: modelData.icon; size: 16; color: QvTheme.palette.muted }
                            Text { textFormat: Text.PlainText; text: modelData.title + " (" + modelData.count + ")"; color: QvTheme.palette.muted; font.pixelSize: 13; font.bold: true }
                        }
                        Flow {
                            width: parent.width
                            spacing: 12
                            Repeater {
                                model: modelData.cards
                                delegate: Rectangle {
                                    required property var modelData
                                    objectName: "picker-card-" + modelData.id
                                    width: dialog.model ? dialog.model.cardWidth(sectionsColumn.width) : 200
                                    height: 68
                                    radius: 12
                                    color: modelData.selected ? Qt.rgba(QvTheme.palette.accent.r, QvTheme.palette.accent.g, QvTheme.palette.accent.b, 0.14) : QvTheme.palette.panel
                                    border.width: modelData.selected ? 1.5 : 1
                                    border.color: modelData.selected ? QvTheme.palette.accent : QvTheme.palette.line
                                    Behavior on color { ColorAnimation { duration: 160 } }
                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.margins: 12
                                        spacing: 10
                                        Rectangle {
                                            width: 44; height: 44; radius: 12
                                            color: QvTheme.palette.accentSoft
                                            CallIcon { anchors.centerIn: parent; symbol: modelData.icon; size: 20; color: QvTheme.palette.text }
                                        }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Text { textFormat: Text.PlainText; text: modelData.label; color: QvTheme.palette.text; font.pixelSize: 14; font.bold: true; elide: Text.ElideRight; Layout.fillWidth: true }
                                            Text { textFormat: Text.PlainText; text: modelData.subtitle; color: QvTheme.palette.muted; font.pixelSize: 12 }
                                        }
                                        Rectangle {
                                            width: 20; height: 20; radius: 10
                                            color: modelData.selected ? QvTheme.palette.accent : "transparent"
                                            border.width: 2
                                            border.color: modelData.selected ? QvTheme.palette.accent : QvTheme.palette.muted
                                            Behavior on color { ColorAnimation { duration: 160 } }
                                            CallIcon { anchors.centerIn: parent; visible: modelData.selected; symbol: "check"; size: 14; color: "white" }
                                        }
                                    }
                                    MouseArea { anchors.fill: parent; onClicked: dialog.model.select(modelData.id) }
                                }
                            }
                        }
                    }
                }
            }
            Column {
                objectName: "picker-empty"
                anchors.centerIn: parent
                visible: dialog.model !== null && dialog.model.sections.length === 0
                spacing: 8
                CallIcon { anchors.horizontalCenter: parent.horizontalCenter; symbol: "eye-off"; size: 28; color: QvTheme.palette.muted }
                Text { textFormat: Text.PlainText; text: QvTr.tr("Aucun résultat pour cette recherche."); color: QvTheme.palette.muted; font.pixelSize: 13 }
            }
        }
        RowLayout {
            spacing: 10
            Text {
                objectName: "picker-footer"
                Layout.fillWidth: true
                text: dialog.model ? dialog.model.footer : ""
                color: QvTheme.palette.muted
                textFormat: Text.PlainText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            QvButton { objectName: "picker-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: dialog.finished("") }
            QvButton {
                objectName: "picker-share"
                text: QvTr.tr("Partager")
                enabled: dialog.model !== null && dialog.model.canShare
                onClicked: dialog.finished(dialog.model.selectedId)
            }
        }
    }
}
