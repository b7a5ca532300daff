import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell

// A one-to-one conversation with a friend: a tap on a friend opens it and closes the dialog.
Item {
    id: root
    property QtObject model: null
    signal closeRequested()
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    Component.onCompleted: model = RoomScreens.startDirectMessageDialog(root)
    Connections {
        target: root.model
        function onClosed() { root.closeRequested() }
    }
    QvDialog {
        id: frame
        objectName: "_StartDirectMessageDialog"
        anchors.fill: parent
        preferredWidth: 468
        title: QvTr.tr("Ouvrir une discussion")
        Item {
            width: 420
            height: 360
            Text {
                objectName: "start-dm-empty"
                visible: root.model !== null && root.model.friends.length === 0
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: QvTr.tr("Ajoutez d’abord un ami avec son pseudo.")
                color: QvTheme.palette.muted
                font.pixelSize: 14
            }
            ListView {
                anchors.fill: parent
                clip: true
                model: root.model ? root.model.friends : []
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "start-dm-" + modelData.id
                    width: ListView.view.width
                    height: 56
                    Rectangle { visible: row.index > 0; width: parent.width; height: 1; color: QvTheme.palette.line }
                    MouseArea { anchors.fill: parent; onClicked: root.model.open(row.modelData.id) }
                    RowLayout {
                        anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
                        spacing: 12
                        Avatar { size: 38; userName: row.modelData.name; profileColor: row.modelData.profileColor; source: row.modelData.avatar }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.name; color: QvTheme.palette.text; font.pixelSize: 14; elide: Text.ElideRight }
                        Image { source: RoomLook.icon("chat"); sourceSize: Qt.size(18, 18); opacity: 0.6 }
                    }
                }
            }
        }
        actions: [
            QvButton { objectName: "start-dm-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: root.closeRequested() }
        ]
    }
}
