import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls

// The room area until the conversation view comes: its name, the "Soundboard" button and the composer's
// field, where paste puts clipboard images in as attachments (text when there is none) and files dropped
// on the window join them.
HomePlaceholder {
    id: conversation
    required property QtObject root
    part: "_Conversation"
    title: ""
    // The open room's face: its picture only through the image provider, else the initials.
    Avatar {
        objectName: "conversation-avatar"
        readonly property var face: conversation.root.home ? conversation.root.home.conversation : ({})
        visible: face.name !== undefined
        anchors.horizontalCenter: parent.horizontalCenter
        size: 72
        userName: face.name || ""
        profileColor: face.profileColor || ""
        presenceStatus: face.presenceStatus || ""
        source: face.avatarSource || ""
    }
    Text {
        objectName: "conversation-name"
        anchors.horizontalCenter: parent.horizontalCenter
        text: conversation.root.home ? (conversation.root.home.conversation.name || "") : ""
        color: ShellColors.text
        font.pixelSize: 18
        font.bold: true
    }
    QvButton { kind: "outlined"; objectName: "home-soundboard"; text: "Soundboard"; enabled: SoundScreens.available; onClicked: SoundScreens.openSoundboard() }

    Rectangle {
        id: composerBar
        objectName: "composer"
        parent: conversation
        visible: conversation.root.composer !== null
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        height: composerColumn.implicitHeight + 20
        radius: 10
        color: ShellColors.panel
        border.color: ShellColors.line
        ColumnLayout {
            id: composerColumn
            anchors { fill: parent; margins: 10 }
            spacing: 8
            Flow {
                objectName: "composer-attachments"
                Layout.fillWidth: true
                spacing: 6
                visible: attachmentRepeater.count > 0
                Repeater {
                    id: attachmentRepeater
                    model: conversation.root.composer ? conversation.root.composer.names : []
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        radius: 6
                        color: ShellColors.background
                        border.color: ShellColors.line
                        width: chip.implicitWidth + 16
                        height: 30
                        RowLayout {
                            id: chip
                            anchors.centerIn: parent
                            spacing: 6
                            Text { text: modelData; color: ShellColors.text; font.pixelSize: 13 }
                            Text {
                                text: "\u00d7"
                                color: ShellColors.text
                                font.pixelSize: 15
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: conversation.root.composer.remove(index)
                                }
                            }
                        }
                    }
                }
            }
            TextField {
                id: composerField
                objectName: "composer-field"
                Layout.fillWidth: true
                placeholderText: QvTr.tr("Écrire un message…")
                color: ShellColors.text
                background: Rectangle { color: ShellColors.background; radius: 6 }
                Keys.onPressed: (event) => {
                    if (event.matches(StandardKey.Paste)) {
                        event.accepted = true
                        conversation.root.composer.paste()
                    }
                }
                Connections {
                    target: conversation.root.composer
                    function onPasteText() { composerField.paste() }
                }
                ImagePasteMenu { field: composerField; onPasteRequested: conversation.root.composer.paste() }
            }
        }
    }
}
