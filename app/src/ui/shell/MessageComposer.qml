import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls

// The composer row of the conversation view, at its minimum until the full composer comes: the field, where
// paste puts clipboard images in as attachments (text when there is none) and files dropped on the window
// join them, the attachment chips and the "Soundboard" button.
Item {
    id: composer
    objectName: "message-composer"
    required property QtObject root
    implicitHeight: composerBar.height + 32
    Rectangle {
        id: composerBar
        objectName: "composer"
        visible: composer.root.composer !== null
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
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
                    model: composer.root.composer ? composer.root.composer.names : []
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
                                    onClicked: composer.root.composer.remove(index)
                                }
                            }
                        }
                    }
                }
            }
            RowLayout {
            Layout.fillWidth: true
            spacing: 8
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
                        composer.root.composer.paste()
                    }
                }
                Connections {
                    target: composer.root.composer
                    function onPasteText() { composerField.paste() }
                }
                ImagePasteMenu { field: composerField; onPasteRequested: composer.root.composer.paste() }
            }
            QvButton { kind: "outlined"; objectName: "home-soundboard"; text: "Soundboard"; enabled: SoundScreens.available; onClicked: SoundScreens.openSoundboard() }
            }
        }
    }
}
