import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// One pending friend request: the member and the answers ("Accepter" and "Refuser" when received,
// "Annuler" when sent).
Item {
    id: entry
    required property var member
    property bool received: false
    property QtObject model
    objectName: "friend-request-" + member.id
    implicitHeight: 44
    RowLayout {
        anchors.fill: parent
        spacing: 10
        Avatar { size: 32; userName: entry.member.name; profileColor: entry.member.profileColor; source: entry.member.avatar }
        Text {
            Layout.fillWidth: true
            text: entry.member.name
            color: QvTheme.palette.text
            font.pixelSize: 14
            elide: Text.ElideRight
        }
        Row {
            spacing: 4
            QvButton {
                objectName: "friend-accept"
                visible: entry.received
                kind: "filled"
                text: QvTr.tr("Accepter")
                onClicked: entry.model.answer(entry.member.id, true)
            }
            QvButton {
                objectName: entry.received ? "friend-refuse" : "friend-cancel"
                kind: "outlined"
                text: entry.received ? QvTr.tr("Refuser") : QvTr.tr("Annuler")
                onClicked: entry.model.answer(entry.member.id, false)
            }
        }
    }
}
