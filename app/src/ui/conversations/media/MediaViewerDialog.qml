import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Conversations

// The full-screen viewer of a message's images: one page per image (swipe or arrows), each zoomable from
// 1× (fitted) to 4×, the counter, the download and the close buttons. Opened as a dialog; it draws over
// the whole window.
Item {
    id: dialog
    property QvRoute route
    property var addresses: []
    property int startIndex: 0
    property bool privateConversation: false
    readonly property alias state: viewerState
    readonly property alias pager: pager
    implicitWidth: 280
    implicitHeight: 120

    MediaViewerState {
        id: viewerState
        addresses: dialog.addresses
        privateConversation: dialog.privateConversation
        onNotice: (text) => Qv.showNotice(screen, text)
    }
    Component.onCompleted: {
        viewerState.index = dialog.startIndex
        pager.currentIndex = viewerState.index
        pager.positionViewAtIndex(viewerState.index, ListView.Beginning)
    }
    // The shown page's zoom (1 to 4), kept at its point when given one.
    function zoomTo(scale) {
        if (pager.currentItem)
            pager.currentItem.zoomTo(scale, pager.width / 2, pager.height / 2)
    }
    function move(step) {
        const target = viewerState.index + step
        if (target < 0 || target >= viewerState.addresses.length)
            return
        slide.stop()
        slide.from = pager.contentX
        // Pages stand one width apart from the list's origin, which is not 0 once the list was placed at its
        // first page before its final width (the window's layout settling after the viewer opened).
        slide.to = pager.originX + target * pager.width
        slide.start()
    }

    Rectangle {
        id: screen
        objectName: "media-viewer"
        // Over the whole window, above the dialog's barrier.
        parent: dialog.route && dialog.route.host ? dialog.route.host : dialog
        anchors.fill: parent
        z: 100
        color: "#090B10"
        focus: true
        Keys.onLeftPressed: dialog.move(-1)
        Keys.onRightPressed: dialog.move(1)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        ListView {
            id: pager
            objectName: "media-pager"
            anchors.fill: parent
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            boundsBehavior: Flickable.StopAtBounds
            interactive: !currentItem || currentItem.zoom <= 1.001
            clip: true
            model: viewerState.addresses.length
            onCurrentIndexChanged: viewerState.index = currentIndex
            NumberAnimation { id: slide; target: pager; property: "contentX"; duration: 220; easing.type: Easing.OutCubic }
            delegate: Item {
                id: page
                required property int index
                readonly property alias zoom: flick.zoom
                width: pager.width
                height: pager.height
                function zoomTo(scale, x, y) { flick.zoomAt(scale, x, y) }
                StreamerSensitive {
                    anchors.fill: parent
                    // Its size is the page's, never its content's.
                    implicitWidth: page.width
                    implicitHeight: page.height
                    kind: QvStreamerMode.Private
                    active: dialog.privateConversation
                    Flickable {
                        id: flick
                        property real zoom: 1
                        width: page.width
                        height: page.height
                        contentWidth: width * zoom
                        contentHeight: height * zoom
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: zoom > 1.001
                        function zoomAt(scale, x, y) {
                            const next = viewerState.clampZoom(scale)
                            const fx = (contentX + x) / contentWidth
                            const fy = (contentY + y) / contentHeight
                            zoom = next
                            contentX = Math.max(0, Math.min(contentWidth - width, fx * contentWidth - x))
                            contentY = Math.max(0, Math.min(contentHeight - height, fy * contentHeight - y))
                        }
                        Image {
                            id: picture
                            objectName: "viewer-image-" + page.index
                            width: flick.contentWidth
                            height: flick.contentHeight
                            source: viewerState.sourceAt(page.index)
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize.width: 2048
                        }
                        // Both handlers sit on the scrolled content: their points are in its coordinates, and
                        // zoomAt takes the page's. A plain wheel zooms (whatever modifier is held).
                        PinchHandler {
                            target: null
                            property real startZoom: 1
                            onActiveChanged: if (active) startZoom = flick.zoom
                            onActiveScaleChanged: if (active) flick.zoomAt(startZoom * activeScale, centroid.position.x - flick.contentX,
                                                                           centroid.position.y - flick.contentY)
                        }
                        WheelHandler {
                            onWheel: (event) => flick.zoomAt(flick.zoom * (event.angleDelta.y > 0 ? 1.2 : 1 / 1.2),
                                                             point.position.x - flick.contentX, point.position.y - flick.contentY)
                        }
                    }
                    MediaIcon {
                        anchors.centerIn: parent
                        visible: picture.status === Image.Error || picture.source.toString() === ""
                        iconName: "broken-image"
                        size: 48
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
            }
        }

        Rectangle {
            objectName: "viewer-counter"
            x: 12; y: 8
            width: counter.implicitWidth + 20
            height: counter.implicitHeight + 12
            radius: 18
            color: "#CC151923"
            Text { id: counter; anchors.centerIn: parent; text: viewerState.counter; color: "white"; font.pixelSize: 14; font.weight: 700 }
        }
        Row {
            anchors { right: parent.right; top: parent.top; rightMargin: 8; topMargin: 4 }
            spacing: 6
            ViewerButton {
                objectName: "viewer-download"
                iconName: "download"
                toolTip: QvTr.tr("Télécharger")
                busy: viewerState.downloading
                enabled: !viewerState.downloading
                onClicked: viewerState.download()
            }
            ViewerButton {
                objectName: "viewer-close"
                iconName: "close"
                toolTip: QvTr.tr("Fermer")
                filled: true
                onClicked: if (dialog.route) dialog.route.close()
            }
        }
        ViewerButton {
            objectName: "viewer-previous"
            visible: viewerState.hasPrevious
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            iconName: "chevron-left"
            toolTip: QvTr.tr("Image précédente")
            onClicked: dialog.move(-1)
        }
        ViewerButton {
            objectName: "viewer-next"
            visible: viewerState.hasNext
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            iconName: "chevron-right"
            toolTip: QvTr.tr("Image suivante")
            onClicked: dialog.move(1)
        }
    }
}
