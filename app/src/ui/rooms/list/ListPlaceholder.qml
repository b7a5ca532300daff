import QtQuick
import Quorvane.Foundation
import Quorvane.Shell
import Quorvane.L10n

// The list's dialogs that have no screen of their own yet, under their final names.
Rectangle {
    id: placeholder
    required property Item roomList
    implicitWidth: 420
    implicitHeight: 260
    radius: 14
    color: QvTheme.palette.raised
    border.color: QvTheme.palette.line
    readonly property string kind: roomList.model ? roomList.model.dialog : ""
    HomePlaceholder {
        anchors.fill: parent
        part: ({"channel-editor": "_ServerChannelDialog",
                "channel-permissions": "_ServerChannelPermissionsDialog"})[placeholder.kind] || ""
        QvButton { kind: "text"; text: QvTr.tr("Fermer"); onClicked: placeholder.roomList.closeRoomDialog() }
    }
}
