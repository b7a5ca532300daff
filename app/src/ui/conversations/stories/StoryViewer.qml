import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// One story over the whole window, on black: its picture or its text, the author, five seconds of progress,
// the reactions, and a private reply for other members or the views and deletion for the author. Opened
// through the account-bound opener; the view is recorded after the first frame.
Item {
    id: dialog
    property QvRoute route
    property var entry: ({})
    property Component avatar: null
    readonly property alias viewerState: viewer
    objectName: "_NativeStoryViewer"
    implicitWidth: 280
    implicitHeight: 120

    StoryViewerState {
        id: viewer
        entry: dialog.entry
        onNotice: (text) => Qv.showNotice(screen, text)
        onCloseRequested: if (dialog.route) dialog.route.close()
        onReplySent: {
            if (dialog.replyRoute)
                dialog.replyRoute.close()
            Qv.showNotice(screen, QvTr.tr("Réponse privée envoyée."))
        }
        onReplyFailed: (text) => Qv.showNotice(screen, text)
        onViewersReady: (viewers) => Qv.showBottomSheet(screen, viewersSheet, { viewers: viewers, avatar: dialog.avatar })
    }
    property QvRoute replyRoute: null
    // The first frame of the viewer starts the progress and records the view.
    Connections {
        target: dialog.Window.window
        enabled: dialog.Window.window !== null
        function onFrameSwapped() { viewer.start() }
    }
    Component.onCompleted: if (!dialog.Window.window) Qt.callLater(viewer.start)

    Rectangle {
        id: screen
        objectName: "story-screen"
        parent: dialog.route && dialog.route.host ? dialog.route.host : dialog
        anchors.fill: parent
        color: "black"
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Image {
            id: picture
            objectName: "story-picture"
            visible: viewer.imageStory
            anchors.fill: parent
            source: viewer.image
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Image {
            visible: viewer.imageStory && picture.status === Image.Error
            anchors.centerIn: parent
            source: "qrc:/quorvane/conversations/media/icons/broken-image.svg"
            sourceSize: Qt.size(48, 48)
            opacity: 0.54
        }
        Item {
            objectName: "story-text-backdrop"
            visible: !viewer.imageStory
            anchors.fill: parent
            clip: true
            // A vertical gradient turned by -45° runs from the top left to the bottom right.
            Rectangle {
                readonly property real side: Math.sqrt(parent.width * parent.width + parent.height * parent.height)
                anchors.centerIn: parent
                width: side
                height: side
                rotation: -45
                gradient: Gradient {
                    GradientStop { position: 0; color: "#7656CA" }
                    GradientStop { position: 1; color: "#10131F" }
                }
            }
            Text {
                objectName: "story-text"
                anchors { fill: parent; margins: 34 }
                text: viewer.body
                color: "white"
                font.pixelSize: 25
                textFormat: Text.PlainText
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        // The shade: dark at the top, clear at 35 %, dark at the bottom.
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 166 / 255) }
                GradientStop { position: 0.35; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 176 / 255) }
            }
        }
        Rectangle {
            objectName: "story-progress"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
            height: 3
            radius: 1.5
            color: Qt.rgba(1, 1, 1, 0.38)
            Rectangle { width: parent.width * viewer.progress; height: parent.height; radius: 1.5; color: "white" }
        }
        RowLayout {
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 10; topMargin: 30 }
            spacing: 10
            Loader {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                sourceComponent: dialog.avatar
                onLoaded: {
                    item.size = 36
                    item.userName = Qt.binding(() => viewer.name)
                    item.profileColor = Qt.binding(() => viewer.profileColor)
                    item.source = Qt.binding(() => viewer.avatar)
                }
            }
            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: viewer.name; color: "white"; font.weight: Font.ExtraBold; font.pixelSize: 15; elide: Text.ElideRight }
            QvIconButton {
                objectName: "story-close"
                icon.source: "qrc:/quorvane/conversations/media/icons/close.svg"
                icon.color: "white"
                onClicked: if (dialog.route) dialog.route.close()
            }
        }
        Text {
            objectName: "story-caption"
            visible: viewer.imageStory && viewer.body !== ""
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 20; rightMargin: 20; bottomMargin: 104 }
            text: viewer.body
            color: "white"
            font.pixelSize: 15
            textFormat: Text.PlainText
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            style: Text.Raised
            styleColor: "black"
        }
        ColumnLayout {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 14; rightMargin: 14; bottomMargin: 18 }
            spacing: 8
            QvButton {
                objectName: "story-view-retry"
                visible: viewer.viewError !== ""
                kind: "text"
                text: QvTr.tr(viewer.viewError)
                onClicked: viewer.recordView()
            }
            Text {
                objectName: "story-reactions"
                visible: viewer.reactionLine !== ""
                text: viewer.reactionLine
                color: Qt.rgba(1, 1, 1, 0.7)
                textFormat: Text.PlainText
            }
            Flow {
                Layout.fillWidth: true
                spacing: 5
                Repeater {
                    model: viewer.chips
                    delegate: C.Button {
                        id: chip
                        required property var modelData
                        objectName: "story-chip-" + index
                        required property int index
                        checkable: true
                        checked: modelData.selected
                        enabled: !viewer.busy
                        onClicked: viewer.react(modelData.emoji)
                        // The colour emoji font, as the emoji library draws them (the text font has outline glyphs
                        // for some of them).
                        contentItem: Text {
                            text: chip.modelData.emoji
                            font.pixelSize: 21
                            textFormat: Text.PlainText
                            font.family: QvTheme.data.emojiFontFamily
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: 52; implicitHeight: 40; radius: 20
                            color: chip.modelData.selected ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.1)
                            border.color: chip.modelData.selected ? "white" : Qt.rgba(1, 1, 1, 0.3)
                            opacity: chip.enabled ? 1 : 0.5
                        }
                    }
                }
                QvIconButton {
                    objectName: "story-reply"
                    visible: !viewer.own
                    toolTip: QvTr.tr("Répondre en privé")
                    icon.source: "qrc:/quorvane/conversations/stories/icons/reply.svg"
                    icon.color: "white"
                    onClicked: dialog.replyRoute = Qv.showBottomSheet(screen, replySheet, { viewer: viewer })
                }
                QvButton {
                    objectName: "story-views"
                    visible: viewer.own
                    kind: "text"
                    icon.source: "qrc:/quorvane/conversations/stories/icons/eye.svg"
                    text: String(viewer.viewCount)
                    onClicked: viewer.showViewers()
                }
                QvIconButton {
                    objectName: "story-delete"
                    visible: viewer.own
                    icon.source: "qrc:/quorvane/conversations/stories/icons/delete.svg"
                    icon.color: "white"
                    onClicked: viewer.deleteStory()
                }
            }
        }
    }
    Component { id: replySheet; StoryReplySheet {} }
    Component { id: viewersSheet; StoryViewersSheet {} }
}
