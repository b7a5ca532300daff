import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// What one conversation shared: filter chips, a grid of cards paged on demand, and per card opening,
// downloading or going to its message. The opening (made by the room menu) binds it to the member, the
// session and the room of the moment; once one of them changes it empties itself.
Rectangle {
    id: library
    // Shown by the navigator: closing the library closes its dialog.
    property QvRoute route
    property var opening: null
    property string roomType: ""
    property var roomId: 0
    readonly property var colors: QvTheme.palette
    readonly property alias libraryState: libraryState
    readonly property int columns: grid.width < 460 ? 1 : grid.width < 720 ? 2 : 3
    signal closeRequested()
    onCloseRequested: if (route) route.close()

    objectName: "_ConversationMediaLibrary"
    implicitWidth: 940
    implicitHeight: Math.max(420, (Window.window ? Window.window.height : 800) * 0.85)
    radius: 14
    color: colors.raised
    border.color: colors.line
    clip: true

    ConversationMediaLibraryState {
        id: libraryState
        onCloseRequested: library.closeRequested()
    }
    Component.onCompleted: {
        if (opening && opening.open(roomType, roomId))
            libraryState.opening = opening
        // The library takes the keyboard as it opens, so that Escape reaches its navigator and closes it
        // wherever the keyboard was before (a menu that closed leaves it with no item of the navigator).
        Qt.callLater(() => library.forceActiveFocus())
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                QvText { objectName: "library-heading"; source: "Médiathèque"; color: library.colors.text; font.pixelSize: 22; font.weight: Font.ExtraBold }
                StreamerSensitive {
                    Layout.fillWidth: true
                    kind: QvStreamerMode.Private
                    active: libraryState.privateRoom
                    message: QvTr.tr("Médiathèque masquée — mode streamer")
                    implicitHeight: roomTitle.implicitHeight
                    Text {
                        textFormat: Text.PlainText
                        id: roomTitle
                        objectName: "library-title"
                        width: parent.width
                        text: libraryState.title
                        color: library.colors.muted
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
            QvIconButton {
                objectName: "library-close"
                toolTip: QvTr.tr("Fermer")
                icon.source: "qrc:/quorvane/conversations/media/icons/close.svg"
                onClicked: library.closeRequested()
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: libraryState.filters
                delegate: C.Button {
                    required property var modelData
                    objectName: "library-filter-" + modelData.key
                    checkable: true
                    checked: modelData.selected
                    text: QvTr.tr(modelData.label)
                    onClicked: libraryState.selectFilter(modelData.key)
                    contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: parent.checked ? library.colors.background : library.colors.text; font.pixelSize: 13; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    background: Rectangle { implicitHeight: 32; radius: 16; color: parent.checked ? library.colors.accent : library.colors.panel; border.color: library.colors.line }
                }
            }
        }

        C.ProgressBar { objectName: "library-loading"; Layout.fillWidth: true; visible: libraryState.loading; indeterminate: true }
        Text {
            objectName: "library-error"
            Layout.fillWidth: true
            visible: libraryState.error !== ""
            text: QvTr.tr(libraryState.error)
            color: "#EF9A9A"
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        StreamerSensitive {
            Layout.fillWidth: true
            Layout.fillHeight: true
            kind: QvStreamerMode.Private
            active: libraryState.privateRoom
            message: QvTr.tr("Médiathèque masquée — mode streamer")
            Item {
                anchors.fill: parent
                QvText {
                    objectName: "library-body-text"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    visible: libraryState.bodyText !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    source: libraryState.bodyText
                    color: library.colors.muted
                    font.pixelSize: 14
                }
                GridView {
                    id: grid
                    objectName: "library-grid"
                    anchors.fill: parent
                    anchors.margins: 4
                    visible: libraryState.bodyText === ""
                    clip: true
                    cellWidth: Math.floor(width / library.columns)
                    cellHeight: 292 + 12
                    model: libraryState.items
                    C.ScrollBar.vertical: C.ScrollBar {}
                    delegate: Item {
                        id: cell
                        required property var modelData
                        required property int index
                        width: grid.cellWidth
                        height: grid.cellHeight
                        Rectangle {
                            objectName: "library-card-" + cell.index
                            anchors.fill: parent
                            anchors.margins: 6
                            radius: 12
                            color: library.colors.panel
                            border.color: library.colors.line
                            ColumnLayout {
                                anchors.fill: parent
                                anchors.margins: 10
                                spacing: 6
                                Rectangle {
                                    objectName: "library-preview-" + cell.index
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 112
                                    radius: 8
                                    color: library.colors.sidebar
                                    Accessible.role: Accessible.Button
                                    Accessible.name: QvTr.tr(cell.modelData.openLabel).replace("{name}", cell.modelData.name)
                                    Image {
                                        id: picture
                                        anchors.fill: parent
                                        anchors.margins: 4
                                        visible: cell.modelData.image.toString() !== ""
                                        source: cell.modelData.image
                                        fillMode: Image.PreserveAspectFit
                                        asynchronous: true
                                    }
                                    MediaIcon {
                                        anchors.centerIn: parent
                                        visible: picture.visible && picture.status === Image.Error
                                        iconName: "broken-image"
                                        size: 38
                                        color: library.colors.muted
                                    }
                                    Column {
                                        anchors.centerIn: parent
                                        visible: !picture.visible
                                        spacing: 4
                                        MediaIcon {
                                            objectName: "library-kind-icon"
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            iconName: ({"hidden": "hidden", "image": "image", "video": "video", "audio": "audio",
                                                        "link": "link"})[cell.modelData.icon] || "file"
                                            size: 38
                                            color: library.colors.accent
                                        }
                                        QvText {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            visible: cell.modelData.masked
                                            source: "Image masquée"
                                            color: library.colors.muted
                                            font.pixelSize: 12
                                        }
                                    }
                                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: libraryState.openItem(cell.index) }
                                }
                                Text {
                                    objectName: "library-item-title-" + cell.index
                                    Layout.fillWidth: true
                                    text: cell.modelData.title
                                    color: library.colors.text
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "library-item-line-" + cell.index
                                    Layout.fillWidth: true
                                    text: cell.modelData.line
                                    color: library.colors.muted
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Item { Layout.fillHeight: true }
                                RowLayout {
                                    Layout.fillWidth: true
                                    QvButton {
                                        objectName: "library-message-" + cell.index
                                        kind: "text"
                                        text: QvTr.tr("Voir le message")
                                        onClicked: libraryState.openItemMessage(cell.index)
                                    }
                                    Item { Layout.fillWidth: true }
                                    QvIconButton {
                                        objectName: "library-download-" + cell.index
                                        visible: cell.modelData.canDownload
                                        toolTip: QvTr.tr("Télécharger")
                                        icon.source: "qrc:/quorvane/conversations/media/icons/download.svg"
                                        onClicked: libraryState.downloadItem(cell.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            QvButton {
                objectName: "library-refresh"
                kind: "text"
                icon.source: "qrc:/quorvane/conversations/room/icons/refresh.svg"
                text: QvTr.tr("Actualiser")
                enabled: !libraryState.loading
                onClicked: libraryState.refresh()
            }
            QvButton {
                objectName: "library-more"
                visible: libraryState.hasMore
                text: QvTr.tr("Voir plus")
                enabled: !libraryState.loading
                onClicked: libraryState.loadMore()
            }
        }
    }
}
