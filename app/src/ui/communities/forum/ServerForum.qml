import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The body of a forum channel in the room area: its threads a page at a time, the creation of a thread and
// the thread view. The chat page makes a new one for each forum channel it shows (keyed by the room), so
// returning to a channel loads it again from the first page.
Item {
    id: view
    property QtObject controller
    // Draws members' pictures (the home window's avatar).
    property Component avatar
    readonly property alias forumState: forum
    objectName: "server-forum"

    ServerForumState {
        id: forum
        controller: view.controller
        onThreadRequested: (threadId) => view.showThread(threadId)
        onEditorRequested: view.showEditor()
        onNotice: (text) => Qv.showNotice(view, QvTr.tr(text))
    }
    Component.onCompleted: forum.open()
    Component.onDestruction: forum.dispose()

    function showThread(threadId) {
        const route = Qv.showDialog(view, threadDialog, { properties: { controller: view.controller, room: forum.room, threadId: threadId, avatar: view.avatar } })
        if (route)
            route.then(() => forum.threadClosed())
        return route
    }
    function showEditor() {
        const route = Qv.showDialog(view, editorDialog, { properties: { opener: forum } })
        if (route)
            route.then(reply => forum.editorClosed(reply))
        return route
    }
    Component { id: threadDialog; ForumThreadDialog {} }
    Component { id: editorDialog; ForumSubjectEditorDialog {} }

    Text {
        objectName: "forum-not-current"
        visible: !forum.current
        anchors.centerIn: parent
        text: QvTr.tr("La session ou le salon a changé.")
        textFormat: Text.PlainText
        color: QvTheme.palette.muted
        font.family: QvTheme.data.fontFamily
        font.pixelSize: 15
    }

    ColumnLayout {
        visible: forum.current
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Image {
                source: "qrc:/quorvane/rooms/icons/forum.svg"
                sourceSize: Qt.size(26, 26)
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "forum-room-name"
                    Layout.fillWidth: true
                    text: forum.roomName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: QvTheme.palette.text
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.ExtraBold
                }
                Text {
                    text: QvTr.tr("Forum · ouvrez un sujet pour participer")
                    textFormat: Text.PlainText
                    color: QvTheme.palette.muted
                    font.family: QvTheme.data.fontFamily
                    font.pixelSize: 12
                }
            }
            QvIconButton {
                objectName: "forum-refresh"
                icon.source: "qrc:/quorvane/conversations/room/icons/refresh.svg"
                toolTip: QvTr.tr("Actualiser les sujets")
                onClicked: forum.refresh()
            }
            QvButton {
                objectName: "forum-new-thread"
                visible: forum.roomCanPost
                icon.source: "qrc:/quorvane/conversations/room/icons/plus.svg"
                text: QvTr.tr("Nouveau sujet")
                onClicked: forum.create()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            C.BusyIndicator {
                objectName: "forum-loading"
                anchors.centerIn: parent
                visible: forum.phase === "loading"
                running: visible
            }
            ForumLoadError {
                anchors.fill: parent
                visible: forum.phase === "error"
                message: forum.errorText
                onRetry: forum.refresh()
            }
            Text {
                objectName: "forum-empty"
                anchors.centerIn: parent
                visible: forum.phase === "empty"
                text: QvTr.tr("Aucun sujet. Créez le premier !")
                textFormat: Text.PlainText
                color: QvTheme.palette.muted
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 15
            }
            ListView {
                id: list
                objectName: "forum-threads"
                anchors.fill: parent
                visible: forum.phase === "list"
                clip: true
                spacing: 10
                model: forum.threads
                C.ScrollBar.vertical: C.ScrollBar {}
                delegate: Rectangle {
                    id: card
                    required property var threadId
                    required property string title
                    required property var replyCount
                    required property string author
                    required property string profileColor
                    required property var userId
                    required property string avatar
                    required property string date
                    objectName: "forum-thread-card"
                    width: ListView.view.width - 12
                    implicitHeight: cardColumn.implicitHeight + 28
                    radius: 12
                    color: cardHover.hovered ? QvTheme.data.highlight : QvTheme.palette.raised
                    border.color: QvTheme.palette.line
                    HoverHandler { id: cardHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: forum.openThread(Number(card.threadId)) }
                    ColumnLayout {
                        id: cardColumn
                        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                        spacing: 8
                        Text {
                            objectName: "forum-thread-title"
                            Layout.fillWidth: true
                            text: card.title !== "" ? card.title : QvTr.tr("Sujet")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: QvTheme.palette.text
                            font.family: QvTheme.data.fontFamily
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            ForumAuthor {
                                Layout.fillWidth: true
                                compact: true
                                controller: view.controller
                                serverId: forum.room.server_id || 0
                                author: card.author
                                profileColor: card.profileColor
                                userId: card.userId
                                avatarSource: card.avatar
                                date: card.date
                                avatar: view.avatar
                            }
                            Text {
                                objectName: "forum-thread-replies"
                                text: QvTr.tr("{count} réponse(s)", { count: String(card.replyCount) })
                                textFormat: Text.PlainText
                                color: QvTheme.palette.muted
                                font.family: QvTheme.data.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
                footer: Item {
                    width: list.width
                    height: forum.hasMore ? older.implicitHeight + 20 : 0
                    QvButton {
                        id: older
                        objectName: "forum-older"
                        visible: forum.hasMore
                        anchors.centerIn: parent
                        kind: "outlined"
                        enabled: !forum.loadingOlder
                        text: forum.loadingOlder ? QvTr.tr("Chargement…") : QvTr.tr("Charger les sujets précédents")
                        onClicked: forum.next()
                    }
                }
            }
        }
    }
}
