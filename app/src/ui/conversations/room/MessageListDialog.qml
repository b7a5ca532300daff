import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Controls.impl as Impl
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The pinned messages of the open room or the member's saved messages (`kind` "pinned" or "saved").
QvDialog {
    id: dialog
    property string kind: "pinned"
    readonly property var colors: QvTheme.palette
    signal closeRequested()

    objectName: kind === "saved" ? "_SavedMessagesDialog" : "_PinnedMessagesDialog"
    preferredWidth: 618
    title: QvTr.tr(lists.title)
    titleIcon: dialog.icon
    // The list's icon (a bookmark or a pin), tinted like the rest of the interface.
    readonly property url icon: "qrc:/quorvane/conversations/room/icons/" + (kind === "saved" ? "bookmark" : "pin") + ".svg"

    MessageListState {
        id: lists
        onCloseRequested: dialog.closeRequested()
        onNotice: text => { notice.text = text; noticeTimer.restart() }
    }
    Component.onCompleted: lists.open(kind)

    StreamerBox {
        masked: lists.masked
        kind: QvStreamerMode.Private
        boxWidth: 570
        boxHeight: 430
        Item {
            width: 570
            height: 430
            C.BusyIndicator { objectName: "message-list-loading"; anchors.centerIn: parent; visible: lists.loading; running: visible }
            Text {
                objectName: "message-list-error"
                anchors.centerIn: parent
                width: parent.width
                visible: !lists.loading && lists.error !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: lists.error
                color: dialog.colors.muted
            }
            QvText {
                objectName: "message-list-empty"
                anchors.centerIn: parent
                visible: !lists.loading && lists.error === "" && lists.items.length === 0
                source: lists.emptyText
                color: dialog.colors.muted
            }
            ListView {
                objectName: "message-list-items"
                anchors.fill: parent
                visible: !lists.loading && lists.error === "" && lists.items.length > 0
                clip: true
                spacing: 8
                model: lists.items
                C.ScrollBar.vertical: C.ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "message-row-" + modelData.id
                    width: ListView.view.width
                    height: rowLayout.implicitHeight + 20
                    radius: 10
                    color: dialog.colors.panel
                    border.color: dialog.colors.line
                    MouseArea { anchors.fill: parent; enabled: dialog.kind === "saved"; onClicked: lists.openRow(row.index) }
                    RowLayout {
                        id: rowLayout
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
                        spacing: 10
                        Impl.IconImage {
                            objectName: "message-row-icon"
                            Layout.alignment: Qt.AlignTop
                            source: dialog.icon
                            sourceSize: Qt.size(18, 18)
                            color: dialog.colors.muted
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text { text: row.modelData.author; color: dialog.colors.text; font.weight: 800; font.pixelSize: 14 }
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.body
                                color: dialog.colors.text
                                font.pixelSize: 13
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: dialog.kind === "saved" ? 3 : 4
                            }
                            Text { text: row.modelData.line; color: dialog.colors.muted; font.pixelSize: 11 }
                        }
                        QvButton {
                            objectName: dialog.kind === "saved" ? "saved-remove-" + row.modelData.id : "pinned-unpin-" + row.modelData.id
                            kind: "text"
                            text: dialog.kind === "saved" ? QvTr.tr("Retirer des enregistrés") : QvTr.tr("Désépingler")
                            enabled: dialog.kind === "saved" || row.modelData.canUnpin
                            onClicked: dialog.kind === "saved" ? lists.removeRow(row.index) : lists.unpin(row.modelData.id)
                        }
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "message-list-refresh"; kind: "text"; icon.source: "qrc:/quorvane/conversations/room/icons/refresh.svg"; enabled: !lists.loading; onClicked: lists.reload() },
        QvButton { objectName: "message-list-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.closeRequested() }
    ]

    C.Popup {
        id: notice
        property string text: ""
        parent: T.Overlay.overlay
        x: (parent ? parent.width - width : 0) / 2
        y: (parent ? parent.height : 0) - height - 60
        visible: text !== ""
        closePolicy: C.Popup.NoAutoClose
        background: Rectangle { radius: 8; color: dialog.colors.raised; border.color: dialog.colors.line }
        contentItem: Text { text: notice.text; color: dialog.colors.text; font.pixelSize: 14 }
        Timer { id: noticeTimer; interval: 4000; onTriggered: notice.text = "" }
    }
}
