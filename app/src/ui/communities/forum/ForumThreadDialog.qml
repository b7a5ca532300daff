import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Window
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// One thread of a forum channel: the first message with its title, the replies in the order of their ids
// loaded forwards, the reply box, and the thread's options (edit one's own thread, delete the thread).
QvDialog {
    id: dialog
    property QtObject controller
    property var room: ({})
    property var threadId: 0
    property Component avatar
    readonly property alias threadState: thread
    objectName: "forum-thread"
    preferredWidth: 800
    implicitHeight: 760
    closable: !thread.deleting
    readonly property real windowHeight: Window.window ? Window.window.height : 720

    ForumThreadState {
        id: thread
        controller: dialog.controller
        room: dialog.room
        threadId: dialog.threadId
        onReplyCleared: replyField.text = ""
        onBottomRequested: Qt.callLater(dialog.toBottom)
        onEditorRequested: dialog.showEditor()
        onDeleteRequested: dialog.askDelete()
        onCloseRequested: dialog.close(true)
    }
    // A full load shows the thread from its first message.
    readonly property bool threadLoading: thread.loading
    onThreadLoadingChanged: if (!threadLoading) posts.positionViewAtBeginning()
    Component.onCompleted: thread.start()
    Component.onDestruction: thread.dispose()

    function toBottom() {
        if (thread.current && posts.visible) {
            posts.positionViewAtEnd()
            // Once more after the last blocks have their heights.
            Qt.callLater(() => posts.positionViewAtEnd())
        }
        replyField.forceActiveFocus()
    }
    function showEditor() {
        const route = Qv.showDialog(dialog, editorDialog, { properties: { opener: thread } })
        if (route)
            route.then(reply => thread.editorClosed(reply))
    }
    function askDelete() {
        const route = Qv.showDialog(dialog, confirmDialog, {})
        if (route)
            route.then(yes => { if (yes === true) thread.deleteConfirmed() })
    }
    function openOptions() {
        const items = []
        const values = []
        if (thread.canEdit) { items.push(QvTr.tr("Modifier mon sujet")); values.push("edit") }
        if (thread.canDelete) { items.push(QvTr.tr("Supprimer le sujet")); values.push("delete") }
        const route = Qv.showMenuBelow(options, optionsMenu, { items: items })
        if (route)
            route.then(index => {
                if (values[index] === "edit")
                    thread.edit()
                else if (values[index] === "delete")
                    thread.remove()
            })
    }
    Component { id: optionsMenu; QvMenu { objectName: "forum-thread-options-menu" } }
    Component { id: editorDialog; ForumSubjectEditorDialog {} }
    Component {
        id: confirmDialog
        QvDialog {
            id: confirm
            objectName: "forum-delete-confirm"
            title: QvTr.tr("Supprimer le sujet ?")
            Text {
                objectName: "forum-delete-question"
                width: parent.width
                wrapMode: Text.Wrap
                text: QvTr.tr(thread.deleteQuestion, { title: thread.subject.title || QvTr.tr("Sujet") })
                textFormat: Text.PlainText
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
            }
            actions: [
                QvButton { objectName: "forum-delete-cancel"; kind: "text"; text: QvTr.tr("Annuler"); onClicked: confirm.close(false) },
                QvButton { objectName: "forum-delete-yes"; enabled: thread.canDelete; text: QvTr.tr("Supprimer le sujet"); onClicked: confirm.close(true) }
            ]
        }
    }

    ColumnLayout {
        objectName: "forum-thread-not-current"
        visible: !thread.current
        width: parent.width
        spacing: 16
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: QvTr.tr("La session ou le salon a changé. Fermez ce sujet.")
            textFormat: Text.PlainText
            color: QvTheme.palette.text
            font.family: QvTheme.data.fontFamily
        }
        QvButton { objectName: "forum-thread-close-notice"; text: QvTr.tr("Fermer le sujet"); onClicked: dialog.close(undefined) }
    }

    ColumnLayout {
        visible: thread.current
        anchors.fill: parent
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "forum-thread-header"
                Layout.fillWidth: true
                text: (dialog.room.name || "") + " · " + QvTr.tr("Sujet")
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: QvTheme.palette.text
                font.family: QvTheme.data.fontFamily
                font.pixelSize: 18
                font.weight: Font.ExtraBold
            }
            QvIconButton {
                id: options
                objectName: "forum-thread-options"
                visible: thread.canEdit || thread.canDelete
                enabled: !thread.sending && !thread.loadingMore && !thread.deleting
                icon.source: "qrc:/quorvane/conversations/room/icons/more.svg"
                toolTip: QvTr.tr("Options du sujet")
                onClicked: dialog.openOptions()
            }
            QvIconButton {
                objectName: "forum-thread-close"
                enabled: !thread.deleting
                icon.source: "qrc:/quorvane/conversations/room/icons/close.svg"
                toolTip: QvTr.tr("Fermer le sujet")
                onClicked: dialog.close(undefined)
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            C.BusyIndicator {
                objectName: "forum-thread-loading"
                anchors.centerIn: parent
                visible: thread.loading
                running: visible
            }
            ForumLoadError {
                anchors.fill: parent
                visible: !thread.loading && !thread.hasThread
                message: thread.errorText !== "" ? thread.errorText : QvTr.key("Sujet indisponible")
                onRetry: thread.load(false)
            }
            // The first message, the replies and the next-page button in one column: every reply's block is
            // made once (the rows are kept across merges), so nothing is laid out again while scrolling.
            Flickable {
                id: posts
                objectName: "forum-posts"
                anchors.fill: parent
                visible: !thread.loading && thread.hasThread
                clip: true
                contentHeight: postColumnAll.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar {}
                function positionViewAtBeginning() { contentY = 0 }
                function positionViewAtEnd() { contentY = Math.max(0, contentHeight - height) }
                Column {
                    id: postColumnAll
                    width: posts.width - 12
                    spacing: 10
                    Rectangle {
                        id: subjectBlock
                        objectName: "forum-subject"
                        width: parent.width
                        implicitHeight: subjectColumn.implicitHeight + 28
                        radius: 12
                        // Not the panel colour: a hidden spoiler is drawn in it.
                        color: QvTheme.palette.background
                        border.color: QvTheme.palette.line
                        ColumnLayout {
                            id: subjectColumn
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                            spacing: 10
                            TextEdit {
                                objectName: "forum-subject-title"
                                Layout.fillWidth: true
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                text: thread.subject.title ? thread.subject.title : QvTr.tr("Sujet")
                                color: QvTheme.palette.text
                                selectionColor: QvTheme.palette.accentSoft
                                font.family: QvTheme.data.fontFamily
                                font.pixelSize: 22
                                font.weight: 800
                            }
                            ForumAuthor {
                                Layout.fillWidth: true
                                controller: dialog.controller
                                serverId: dialog.room.server_id || 0
                                author: thread.subject.author || ""
                                profileColor: thread.subject.profileColor || "#7c8cff"
                                userId: thread.subject.userId || 0
                                avatarSource: thread.subject.avatar || ""
                                date: thread.subject.date || ""
                                avatar: dialog.avatar
                            }
                            ForumMessageBody {
                                objectName: "forum-subject-body"
                                Layout.fillWidth: true
                                content: thread.subject.content || ""
                            }
                        }
                    }
                    Repeater {
                        model: thread.posts
                        delegate: Rectangle {
                            id: post
                            required property var postId
                            required property string content
                            required property string bodyKey
                            required property string author
                            required property string profileColor
                            required property var userId
                            required property string avatar
                            required property string date
                            objectName: bodyKey
                            width: postColumnAll.width
                            implicitHeight: postColumn.implicitHeight + 24
                            radius: 12
                            color: QvTheme.palette.background
                            border.color: QvTheme.palette.line
                            ColumnLayout {
                                id: postColumn
                                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                                spacing: 8
                                ForumAuthor {
                                    Layout.fillWidth: true
                                    controller: dialog.controller
                                    serverId: dialog.room.server_id || 0
                                    author: post.author
                                    profileColor: post.profileColor
                                    userId: post.userId
                                    avatarSource: post.avatar
                                    date: post.date
                                    avatar: dialog.avatar
                                }
                                ForumMessageBody {
                                    objectName: "forum-post-body"
                                    Layout.fillWidth: true
                                    content: post.content
                                }
                            }
                        }
                    }
                    Item {
                        width: postColumnAll.width
                        height: thread.hasMore ? more.implicitHeight + 20 : 0
                        QvButton {
                            id: more
                            objectName: "forum-posts-more"
                            visible: thread.hasMore
                            anchors.centerIn: parent
                            kind: "outlined"
                            enabled: !thread.loadingMore && !thread.sending
                            text: thread.loadingMore ? QvTr.tr("Chargement…") : QvTr.tr("Charger la suite")
                            onClicked: thread.load(true)
                        }
                    }
                }
            }
        }
        Text {
            objectName: "forum-thread-error"
            Layout.fillWidth: true
            visible: thread.errorText !== "" && thread.hasThread
            text: QvTr.tr(thread.errorText)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: QvTheme.data.error
            font.family: QvTheme.data.fontFamily
        }
        RowLayout {
            Layout.fillWidth: true
            visible: thread.canPost && thread.hasThread
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                readonly property bool tall: dialog.windowHeight >= 420
                readonly property real lineHeight: replyField.font.pixelSize * 1.45
                Layout.preferredHeight: Math.max(44, Math.min(replyField.lineCount, tall ? 3 : 1) * lineHeight + 22)
                radius: 10
                color: QvTheme.palette.panel
                border.color: replyField.activeFocus ? QvTheme.palette.accent : QvTheme.palette.line
                Flickable {
                    id: replyScroll
                    anchors.fill: parent
                    anchors.margins: 11
                    contentHeight: replyField.implicitHeight
                    clip: true
                    C.TextArea.flickable: C.TextArea {
                        id: replyField
                        objectName: "forum-reply"
                        padding: 0
                        textFormat: TextEdit.PlainText
                        wrapMode: parent.parent.tall ? TextEdit.Wrap : TextEdit.NoWrap
                        placeholderText: QvTr.tr("Répondre au sujet")
                        placeholderTextColor: QvTheme.palette.muted
                        color: QvTheme.palette.text
                        font.family: QvTheme.data.fontFamily
                        font.pixelSize: 14
                        background: null
                        onTextChanged: {
                            thread.replyText = text
                            if (thread.replyText !== text)
                                text = thread.replyText
                        }
                    }
                }
            }
            C.RoundButton {
                objectName: "forum-send"
                implicitWidth: 44
                implicitHeight: 44
                enabled: !thread.sending && !thread.loadingMore && !thread.deleting
                icon.source: thread.sending ? "qrc:/quorvane/servers/icons/timer.svg" : "qrc:/quorvane/conversations/room/icons/send.svg"
                icon.color: QvTheme.data.filledButtonForeground
                background: Rectangle { radius: 22; color: QvTheme.palette.accent; opacity: parent.enabled ? 1 : 0.5 }
                onClicked: thread.send()
                QvToolTip { text: QvTr.tr("Publier la réponse") }
            }
        }
    }
}
