import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Conversations

// A file of a message: its kind's icon, name, kind and size; a tap downloads it and asks where to save it.
Rectangle {
    id: card
    property string name: ""
    property real size: 0
    property string address: ""
    readonly property var colors: QvTheme.palette
    readonly property var info: MessageMedia.attachment(name, size)
    objectName: "attachment-card"
    implicitWidth: Math.min(280, row.implicitWidth + 20)
    implicitHeight: row.implicitHeight + 16
    radius: 11
    color: colors.raised

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 10; rightMargin: 10; topMargin: 8; bottomMargin: 8 }
        spacing: 10
        MediaIcon { objectName: "attachment-icon-" + card.info.icon; iconName: card.info.icon; size: 22; color: card.colors.accent }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { textFormat: Text.PlainText; objectName: "attachment-name"; Layout.fillWidth: true; text: card.name; color: card.colors.text; font.pixelSize: 13; font.weight: 700; elide: Text.ElideRight; maximumLineCount: 1 }
            Text { textFormat: Text.PlainText; objectName: "attachment-detail"; Layout.fillWidth: true; text: card.info.kind + " · " + card.info.sizeLabel; color: card.colors.muted; font.pixelSize: 10; elide: Text.ElideRight }
        }
        MediaIcon { iconName: "download"; size: 18; color: card.colors.muted }
    }
    Rectangle { anchors.fill: parent; radius: card.radius; color: "white"; opacity: tap.pressed ? 0.08 : 0 }
    TapHandler {
        id: tap
        onTapped: if (card.address !== "") MessageMedia.download(card, card.address, card.name)
    }
    HoverHandler { cursorShape: card.address !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
