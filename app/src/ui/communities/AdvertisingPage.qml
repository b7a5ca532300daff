import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell
import Quorvane.Communities

// Home section "Publicité": the advertisements members publish, as cards; a tap records a view and opens the
// details, from which their managers edit or delete them and anyone opens their link. The create button is
// offered to every member.
DataPage {
    id: page
    objectName: "_AdvertisingPage"
    title: QvTr.asWritten("Publicité")
    emptyText: QvTr.asWritten("Aucune publicité n’a encore été publiée.")
    itemCount: ads.count
    onRefresh: ads.refresh()
    readonly property var colors: QvTheme.palette

    AdvertisingPageState {
        id: ads
        onDetailsReady: (card) => Qv.showDialog(page, detailsDialog, { properties: { card: card, ads: ads } })
        onNotice: (text) => Qv.showNotice(page, text)
    }
    Component.onDestruction: ads.dismiss()

    function openEditor(entry) {
        return Qv.showDialog(page, editorDialog, { properties: { entry: entry || ({}) } })
    }

    actions: [
        QvIconButton {
            objectName: "advertising-create"
            toolTip: QvTr.asWritten("Créer une publicité")
            icon.source: "qrc:/quorvane/conversations/room/icons/plus.svg"
            onClicked: page.openEditor(null)
        }
    ]
    listView: ListView {
        id: list
        objectName: "advertising-list"
        clip: true
        spacing: 12
        topMargin: 14
        bottomMargin: 14
        model: ads.cards
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "advertisement-card-" + modelData.id
            x: 14
            width: Math.min(list.width - 28, 720)
            height: cardColumn.implicitHeight
            radius: 14
            color: page.colors.raised
            border.color: page.colors.line
            clip: true
            ColumnLayout {
                id: cardColumn
                width: parent.width
                spacing: 0
                Rectangle {
                    visible: card.modelData.bannerSource !== ""
                    Layout.fillWidth: true
                    Layout.preferredHeight: 132
                    color: page.colors.accentSoft
                    Image {
                        anchors.fill: parent
                        source: card.modelData.bannerSource
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        visible: status === Image.Ready
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 14
                    spacing: 12
                    AdvertisementAvatar { card: card.modelData; radius: 22 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "advertisement-title"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: card.modelData.title
                            color: page.colors.text
                            font.pixelSize: 15
                            font.bold: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            objectName: "advertisement-meta"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: card.modelData.meta
                            color: page.colors.muted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.bottomMargin: card.modelData.link !== "" ? 6 : 14
                    textFormat: Text.PlainText
                    text: card.modelData.description
                    color: page.colors.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "advertisement-see"
                    visible: card.modelData.link !== ""
                    Layout.leftMargin: 14
                    Layout.bottomMargin: 14
                    textFormat: Text.PlainText
                    text: QvTr.tr("Voir la publication")
                    color: page.colors.accent
                    font.bold: true
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: ads.open(card.modelData.id)
            }
        }
    }

    Component { id: detailsDialog; AdvertisementDetailsDialog { onEditRequested: (entry) => Qt.callLater(() => page.openEditor(entry)) } }
    Component { id: editorDialog; AdvertisementDialog {} }
}
