import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Conversations

// A gallery image over the whole window: zoom from 0.5 to 5 times with panning, the like button and the
// counters. Opening an image with engagement counts a view; the dialog draws nothing and closes once the
// member or the session changed.
Item {
    id: dialog
    property QvRoute route
    property var entry: ({})
    readonly property alias detailsState: details
    objectName: "_GalleryDetailsDialog"
    implicitWidth: 280
    implicitHeight: 120

    GalleryDetailsState {
        id: details
        entry: dialog.entry
        // After the frame, the dialog's own route goes if it is still there.
        onCloseRequested: Qt.callLater(() => { if (dialog.route && !dialog.route.closing) Qv.navigatorOf(dialog).removeRoute(dialog.route) })
    }
    Component.onCompleted: {
        details.start()
        // The image takes the keyboard as it opens, so that Escape reaches its navigator and closes it.
        Qt.callLater(() => screen.forceActiveFocus())
    }

    Rectangle {
        id: screen
        objectName: "gallery-details-screen"
        parent: dialog.route && dialog.route.host ? dialog.route.host : dialog
        anchors.fill: parent
        visible: details.current
        focus: true
        color: QvTheme.palette.background
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 8
                Layout.rightMargin: 16
                spacing: 8
                QvIconButton {
                    objectName: "gallery-details-close"
                    toolTip: QvTr.tr("Fermer")
                    icon.source: "qrc:/quorvane/conversations/media/icons/close.svg"
                    onClicked: if (dialog.route) dialog.route.close()
                }
                Text {
                    objectName: "gallery-details-title"
                    Layout.fillWidth: true
                    text: details.title
                    color: QvTheme.palette.text
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                }
            }
            Flickable {
                id: zoomArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: Math.max(width, picture.width * picture.scale)
                contentHeight: Math.max(height, picture.height * picture.scale)
                Image {
                    id: picture
                    width: zoomArea.width
                    height: zoomArea.height
                    x: (zoomArea.contentWidth - width) / 2
                    y: (zoomArea.contentHeight - height) / 2
                    source: details.image
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    transformOrigin: Item.Center
                }
                PinchHandler {
                    target: picture
                    minimumScale: 0.5
                    maximumScale: 5
                    xAxis.enabled: false
                    yAxis.enabled: false
                }
                WheelHandler {
                    target: null
                    onWheel: (event) => picture.scale = Math.max(0.5, Math.min(5, picture.scale * (event.angleDelta.y > 0 ? 1.1 : 1 / 1.1)))
                }
                Image {
                    visible: picture.status === Image.Error || details.image.toString() === ""
                    anchors.centerIn: parent
                    source: "qrc:/quorvane/conversations/media/icons/broken-image.svg"
                    sourceSize: Qt.size(48, 48)
                    opacity: 0.6
                }
            }
            Text {
                objectName: "gallery-details-error"
                visible: details.error !== ""
                Layout.fillWidth: true
                textFormat: Text.PlainText
                Layout.margins: 12
                text: details.error
                color: QvTheme.data.error
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 14
                QvButton {
                    objectName: "gallery-like"
                    kind: "outlined"
                    icon.source: "qrc:/quorvane/conversations/room/icons/" + (details.liked ? "heart-filled.svg" : "heart.svg")
                    text: QvTr.tr(details.likeLabel)
                    enabled: details.likeEnabled
                    onClicked: details.like()
                }
                Text {
                    objectName: "gallery-counters"
                    Layout.fillWidth: true
                    text: details.counters
                    color: QvTheme.palette.muted
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
