import QtQuick
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n

// A friend request to a member named by their exact username; the field is sent as typed.
Item {
    id: root
    property QtObject model: null
    signal closeRequested()
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    Component.onCompleted: model = RoomScreens.addFriendDialog(root)
    Connections {
        target: root.model
        function onClosed() { root.closeRequested() }
    }
    QvDialog {
        id: frame
        objectName: "_AddFriendDialog"
        anchors.fill: parent
        preferredWidth: 400
        title: QvTr.tr("Ajouter un ami")
        QvTextField {
            id: username
            objectName: "add-friend-username"
            width: parent.width
            placeholderText: QvTr.tr("Pseudo exact")
            maxCodePoints: 40
            focus: true
            Component.onCompleted: forceActiveFocus()
        }
        actions: [
            QvButton {
                objectName: "add-friend-cancel"
                kind: "text"
                text: QvTr.tr("Annuler")
                enabled: root.model !== null && !root.model.sending
                onClicked: root.closeRequested()
            },
            QvButton {
                objectName: "add-friend-send"
                text: root.model !== null && root.model.sending ? QvTr.tr("Envoi…") : QvTr.tr("Envoyer la demande")
                enabled: root.model !== null && !root.model.sending
                onClicked: root.model.send(username.text)
            }
        ]
    }
}
