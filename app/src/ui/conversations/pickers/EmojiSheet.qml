import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// A bottom sheet of emoji: the composer's library, or the card's reaction picker (`reactionPicker`). A tap
// closes it with that emoji (`chosen`); the close button or a tap outside closes it with none.
C.Popup {
    id: sheet
    property bool reactionPicker: false
    signal chosen(string emoji)
    readonly property var colors: QvTheme.palette
    readonly property int gap: sheet.reactionPicker ? 5 : 4

    objectName: reactionPicker ? "reaction-picker" : "emoji-library"
    // Made for one opening: gone once closed.
    onClosed: sheet.destroy()
    modal: true
    // It takes the keyboard while open, so that Escape closes it as the close button does; whoever opened it
    // gives the keyboard back on closing.
    focus: true
    width: parent ? parent.width : 600
    height: state.sheetHeight(parent ? parent.height : 620, 0, 0)
    x: 0
    y: parent ? parent.height - height : 0
    padding: 0
    leftPadding: reactionPicker ? 18 : 16
    rightPadding: leftPadding
    topPadding: reactionPicker ? 13 : 12
    bottomPadding: reactionPicker ? 18 : 16

    EmojiSheetState { id: state; reactionPicker: sheet.reactionPicker }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -30
            radius: sheet.reactionPicker ? 22 : 20
            color: sheet.colors.panel
            border.color: sheet.reactionPicker ? sheet.colors.line : "transparent"
        }
        Rectangle { visible: !sheet.reactionPicker; width: parent.width; height: 1; color: sheet.colors.line; x: 0; y: 0; opacity: 0.9 }
    }

    contentItem: ColumnLayout {
        spacing: 10
        Rectangle { Layout.alignment: Qt.AlignHCenter; width: 38; height: 4; radius: 2; color: sheet.colors.faint }
        RowLayout {
            objectName: "emoji-sheet-header"
            Layout.fillWidth: true
            spacing: 8
            // Tinted pictures, as the rest of the interface: the library's smiling face and the picker's
            // add-reaction mark.
            RoomIcon {
                iconName: sheet.reactionPicker ? "add-reaction" : "emoji"
                size: 18
                color: sheet.colors.accent
            }
            QvText {
                objectName: "emoji-sheet-title"
                source: state.title
                color: sheet.colors.text
                font.pixelSize: 16
                font.weight: sheet.reactionPicker ? 800 : 900
            }
            Text {
                objectName: "emoji-count"
                visible: state.showsCount
                text: state.count
                color: sheet.colors.muted
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            Item { Layout.fillWidth: true }
            C.Button {
                objectName: "emoji-sheet-close"
                Accessible.name: QvTr.tr("Fermer")
                QvToolTip { text: QvTr.tr("Fermer") }
                onClicked: sheet.close()
                background: Rectangle { implicitWidth: 32; implicitHeight: 32; radius: 16; color: parent.hovered ? sheet.colors.raised : "transparent" }
                contentItem: Item {
                    RoomIcon {
                        anchors.centerIn: parent
                        iconName: "close"
                        size: 16
                        color: sheet.colors.muted
                    }
                }
            }
        }
        QvTextField {
            id: searchField
            objectName: "emoji-search"
            Layout.fillWidth: true
            placeholderText: QvTr.tr(state.hint)
            leftPadding: 36
            topPadding: sheet.reactionPicker ? 14 : 9
            bottomPadding: topPadding
            text: state.search
            onTextEdited: state.search = text
            RoomIcon {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                iconName: "search"
                size: 16
                color: sheet.colors.muted
            }
        }
        ListView {
            objectName: "emoji-chips"
            Layout.fillWidth: true
            Layout.preferredHeight: sheet.reactionPicker ? 38 : 40
            orientation: ListView.Horizontal
            spacing: sheet.reactionPicker ? 6 : 7
            clip: true
            model: state.groups
            delegate: C.Button {
                id: chip
                required property var modelData
                required property int index
                objectName: "emoji-chip-" + index
                height: sheet.reactionPicker ? 38 : 40
                checked: modelData.selected
                onClicked: state.chooseGroup(index)
                background: Rectangle {
                    radius: 10
                    color: chip.checked ? sheet.colors.accentSoft : sheet.colors.background
                    border.color: sheet.colors.line
                }
                contentItem: Row {
                    spacing: 6
                    Text {
                        text: chip.modelData.icon
                        font.pixelSize: 16
                        textFormat: Text.PlainText
                        font.family: QvTheme.data.emojiFontFamily
                        color: sheet.reactionPicker ? sheet.colors.text : chip.checked ? sheet.colors.accent : sheet.colors.muted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text { objectName: "emoji-group-name"; textFormat: Text.PlainText; text: QvTr.tr(chip.modelData.name); color: sheet.colors.text; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            GridView {
                id: grid
                objectName: "emoji-grid"
                anchors.fill: parent
                clip: true
                readonly property int columns: state.columns(width)
                cellWidth: Math.floor(width / columns)
                cellHeight: cellWidth
                model: state.emojis
                delegate: Item {
                    required property string modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    C.Button {
                        objectName: "emoji-cell"
                        anchors.fill: parent
                        anchors.margins: sheet.gap / 2
                        QvToolTip { text: parent.parent.modelData }
                        onClicked: { sheet.chosen(parent.modelData); sheet.close() }
                        background: Rectangle { radius: sheet.reactionPicker ? 10 : 9; color: parent.hovered ? sheet.colors.raised : "transparent" }
                        contentItem: Text {
                            text: parent.parent.modelData
                            font.pixelSize: 25
                            textFormat: Text.PlainText
                            font.family: QvTheme.data.emojiFontFamily
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
            QvText {
                objectName: "emoji-empty"
                visible: state.emptyText !== ""
                anchors.centerIn: parent
                source: state.emptyText
                color: sheet.colors.muted
            }
        }
        QvText {
            objectName: "emoji-footer"
            visible: state.footer !== ""
            source: state.footer
            color: sheet.colors.muted
            font.pixelSize: 11
        }
    }
}
