import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Communities

// The preview of a tapped tag: closes with true when the viewer opens or joins the server.
QvDialog {
    id: dialog
    property var card: ({})
    property bool member: false
    property bool canJoin: false
    objectName: "server-tag-preview"
    preferredWidth: 468
    ServerTagPreviewCard { width: parent.width; card: dialog.card }
    actions: [
        QvButton { objectName: "server-tag-preview-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.close(false) },
        QvButton {
            objectName: "server-tag-preview-go"
            visible: dialog.member || dialog.canJoin
            text: dialog.member ? QvTr.tr("Ouvrir le serveur") : QvTr.tr("Rejoindre")
            onClicked: dialog.close(true)
        }
    ]
}
