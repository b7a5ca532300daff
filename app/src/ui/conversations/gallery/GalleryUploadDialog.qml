import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// "Publier dans la galerie": an image, an optional caption and the audience; "Publier" waits for an image
// and a valid audience.
QvDialog {
    id: dialog
    objectName: "gallery-upload-dialog"
    title: QvTr.tr("Publier dans la galerie")
    preferredWidth: 460
    readonly property var colors: QvTheme.palette

    GalleryUploadState {
        id: upload
        onCloseRequested: dialog.close()
        onNotice: (text) => Qv.showNotice(dialog, text)
    }
    C.ScrollView {
        width: parent.width
        height: Math.min(contentHeight, 460)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: parent.width
            spacing: 12
            QvButton {
                objectName: "gallery-choose"
                kind: "outlined"
                Layout.fillWidth: true
                text: QvTr.tr(upload.imageLabel)
                enabled: !upload.busy
                onClicked: upload.chooseImage()
            }
            PickedImagePreview {
                objectName: "gallery-image-preview"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                source: upload.imagePreview
                previewHeight: 180
            }
            QvLabel { text: QvTr.tr("Légende facultative"); secondary: true }
            C.TextArea {
                textFormat: TextEdit.PlainText
                id: caption
                objectName: "gallery-caption"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(2 * 20 + 24, Math.min(4 * 20 + 24, implicitHeight))
                wrapMode: TextEdit.Wrap
                color: dialog.colors.text
                onTextChanged: Qv.limitCodePoints(this, 240)
                background: Rectangle { radius: 10; color: dialog.colors.background; border.color: caption.activeFocus ? dialog.colors.accent : dialog.colors.line }
            }
            ContentAudienceEditor { Layout.fillWidth: true; audience: upload.audience }
        }
    }
    actions: [
        QvButton { kind: "text"; text: QvTr.tr("Annuler"); enabled: !upload.busy; onClicked: dialog.close() },
        QvButton { objectName: "gallery-upload-publish"; text: QvTr.tr("Publier"); enabled: upload.canPublish; onClicked: upload.publish(caption.text) }
    ]
}
