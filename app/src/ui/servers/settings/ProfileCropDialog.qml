import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl as CI
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// Framing a photo before it is sent: drag the image, zoom it, keep the framed part. Only its own buttons
// close it, and Escape as "Annuler" does (not while that button is disabled).
QvDialog {
    id: dialog
    property QtObject model: null
    signal dismissed()
    onDismissed: if (dialog.model) dialog.model.cancel()
    closable: !dialog.model || !dialog.model.busy
    objectName: "profile-crop"
    title: model ? model.title : ""
    preferredWidth: 608
    // The height the dialog may take: both hosts centre it in an item one level above it (the dialog host's
    // slot in its host, the loader in its scrim), which keeps a 24-px margin above and below.
    property real availableHeight: parent && parent.parent ? parent.parent.height - 48 : 672
    // What the dialog takes besides the frame (title, hint, zoom row, buttons); measured once laid out, as it
    // does not depend on the frame.
    property real chrome: 240
    function measureChrome() {
        if (dialog.model && dialog.model.loaded)
            dialog.chrome = dialog.implicitHeight - frame.Layout.preferredHeight
    }
    onImplicitHeightChanged: Qt.callLater(dialog.measureChrome)
    // The frame keeps its shape and shrinks to the height left, so that the zoom row and the buttons stay in
    // the window; the model is told its real size, so the cut is still what the frame shows.
    readonly property real frameWidth: !dialog.model ? 560
        : Math.max(120, Math.min(560, (dialog.availableHeight - dialog.chrome) * dialog.model.aspectRatio))

    ColumnLayout {
        width: 560
        spacing: 12
        Item {
            visible: !dialog.model?.loaded
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            C.BusyIndicator { anchors.centerIn: parent; running: (dialog.model?.errorText ?? "") === ""; visible: running }
            QvLabel {
                objectName: "profile-crop-error"
                anchors.centerIn: parent
                visible: (dialog.model?.errorText ?? "") !== ""
                text: dialog.model?.errorText ?? ""
            }
        }
        QvLabel {
            visible: !!dialog.model?.loaded
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: QvTr.tr("Faites glisser l’image et utilisez le zoom pour choisir la partie à conserver.")
        }
        Rectangle {
            id: frame
            objectName: "profile-crop-drag-surface"
            visible: !!dialog.model?.loaded
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: dialog.frameWidth
            Layout.preferredHeight: dialog.frameWidth / (dialog.model?.aspectRatio ?? 1)
            color: "#101010"
            radius: 12
            clip: true
            onWidthChanged: if (dialog.model) dialog.model.setFrame(width, height)
            onHeightChanged: if (dialog.model) dialog.model.setFrame(width, height)
            // Gives the picture's size; the rounded picture draws it where it is panned, cut to the frame's
            // corners (a rectangle's clip is square).
            Image {
                id: cropImage
                objectName: "profile-crop-image-position"
                visible: false
                x: dialog.model?.imageX ?? 0
                y: dialog.model?.imageY ?? 0
                width: dialog.model?.imageWidth ?? 0
                height: dialog.model?.imageHeight ?? 0
                source: dialog.model?.imageSource ?? ""
                fillMode: Image.Stretch
            }
            QvRoundedPicture {
                objectName: "profile-crop-picture"
                anchors.fill: parent
                radius: frame.radius
                source: cropImage.status === Image.Ready ? cropImage.source : ""
                ready: source.toString() !== ""
                pictureWidth: cropImage.implicitWidth
                pictureHeight: cropImage.implicitHeight
                placement: Qt.rect(cropImage.x, cropImage.y, cropImage.width, cropImage.height)
            }
            Rectangle { anchors.fill: parent; color: "transparent"; radius: 12; border.color: Qt.rgba(1, 1, 1, 0.6); border.width: 1 }
            DragHandler {
                target: null
                cursorShape: active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                property point last: Qt.point(0, 0)
                onActiveChanged: { if (dialog.model) dialog.model.setDragging(active); last = Qt.point(0, 0) }
                onTranslationChanged: {
                    if (dialog.model) dialog.model.drag(translation.x - last.x, translation.y - last.y)
                    last = Qt.point(translation.x, translation.y)
                }
            }
        }
        RowLayout {
            visible: !!dialog.model?.loaded
            Layout.fillWidth: true
            spacing: 10
            CI.IconImage {
                objectName: "profile-crop-zoom-icon"
                source: "qrc:/quorvane/servers/icons/zoom.svg"
                sourceSize: Qt.size(18, 18)
                color: QvTheme.palette.muted
            }
            QvSlider {
                objectName: "profile-crop-zoom"
                Layout.fillWidth: true
                from: 1
                to: 3
                stepSize: 0.02
                value: dialog.model?.zoom ?? 1
                enabled: !dialog.model?.busy
                onMoved: if (dialog.model) dialog.model.zoom = value
            }
            QvLabel { text: dialog.model?.zoomText ?? ""; Layout.preferredWidth: 44 }
        }
    }
    actions: [
        QvButton { objectName: "profile-crop-cancel"; kind: "text"; enabled: !dialog.model?.busy; text: QvTr.tr("Annuler"); onClicked: if (dialog.model) dialog.model.cancel() },
        QvButton { objectName: "profile-crop-reset"; kind: "text"; enabled: !dialog.model?.busy; text: QvTr.tr("Réinitialiser"); onClicked: if (dialog.model) dialog.model.reset() },
        QvButton {
            objectName: "profile-crop-confirm"
            enabled: !!dialog.model?.loaded && !dialog.model.busy
            busy: !!dialog.model?.busy
            text: QvTr.tr("Utiliser ce cadrage")
            onClicked: if (dialog.model) dialog.model.confirm()
        }
    ]
}
