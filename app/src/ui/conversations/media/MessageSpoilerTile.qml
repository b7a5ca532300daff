import QtQuick
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// One image of a spoiler grid: masked until the member reveals it (the server hands out its address),
// then the image with "Masquer l’image"; "Image indisponible" without an address.
Item {
    id: tile
    property var messageId: 0
    property var memberId: 0
    property var image: ({})
    signal openImage(string address)
    readonly property var colors: QvTheme.palette
    objectName: "spoiler-tile"

    SpoilerTileState {
        id: state
        messageId: tile.messageId
        memberId: tile.memberId
        image: tile.image
        onNotice: (text) => Qv.showNotice(tile, text)
    }

    // Masked.
    Rectangle {
        objectName: "spoiler-mask"
        anchors.fill: parent
        visible: state.showMask
        radius: 12
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: tile.colors.panel }
            GradientStop { position: 1; color: Qt.rgba(tile.colors.accent.r, tile.colors.accent.g, tile.colors.accent.b, 0.15) }
        }
        C.AbstractButton {
            id: revealButton
            objectName: "spoiler-reveal"
            anchors.centerIn: parent
            enabled: !state.loading
            implicitWidth: implicitContentWidth + 24
            implicitHeight: implicitContentHeight + 16
            onClicked: state.reveal()
            contentItem: Column {
                spacing: 4
                MediaIcon { anchors.horizontalCenter: parent.horizontalCenter; iconName: "hidden"; size: 22; color: tile.colors.accent; visible: !state.loading }
                QvText { anchors.horizontalCenter: parent.horizontalCenter; visible: !state.loading; source: "Image masquée"; color: tile.colors.text; font.weight: 700; horizontalAlignment: Text.AlignHCenter }
                QvText { anchors.horizontalCenter: parent.horizontalCenter; visible: !state.loading; source: "Afficher l’image"; color: tile.colors.accent; horizontalAlignment: Text.AlignHCenter }
                QvText { anchors.horizontalCenter: parent.horizontalCenter; visible: state.loading; source: "Chargement…"; color: tile.colors.muted; horizontalAlignment: Text.AlignHCenter }
            }
            background: Item {}
        }
    }
    // Without an address.
    QvText {
        objectName: "spoiler-unavailable"
        anchors.centerIn: parent
        visible: !state.showMask && state.address === ""
        source: "Image indisponible"
        color: tile.colors.muted
    }
    // The image.
    Rectangle {
        anchors.fill: parent
        visible: !state.showMask && state.address !== ""
        radius: 12
        clip: true
        color: tile.colors.raised
        Image {
            id: picture
            anchors.fill: parent
            source: state.source
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: Math.ceil(tile.width * 2)
        }
        MediaIcon { anchors.centerIn: parent; iconName: "broken-image"; size: 30; color: tile.colors.muted; visible: picture.status === Image.Error }
        TapHandler { onTapped: tile.openImage(state.address) }
        C.Button {
            objectName: "spoiler-hide"
            visible: state.revealed
            anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
            onClicked: state.hide()
            padding: 8
            contentItem: QvText { source: "Masquer l’image"; color: tile.colors.text; font.pixelSize: 12; font.weight: 600 }
            background: Rectangle { radius: 16; color: Qt.rgba(tile.colors.panel.r, tile.colors.panel.g, tile.colors.panel.b, 0.9) }
        }
    }
}
