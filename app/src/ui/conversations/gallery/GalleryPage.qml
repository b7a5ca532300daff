import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Conversations

// Home section "Galerie": the images members published for an audience, in square tiles, with the publish
// action; the publisher, an administrator or anyone the server allows manages a tile.
DataPage {
    id: page
    objectName: "_GalleryPage"
    title: QvTr.tr("Galerie")
    emptyText: QvTr.tr("La galerie est encore vide.")
    itemCount: gallery.count
    onRefresh: gallery.refresh()
    readonly property var colors: QvTheme.palette

    GalleryPageState {
        id: gallery
        onNotice: (text) => Qv.showNotice(page, text)
    }
    actions: [
        QvIconButton {
            objectName: "gallery-publish"
            toolTip: QvTr.tr("Publier une image")
            icon.source: "qrc:/quorvane/conversations/stories/icons/upload.svg"
            onClicked: Qv.showDialog(page, uploadDialog, {})
        }
    ]
    listView: GridView {
        id: grid
        objectName: "gallery-grid"
        readonly property int columns: Math.max(1, Math.ceil((width - 28 + 12) / (260 + 12)))
        readonly property real tile: Math.floor((width - 28 - (columns - 1) * 12) / columns)
        leftMargin: 14
        rightMargin: 14
        topMargin: 14
        bottomMargin: 14
        cellWidth: tile + 12
        cellHeight: tile + 12
        clip: true
        model: gallery.tiles
        delegate: Item {
            id: cell
            required property var modelData
            objectName: "gallery-tile-" + modelData.id
            width: grid.tile
            height: grid.tile
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: page.colors.raised
                clip: true
                Image {
                    id: image
                    anchors.fill: parent
                    source: cell.modelData.image
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize: Qt.size(grid.tile, grid.tile)
                }
                Image {
                    visible: image.status === Image.Error || cell.modelData.image === ""
                    anchors.centerIn: parent
                    source: "qrc:/quorvane/conversations/media/icons/broken-image.svg"
                    sourceSize: Qt.size(40, 40)
                    opacity: 0.5
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.openDetails(cell.modelData.entry)
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: band.implicitHeight + 16
                    color: Qt.rgba(page.colors.background.r, page.colors.background.g, page.colors.background.b, 0.82)
                    Text {
                        id: band
                        objectName: "gallery-band"
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                        text: cell.modelData.band
                        color: page.colors.text
                        font.pixelSize: 12
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                    }
                }
                Rectangle {
                    visible: cell.modelData.canManage
                    anchors { right: parent.right; top: parent.top; margins: 8 }
                    width: 36; height: 36; radius: 18
                    color: Qt.rgba(page.colors.background.r, page.colors.background.g, page.colors.background.b, 0.82)
                    QvIconButton {
                        id: manage
                        objectName: "gallery-manage"
                        anchors.centerIn: parent
                        scale: 0.8
                        toolTip: QvTr.tr("Gérer la publication")
                        icon.source: "qrc:/quorvane/conversations/stories/icons/more.svg"
                        onClicked: {
                            const route = Qv.showMenuBelow(manage, menu, { items: [QvTr.tr("Modifier la légende"), QvTr.tr("Supprimer")] })
                            if (route)
                                route.then(index => {
                                    if (index === 0)
                                        page.editCaption(cell.modelData.entry)
                                    else if (index === 1)
                                        page.deleteImage(cell.modelData.entry)
                                })
                        }
                    }
                }
            }
        }
    }

    function openDetails(entry) {
        return AccountDialog.show(page, detailsDialog, { barrierColor: "#F0000000", properties: { entry: entry } })
    }
    function editCaption(entry) {
        return Qv.showDialog(page, captionDialog, { properties: { entry: entry } })
    }
    function deleteImage(entry) {
        const route = Qv.showDialog(page, confirmDialog, {})
        if (route)
            route.then(yes => { if (yes === true) gallery.deleteImage(entry.id) })
        return route
    }
    Component { id: menu; QvMenu {} }
    Component { id: uploadDialog; GalleryUploadDialog {} }
    Component { id: captionDialog; GalleryCaptionDialog {} }
    Component { id: detailsDialog; GalleryDetailsDialog {} }
    Component {
        id: confirmDialog
        QvDialog {
            id: confirm
            objectName: "gallery-delete-confirm"
            title: QvTr.tr("Supprimer cette image ?")
            Text {
                width: parent.width
                text: QvTr.tr("Cette publication sera retirée de la galerie pour tout le monde.")
                color: QvTheme.palette.muted
                wrapMode: Text.Wrap
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirm.close(false) },
                QvButton { objectName: "gallery-delete-yes"; text: QvTr.tr("Supprimer"); onClicked: confirm.close(true) }
            ]
        }
    }
}
