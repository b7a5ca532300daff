import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// A listing in full: large banner and header, the description, the prerequisites with their links, the
// facts, the connection address to copy and, for its managers, the edit and delete actions. It keeps the
// listing it was opened with.
QvDialog {
    id: dialog
    required property QtObject page
    required property var post
    readonly property var colors: QvTheme.palette

    objectName: "server-post-details"
    preferredWidth: 900
    width: Math.min(900, (parent ? parent.width : 900) - 32)

    ServerPostPrerequisitesState {
        id: prerequisites
        text: dialog.post.prerequisites
        linkColor: dialog.colors.accent
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    C.ScrollView {
        id: scroll
        width: parent.width
        height: Math.min(contentHeight, 720 - 48 - 140)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            ServerPostBanner {
                Layout.fillWidth: true
                source: dialog.post.banner
                title: dialog.post.title
                large: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 12
                ServerPostHeader { Layout.fillWidth: true; post: dialog.post; large: true }
                Text {
                    text: QvTr.asWritten("Description")
                    textFormat: Text.PlainText
                    color: dialog.colors.accent
                    font.weight: Font.ExtraBold
                    font.pixelSize: 14
                    font.family: QvTheme.data.fontFamily
                }
                TextEdit {
                    objectName: "server-post-description"
                    Layout.fillWidth: true
                    text: dialog.post.description
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: dialog.colors.text
                    selectionColor: QvTheme.data.selectedText
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                }
                Text {
                    visible: dialog.post.prerequisites !== ""
                    text: QvTr.asWritten("Prérequis")
                    textFormat: Text.PlainText
                    color: dialog.colors.accent
                    font.weight: Font.ExtraBold
                    font.pixelSize: 14
                    font.family: QvTheme.data.fontFamily
                }
                // The markup is built from escaped text; its links name a segment, never an address.
                TextEdit {
                    objectName: "server-post-prerequisites"
                    Layout.fillWidth: true
                    visible: dialog.post.prerequisites !== ""
                    text: prerequisites.markup
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: dialog.colors.text
                    selectionColor: QvTheme.data.selectedText
                    font.pixelSize: 13
                    font.family: QvTheme.data.fontFamily
                    onLinkActivated: (link) => prerequisites.activate(link)
                    HoverHandler { cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor }
                }
                Text {
                    visible: dialog.post.schedule !== "" || dialog.post.whitelist
                    text: QvTr.asWritten("Informations du serveur")
                    textFormat: Text.PlainText
                    color: dialog.colors.accent
                    font.weight: Font.ExtraBold
                    font.pixelSize: 14
                    font.family: QvTheme.data.fontFamily
                }
                ServerPostOperations {
                    Layout.fillWidth: true
                    visible: dialog.post.schedule !== "" || dialog.post.whitelist
                    schedule: dialog.post.schedule
                    whitelist: dialog.post.whitelist
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: (dialog.post.entry.connection_address || "") !== ""
                    spacing: 8
                    TextEdit {
                        objectName: "server-post-details-address"
                        Layout.fillWidth: true
                        text: typeof dialog.post.entry.connection_address === "string" ? dialog.post.entry.connection_address : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: dialog.colors.accent
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        font.family: QvTheme.data.fontFamily
                    }
                    QvButton {
                        objectName: "server-post-copy-address"
                        kind: "text"
                        text: QvTr.asWritten("Copier l’adresse")
                        icon.source: "qrc:/quorvane/communities/listings/icons/copy.svg"
                        onClicked: dialog.page.copyAddress(dialog.post.entry.connection_address)
                    }
                }
                ServerPostActions {
                    visible: dialog.post.canManage
                    page: dialog.page
                    entry: dialog.post.entry
                }
            }
        }
    }
    actions: [
        QvButton {
            objectName: "server-post-details-public-link"
            text: QvTr.asWritten("Lien réservé aux membres")
            icon.source: "qrc:/quorvane/communities/listings/icons/globe.svg"
            onClicked: dialog.page.openPublicLink(dialog.post.entry)
        },
        QvButton { objectName: "server-post-details-close"; kind: "text"; text: QvTr.asWritten("Fermer"); onClicked: dialog.close() }
    ]
}
