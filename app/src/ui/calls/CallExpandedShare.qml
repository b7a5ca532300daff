import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import Quorvane.Foundation

// The enlarged share: the video fitted whole and unmirrored over a dark barrier, with the sharer's name and
// a button that closes it.
C.Popup {
    id: popup
    property real userId: 0
    property string username: ""
    property bool screen: true
    objectName: "call-expanded-share"
    parent: T.Overlay.overlay
    x: 0; y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    modal: true
    padding: 0
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.88) }
    background: Rectangle { color: "#05070C" }
    contentItem: Item {
        // The video view exists only while the share is shown: a video sink starts Qt Multimedia's media back
        // end, which a home without a shown share does not need.
        Loader {
            anchors.fill: parent
            active: popup.visible
            sourceComponent: CallVideoView {
                userId: popup.userId
                screen: popup.screen
                fit: true
            }
        }
        Row {
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - closeButton.width - 8
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 15
                textFormat: Text.StyledText
                text: QvTr.tr("Partage de {name}", { name: "<b>" + popup.username.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</b>" })
            }
            CallRoundButton {
                id: closeButton
                objectName: "expanded-share-close"
                iconName: "close"
                toolTip: QvTr.tr("Réduire le partage")
                onClicked: popup.close()
            }
        }
    }
}
