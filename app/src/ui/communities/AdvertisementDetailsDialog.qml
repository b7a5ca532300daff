import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The details of an advertisement as listed: its banner, icon, title, author line, description and text;
// its managers edit or delete it, anyone opens its link.
QvDialog {
    id: dialog
    property var card: ({})
    property QtObject ads: null
    // "Modifier": this dialog closes, then the page opens the editor for the entry.
    signal editRequested(var entry)
    objectName: "advertisement-details"
    preferredWidth: 650
    readonly property var colors: QvTheme.palette

    Connections {
        target: dialog.ads
        function onRemoved(id) { if (id === dialog.card.id) dialog.close(true) }
    }

    C.ScrollView {
        width: parent.width
        height: Math.min(contentHeight, 440)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 12
            Rectangle {
                visible: dialog.card.bannerSource !== ""
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? 220 : 0
                radius: 12
                color: dialog.colors.accentSoft
                clip: true
                Image {
                    anchors.fill: parent
                    source: dialog.card.bannerSource
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AdvertisementAvatar { card: dialog.card; radius: 24 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "advertisement-details-title"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: dialog.card.title
                        color: dialog.colors.text
                        font.pixelSize: 20
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "advertisement-details-meta"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: dialog.card.meta
                        color: dialog.colors.muted
                        font.pixelSize: 12
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: dialog.card.description
                color: dialog.colors.text
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                visible: dialog.card.body !== ""
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: dialog.card.body
                color: dialog.colors.text
                wrapMode: Text.Wrap
            }
        }
    }
    actions: [
        QvButton {
            objectName: "advertisement-edit"
            visible: dialog.card.canManage === true
            kind: "text"
            icon.source: "qrc:/quorvane/communities/listings/icons/edit.svg"
            text: QvTr.tr("Modifier")
            onClicked: {
                const entry = dialog.ads ? dialog.ads.entry(dialog.card.id) : ({})
                dialog.close(undefined)
                dialog.editRequested(entry)
            }
        },
        QvButton {
            objectName: "advertisement-delete"
            visible: dialog.card.canManage === true
            kind: "text"
            icon.source: "qrc:/quorvane/communities/listings/icons/delete.svg"
            text: QvTr.tr("Supprimer")
            onClicked: {
                const route = Qv.showDialog(dialog, confirmDialog, {})
                if (route)
                    route.then(yes => { if (yes === true && dialog.ads) dialog.ads.remove(dialog.card.id) })
            }
        },
        QvButton {
            objectName: "advertisement-open-link"
            visible: dialog.card.link !== ""
            icon.source: "qrc:/quorvane/communities/listings/icons/open-new.svg"
            text: QvTr.tr("Ouvrir le lien")
            onClicked: if (dialog.ads) dialog.ads.openLink(dialog.card.link)
        },
        QvButton { objectName: "advertisement-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close(undefined) }
    ]

    Component {
        id: confirmDialog
        QvDialog {
            id: confirm
            objectName: "advertisement-delete-confirm"
            title: QvTr.tr("Supprimer la publicité ?")
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: QvTr.tr("Cette action est définitive.")
                color: QvTheme.palette.muted
                wrapMode: Text.Wrap
            }
            actions: [
                QvButton { objectName: "advertisement-delete-no"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirm.close(false) },
                QvButton { objectName: "advertisement-delete-yes"; text: QvTr.tr("Supprimer"); onClicked: confirm.close(true) }
            ]
        }
    }
}
