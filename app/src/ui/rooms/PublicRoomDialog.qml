import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell

// A public room outside any server: a name and, for an ordinary room, open to everyone or to the ticked
// members only; an official room (site administrators) is always open to everyone.
Item {
    id: root
    property bool official: false
    property QtObject model: null
    signal closeRequested()
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    Component.onCompleted: model = RoomScreens.publicRoomDialog(root, root.official)
    Connections {
        target: root.model
        function onClosed() { root.closeRequested() }
    }
    readonly property bool whitelist: root.model !== null && root.model.accessMode === "whitelist"
    QvDialog {
        id: frame
        objectName: "_PublicRoomDialog"
        anchors.fill: parent
        preferredWidth: 548
        closable: root.model === null || !root.model.saving
        title: root.official ? QvTr.tr("Créer un salon officiel") : QvTr.tr("Créer un salon")
        ColumnLayout {
            width: 500
            height: root.whitelist ? 510 : implicitHeight
            spacing: 0
            QvTextField {
                id: name
                objectName: "public-room-name"
                Layout.fillWidth: true
                placeholderText: QvTr.tr("Nom du salon")
                enabled: root.model !== null && !root.model.saving
                focus: true
                Component.onCompleted: forceActiveFocus()
                // 40 characters (code points, not UTF-16 units).
                onTextEdited: { const chars = [...text]; if (chars.length > 40) text = chars.slice(0, 40).join("") }
            }
            Text {
                objectName: "public-room-name-counter"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 2
                textFormat: Text.PlainText
                text: [...name.text].length + "/40"
                color: QvTheme.palette.muted
                font.pixelSize: 12
            }
            QvLabel {
                visible: !root.official
                Layout.topMargin: 8
                secondary: true
                text: QvTr.tr("Visibilité")
            }
            QvComboBox {
                objectName: "public-room-visibility"
                visible: !root.official
                Layout.fillWidth: true
                Layout.topMargin: 4
                enabled: root.model !== null && !root.model.saving
                model: [QvTr.tr("Public — tous les membres"), QvTr.tr("Privé — membres autorisés")]
                currentIndex: root.whitelist ? 1 : 0
                onActivated: index => root.model.setAccessMode(index === 1 ? "whitelist" : "public")
            }
            QvLabel {
                visible: !root.official && root.whitelist
                Layout.topMargin: 12
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                font.bold: true
                text: QvTr.tr("Membres autorisés")
            }
            Item {
                visible: !root.official && root.whitelist
                Layout.topMargin: 4
                Layout.fillWidth: true
                Layout.fillHeight: true
                C.BusyIndicator {
                    objectName: "public-room-loading"
                    anchors.centerIn: parent
                    visible: root.model !== null && root.model.loading
                    running: visible
                }
                ListView {
                    objectName: "public-room-members"
                    anchors.fill: parent
                    visible: root.model !== null && !root.model.loading
                    clip: true
                    model: root.model ? root.model.members : []
                    delegate: Item {
                        id: row
                        required property var modelData
                        objectName: "public-room-member-" + modelData.id
                        width: ListView.view.width
                        height: 54
                        RowLayout {
                            anchors { fill: parent; leftMargin: 4; rightMargin: 4 }
                            spacing: 12
                            Avatar { size: 42; userName: row.modelData.name; profileColor: row.modelData.profileColor; presenceStatus: row.modelData.presence }
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.name; color: QvTheme.palette.text; font.pixelSize: 14; elide: Text.ElideRight }
                            QvCheckBox {
                                objectName: "public-room-tick-" + row.modelData.id
                                checked: row.modelData.ticked
                                enabled: root.model !== null && !root.model.saving && row.modelData.id >= 1
                                onToggled: root.model.setTicked(row.modelData.id, checked)
                            }
                        }
                    }
                }
            }
        }
        actions: [
            QvButton {
                objectName: "public-room-cancel"
                kind: "text"
                text: QvTr.tr("Annuler")
                enabled: root.model !== null && !root.model.saving
                onClicked: root.closeRequested()
            },
            QvButton {
                objectName: "public-room-create"
                text: QvTr.tr("Créer")
                enabled: root.model !== null && !root.model.saving
                onClicked: root.model.create(name.text)
            }
        ]
    }
}
