import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell

// A group with a name and the ticked members (everyone but blocked members), created in tick order.
Item {
    id: root
    property QtObject model: null
    signal closeRequested()
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    Component.onCompleted: model = RoomScreens.groupDialog(root)
    Connections {
        target: root.model
        function onClosed() { root.closeRequested() }
    }
    QvDialog {
        id: frame
        objectName: "_GroupDialog"
        anchors.fill: parent
        preferredWidth: 548
        title: QvTr.tr("Créer un groupe")
        ColumnLayout {
            width: 500
            height: 510
            spacing: 10
            QvTextField {
                id: name
                objectName: "group-name"
                Layout.fillWidth: true
                placeholderText: QvTr.tr("Nom du groupe")
                maxCodePoints: 80
                focus: true
                Component.onCompleted: forceActiveFocus()
            }
            C.BusyIndicator {
                objectName: "group-loading"
                visible: root.model !== null && root.model.loading
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            ListView {
                visible: root.model !== null && !root.model.loading
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.model ? root.model.members : []
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: "group-member-" + modelData.id
                    width: ListView.view.width
                    height: 54
                    RowLayout {
                        anchors { fill: parent; leftMargin: 4; rightMargin: 4 }
                        spacing: 12
                        Avatar { size: 42; userName: row.modelData.name; profileColor: row.modelData.profileColor }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.name; color: QvTheme.palette.text; font.pixelSize: 14; elide: Text.ElideRight }
                        QvCheckBox {
                            objectName: "group-tick-" + row.modelData.id
                            checked: row.modelData.ticked
                            enabled: root.model !== null && !root.model.saving
                            onToggled: root.model.setTicked(row.modelData.id, checked)
                        }
                    }
                }
            }
        }
        actions: [
            QvButton {
                objectName: "group-cancel"
                kind: "text"
                text: QvTr.tr("Annuler")
                enabled: root.model !== null && !root.model.saving
                onClicked: root.closeRequested()
            },
            QvButton {
                objectName: "group-create"
                text: QvTr.tr("Créer")
                enabled: root.model !== null && !root.model.saving
                onClicked: root.model.create(name.text)
            }
        ]
    }
}
