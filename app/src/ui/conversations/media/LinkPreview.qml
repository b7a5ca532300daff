import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Conversations

// The preview card of a message's first link, shown at once and filled when the server's preview comes;
// a tap opens the link as a link of the message would.
Rectangle {
    id: card
    property string address: ""
    signal openRequested(url address)
    readonly property var colors: QvTheme.palette
    objectName: "link-preview"
    implicitWidth: 390
    implicitHeight: Math.max(row.implicitHeight, 0) + 20
    radius: 10
    color: colors.raised
    border.color: colors.line

    LinkPreviewState { id: state; address: card.address }

    RowLayout {
        id: row
        anchors { fill: parent; margins: 10 }
        spacing: 10
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3
            Text { textFormat: Text.PlainText; objectName: "link-site"; Layout.fillWidth: true; text: state.siteLabel; color: card.colors.accent; font.pixelSize: 10; font.weight: 800; elide: Text.ElideRight; maximumLineCount: 1 }
            Text { textFormat: Text.PlainText; objectName: "link-title"; Layout.fillWidth: true; text: state.title; color: card.colors.text; font.pixelSize: 13; font.weight: 800; elide: Text.ElideRight; wrapMode: Text.Wrap; maximumLineCount: 2 }
            Text { textFormat: Text.PlainText; objectName: "link-description"; Layout.fillWidth: true; text: state.description; color: card.colors.muted; font.pixelSize: 11; elide: Text.ElideRight; wrapMode: Text.WrapAnywhere; maximumLineCount: 2 }
        }
        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: state.imageSource.toString() !== "" ? 76 : 17
            Layout.preferredHeight: state.imageSource.toString() !== "" ? 58 : 17
            Rectangle {
                anchors.fill: parent
                visible: state.imageSource.toString() !== ""
                radius: 7
                clip: true
                color: "transparent"
                Image {
                    objectName: "link-image"
                    anchors.fill: parent
                    source: state.imageSource
                    visible: status === Image.Ready
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 152
                }
            }
            MediaIcon { objectName: "link-open-icon"; anchors.centerIn: parent; visible: state.imageSource.toString() === ""; iconName: "open-in-new"; size: 17; color: card.colors.muted }
        }
    }
    TapHandler { onTapped: card.openRequested(card.address) }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
