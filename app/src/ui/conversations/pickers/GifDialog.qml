import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// Searches GIFs through the server and sends the one tapped to the open room at once.
PickerDialog {
    id: dialog
    property QtObject controller: null
    objectName: "gif-dialog"
    title: QvTr.tr("GIFs GIPHY")
    preferredWidth: 608
    readonly property var colors: QvTheme.palette

    GifSearchState {
        id: gifs
        controller: dialog.controller
        onSent: dialog.close()
    }

    ColumnLayout {
        width: 560
        height: 450
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            QvTextField {
                id: query
                objectName: "gif-query"
                Layout.fillWidth: true
                placeholderText: QvTr.tr("Rechercher un GIF…")
                focus: true
                onAccepted: gifs.search(text)
            }
            C.Button {
                objectName: "gif-search"
                Accessible.name: QvTr.tr("Rechercher")
                onClicked: gifs.search(query.text)
                background: Rectangle { implicitWidth: 40; implicitHeight: 40; radius: 20; color: parent.hovered ? dialog.colors.raised : "transparent" }
                contentItem: Item {
                    RoomIcon {
                        anchors.centerIn: parent
                        iconName: "search"
                        size: 20
                        color: dialog.colors.muted
                    }
                }
            }
        }
        Text {
            objectName: "gif-error"
            visible: gifs.error !== ""
            Layout.topMargin: 8
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: QvTr.tr(gifs.error)
            color: "#FF9696"
            wrapMode: Text.Wrap
        }
        Item {
            Layout.topMargin: 10
            Layout.fillWidth: true
            Layout.fillHeight: true
            C.BusyIndicator { anchors.centerIn: parent; running: gifs.loading; visible: gifs.loading }
            QvText {
                objectName: "gif-empty"
                visible: !gifs.loading && gifs.results.length === 0
                anchors.centerIn: parent
                source: "Recherchez un GIF à envoyer dans le salon."
                color: dialog.colors.muted
            }
            GridView {
                id: grid
                objectName: "gif-grid"
                visible: !gifs.loading && gifs.results.length > 0
                anchors.fill: parent
                clip: true
                cellWidth: Math.floor(width / 3)
                cellHeight: cellWidth
                model: gifs.results
                delegate: Item {
                    required property var modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    C.Button {
                        id: cell
                        readonly property var gif: parent.modelData
                        objectName: "gif-cell"
                        anchors.fill: parent
                        anchors.margins: 4
                        enabled: !gifs.sending
                        Accessible.name: cell.gif.title
                        onClicked: gifs.send(cell.gif.id)
                        background: Rectangle { radius: 10; color: dialog.colors.raised; border.color: dialog.colors.line }
                        contentItem: Item {
                            Image {
                                id: preview
                                anchors.fill: parent
                                anchors.margins: 1
                                source: cell.gif.preview
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                clip: true
                            }
                            MediaIcon {
                                objectName: "gif-broken"
                                visible: preview.status === Image.Error || preview.status === Image.Null
                                anchors.centerIn: parent
                                iconName: "broken-image"
                                size: 22
                                color: dialog.colors.muted
                            }
                        }
                    }
                }
            }
        }
        QvText {
            Layout.topMargin: 8
            source: "Propulsé par GIPHY"
            color: dialog.colors.muted
            font.pixelSize: 11
        }
    }
    actions: [
        QvButton { objectName: "gif-close"; kind: "text"; text: QvTr.tr("Fermer"); enabled: !gifs.sending; onClicked: dialog.close() }
    ]
}
