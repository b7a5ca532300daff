import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The room's failed sends above the composer: each with its status, text, media summary and error, and
// "Réessayer", "Voir le contenu" and a delete button (asked first). Nothing shows without a failed send.
Item {
    id: panel
    objectName: "outbox-panel"
    property QtObject composerState: null
    property real viewHeight: 600
    readonly property var entries: composerState ? composerState.outboxEntries : []
    readonly property bool busy: composerState ? composerState.outboxBusy : false
    readonly property var colors: QvTheme.palette
    readonly property color errorColor: QvTheme.data.error
    visible: entries.length > 0
    implicitHeight: visible ? Math.min(list.contentHeight + 12, ComposerLook.outboxHeight(viewHeight)) : 0

    ListView {
        id: list
        objectName: "message-outbox"
        anchors { fill: parent; leftMargin: 14; rightMargin: 14; topMargin: 6; bottomMargin: 6 }
        clip: true
        spacing: 6
        model: panel.entries
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "outbox-message-" + modelData.id
            width: ListView.view.width
            implicitHeight: body.implicitHeight + 16
            radius: 10
            color: panel.colors.raised
            border.color: panel.errorColor
            ColumnLayout {
                id: body
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                spacing: 4
                RowLayout {
                    spacing: 6
                    RoomIcon {
                        iconName: "warning"
                        size: 14
                        color: panel.errorColor
                    }
                    Text {
                        objectName: "outbox-status-" + card.modelData.id
                        Layout.fillWidth: true
                        text: QvTr.tr("Échec de l’envoi")
                        color: panel.errorColor
                        textFormat: Text.PlainText
                        font.weight: 700
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                    }
                }
                Text { textFormat: Text.PlainText; visible: card.modelData.text !== ""; Layout.fillWidth: true; text: card.modelData.text; color: panel.colors.text; wrapMode: Text.Wrap }
                Text { textFormat: Text.PlainText; objectName: "outbox-summary-" + card.modelData.id; visible: card.modelData.summary !== ""; text: card.modelData.summary; color: panel.colors.muted; font.pixelSize: 12 }
                Text { textFormat: Text.PlainText; visible: card.modelData.error !== ""; Layout.fillWidth: true; text: card.modelData.error; color: panel.errorColor; font.pixelSize: 12; wrapMode: Text.Wrap }
                RowLayout {
                    spacing: 6
                    QvButton {
                        objectName: "outbox-retry-" + card.modelData.id
                        kind: "outlined"
                        icon.source: "qrc:/quorvane/conversations/room/icons/refresh.svg"
                        text: QvTr.tr("Réessayer")
                        enabled: !panel.busy
                        onClicked: panel.composerState.retryOutbox(card.modelData.id)
                    }
                    QvButton {
                        objectName: "outbox-view-" + card.modelData.id
                        kind: "text"
                        text: QvTr.tr("Voir le contenu")
                        onClicked: { const shown = panel.made(contents); shown.entry = card.modelData; shown.open() }
                    }
                    QvButton {
                        objectName: "outbox-discard-" + card.modelData.id
                        kind: "outlined"
                        icon.source: "qrc:/quorvane/conversations/room/icons/delete.svg"
                        enabled: !panel.busy
                        Accessible.name: QvTr.tr("Supprimer cet envoi local")
                        QvToolTip { text: QvTr.tr("Supprimer cet envoi local") }
                        onClicked: {
                            const asked = panel.made(confirm)
                            asked.clientMessageId = card.modelData.id
                            asked.askedBy = panel.composerState.memberId()
                            asked.open()
                        }
                    }
                }
            }
        }
    }

    // The message's contents and the discard confirmation: made at their first opening, then kept.
    property var madePopups: ({})
    function made(component) {
        const key = component === contents ? "contents" : "confirm"
        if (!madePopups[key])
            madePopups[key] = component.createObject(panel)
        return madePopups[key]
    }
    Component {
        id: contents
        Popup {
            id: contentsPopup
            objectName: "outbox-contents"
            property var entry: null
            parent: T.Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: 560
            padding: 20
            background: Rectangle { radius: 14; color: panel.colors.panel; border.color: panel.colors.line }
            contentItem: ColumnLayout {
                spacing: 10
                QvText { source: "Message conservé"; color: panel.colors.text; font.pixelSize: 17; font.weight: 700 }
                ScrollView {
                    Layout.preferredWidth: 520
                    Layout.preferredHeight: Math.min(contentsColumn.implicitHeight, 360)
                    ColumnLayout {
                        id: contentsColumn
                        width: 520
                        spacing: 6
                        TextEdit {
                            visible: contentsPopup.entry !== null && contentsPopup.entry.text !== ""
                            Layout.fillWidth: true
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            text: contentsPopup.entry ? contentsPopup.entry.text : ""
                            color: panel.colors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: contentsPopup.entry !== null && contentsPopup.entry.hasReply
                            text: contentsPopup.entry ? QvTr.tr("Réponse à ") + contentsPopup.entry.replyAuthor : ""
                            color: panel.colors.muted
                        }
                        QvLayoutRepeater {
                            model: contentsPopup.entry ? contentsPopup.entry.media : []
                            delegate: RowLayout {
                                required property var modelData
                                RoomIcon {
                                    iconName: modelData.image ? "photo" : "attachment"
                                    size: 16
                                    color: panel.colors.muted
                                }
                                Text { textFormat: Text.PlainText; Layout.preferredWidth: 480; text: modelData.name; color: panel.colors.text; wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight }
                            }
                        }
                    }
                }
                QvButton { Layout.alignment: Qt.AlignRight; objectName: "outbox-contents-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: contentsPopup.close() }
            }
        }
    }

    Component {
        id: confirm
        Popup {
            id: confirmPopup
            objectName: "outbox-confirm-discard"
            property string clientMessageId: ""
            property var askedBy: 0
            parent: T.Overlay.overlay
            anchors.centerIn: parent
            modal: true
            width: 420
            padding: 20
            background: Rectangle { radius: 14; color: panel.colors.panel; border.color: panel.colors.line }
            contentItem: ColumnLayout {
                spacing: 12
                QvText { source: "Supprimer cet envoi local ?"; color: panel.colors.text; font.pixelSize: 17; font.weight: 700 }
                QvText {
                    Layout.preferredWidth: 380
                    wrapMode: Text.Wrap
                    source: "Le message et ses copies locales seront retirés de la boîte d’envoi. Les fichiers d’origine resteront intacts. Cela ne supprime pas un message déjà reçu par le serveur."
                    color: panel.colors.muted
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    QvButton { objectName: "outbox-discard-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirmPopup.close() }
                    QvButton {
                        objectName: "outbox-discard-accept"
                        text: QvTr.tr("Supprimer")
                        onClicked: {
                            confirmPopup.close()
                            if (panel.composerState)
                                panel.composerState.discardOutbox(confirmPopup.clientMessageId, confirmPopup.askedBy)
                        }
                    }
                }
            }
        }
    }
}
