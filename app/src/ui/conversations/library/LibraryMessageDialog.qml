import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The message that carries a library item, shown alone: author and time, the body, its images, GIF and
// files. It follows the opening: once the account, session or room changed it only says so.
QvDialog {
    id: dialog
    property var message: ({})
    property var opening: null
    property bool spoilersRevealed: false
    readonly property var colors: QvTheme.palette
    readonly property bool current: opening !== null && opening.current

    objectName: "_ConversationMediaMessageContext"
    preferredWidth: 728
    title: current ? (message.title || "") : ""

    Component { id: viewer; MediaViewerDialog {} }

    QvText {
        objectName: "library-message-gone"
        visible: !dialog.current
        width: parent.width
        source: "Cette session a changé."
        color: dialog.colors.text
        wrapMode: Text.Wrap
    }
    StreamerSensitive {
        visible: dialog.current
        width: 680
        implicitHeight: Math.min(content.implicitHeight, 520)
        kind: QvStreamerMode.Private
        active: dialog.opening !== null && dialog.opening.privateRoom
        message: QvTr.tr("Message masqué — mode streamer")
        Flickable {
            anchors.fill: parent
            contentHeight: content.implicitHeight
            clip: true
            C.ScrollBar.vertical: C.ScrollBar {}
            ColumnLayout {
                id: content
                width: parent.width
                spacing: 8
                Text { textFormat: Text.PlainText; objectName: "library-message-line"; text: dialog.message.line || ""; color: dialog.colors.muted; font.pixelSize: 12 }
                TextEdit {
                    id: body
                    objectName: "library-message-body"
                    Layout.fillWidth: true
                    visible: (dialog.message.body || "") !== ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    color: dialog.colors.text
                    selectionColor: dialog.colors.accentSoft
                    onLinkActivated: (link) => formatter.activate(link)
                    Component.onCompleted: formatter.document = body.textDocument
                }
                MessageBodyDocument {
                    id: formatter
                    body: dialog.message.body || ""
                    mentions: dialog.message.mentions || []
                    spoilersRevealed: dialog.spoilersRevealed
                    fontSize: dialog.message.fontSize || 14
                    fontFamily: dialog.message.fontFamily || ""
                    palette: dialog.colors
                    onSpoilerTapped: dialog.spoilersRevealed = !dialog.spoilersRevealed
                }
                MessageSpoilerGrid {
                    visible: (dialog.message.images || []).length > 0
                    messageId: dialog.message.id || 0
                    memberId: dialog.message.memberId || 0
                    images: dialog.message.images || []
                    availableWidth: content.width
                    onOpenImage: (address) => {
                        if (dialog.current)
                            Qv.showDialog(dialog, viewer, { barrierColor: "#E9000000", properties: { addresses: [address], startIndex: 0, privateConversation: dialog.opening.privateRoom } })
                    }
                }
                NetworkMedia { visible: (dialog.message.gif || "") !== ""; address: dialog.message.gif || ""; availableWidth: content.width }
                QvLayoutRepeater {
                    model: dialog.message.attachments || []
                    delegate: AttachmentCard {
                        required property var modelData
                        Layout.topMargin: 10
                        name: modelData.name
                        size: modelData.size
                        address: modelData.address
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "library-message-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close() }
    ]
}
