import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls
import Quorvane.Settings

// The signed-in phase until the home window exists: its frame with the member's name.
Rectangle {
    id: frame
    required property QtObject model
    color: ShellColors.background

    Rectangle {
        id: rail
        width: 72
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        color: ShellColors.panel
        BrandMark { size: 44; anchors.horizontalCenter: parent.horizontalCenter; y: 16 }
    }
    Rectangle {
        id: topBar
        height: 56
        anchors { left: rail.right; right: parent.right; top: parent.top }
        color: ShellColors.panel
        border.color: ShellColors.line
        Text {
            objectName: "home-user"
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            text: frame.model.userName
            color: ShellColors.text
            font.pixelSize: 17
            font.bold: true
        }
    }
    // The last server error (a refresh that failed while the server is gone, say), as written, with a retry.
    Rectangle {
        objectName: "home-error"
        visible: frame.model.homeError !== ""
        anchors { left: rail.right; right: parent.right; top: topBar.bottom; margins: 16 }
        height: Math.max(48, errorRow.implicitHeight + 16)
        radius: 10
        color: "#3a1418"
        border.color: "#c0392b"
        RowLayout {
            id: errorRow
            anchors { fill: parent; leftMargin: 14; rightMargin: 8 }
            spacing: 10
            Text {
                objectName: "home-error-text"
                text: frame.model.homeError
                color: "#ffb4b4"
                wrapMode: Text.Wrap
                font.pixelSize: 14
                Layout.fillWidth: true
            }
            QvButton {
                kind: "outlined"
                objectName: "home-error-retry"
                text: "Réessayer"
                enabled: !frame.model.homeRefreshing
                onClicked: frame.model.retryHomeRefresh()
            }
        }
    }
    // The composer's field: paste puts clipboard images in as attachments (text when there is none), and
    // files dropped on the window join them.
    Rectangle {
        id: composerBar
        objectName: "composer"
        visible: frame.model.composer !== null
        anchors { left: rail.right; right: parent.right; bottom: parent.bottom; margins: 16 }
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
                    model: frame.model.composer ? frame.model.composer.names : []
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
                                    onClicked: frame.model.composer.remove(index)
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
                        frame.model.composer.paste()
                    }
                }
                Connections {
                    target: frame.model.composer
                    function onPasteText() { composerField.paste() }
                }
                ImagePasteMenu { field: composerField; onPasteRequested: frame.model.composer.paste() }
            }
        }
    }

    // Until the call dock and the settings page exist, the sound screens open from here.
    Row {
        anchors { right: parent.right; top: parent.top; rightMargin: 16; topMargin: 10 }
        spacing: 8
        QvButton { kind: "outlined"; objectName: "home-soundboard"; text: "Soundboard"; enabled: SoundScreens.available; onClicked: SoundScreens.openSoundboard() }
        QvButton { kind: "outlined"; objectName: "home-sounds"; text: "Notifications et sons"; onClicked: SoundScreens.openSoundSettings() }
        QvButton { kind: "outlined"; objectName: "home-startup"; text: QvTr.tr("Démarrage Windows"); onClicked: startupSheet.active = true }
    }
    Loader {
        id: startupSheet
        active: false
        anchors.centerIn: parent
        sourceComponent: WindowsStartupSheet { onCloseRequested: startupSheet.active = false }
    }
    Loader {
        active: SoundScreens.soundboard !== null
        anchors.centerIn: parent
        sourceComponent: SoundboardDialog { model: SoundScreens.soundboard; onCloseRequested: SoundScreens.closeSoundboard() }
    }
    Loader {
        active: SoundScreens.soundSettings !== null
        anchors { left: rail.right; right: parent.right; top: topBar.bottom; bottom: parent.bottom; margins: 24 }
        sourceComponent: SoundSettingsSheet { model: SoundScreens.soundSettings; onCloseRequested: SoundScreens.closeSoundSettings() }
    }
}
