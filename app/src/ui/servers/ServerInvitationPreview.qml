import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n

// "Invitation à un serveur": what the server says about one invitation code; no server is joined without
// the member's confirmation. Closing is refused while the join is under way.
QvDialog {
    id: dialog
    objectName: "_ServerInvitationPreview"
    required property QtObject model
    property real availableHeight: 640
    title: QvTr.tr("Invitation à un serveur")
    preferredWidth: 480
    closable: !dialog.model.joining
    // Escape counts as "Plus tard".
    function closeRequested() { dialog.model.close(false) }

    C.ScrollView {
        width: parent.width
        implicitHeight: Math.min(content.implicitHeight, Math.max(160, dialog.availableHeight - 220))
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: content
            width: parent.width
            spacing: 12
            C.ProgressBar { objectName: "invite-preview-loading"; Layout.fillWidth: true; visible: dialog.model.loading; indeterminate: true }
            Rectangle {
                objectName: "invite-preview-banner"
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                visible: dialog.model.loaded && banner.status === Image.Ready
                radius: 10
                color: "transparent"
                // The hidden image says when the banner is ready; the rounded picture draws it cut to the
                // corners (a rectangle's clip is square).
                Image {
                    id: banner
                    visible: false
                    source: dialog.model.bannerSource
                    asynchronous: true
                }
                QvRoundedPicture {
                    anchors.fill: parent
                    source: banner.status === Image.Ready ? banner.source : ""
                    ready: source.toString() !== ""
                    pictureWidth: banner.implicitWidth
                    pictureHeight: banner.implicitHeight
                    radius: parent.radius
                }
            }
            RowLayout {
                visible: dialog.model.loaded
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    objectName: "invite-preview-icon"
                    visible: dialog.model.hasIcon
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: 12
                    color: QvTheme.palette.background
                    // A generic group symbol when the icon does not load.
                    ServerIcon {
                        objectName: "invite-preview-fallback"
                        anchors.centerIn: parent
                        visible: icon.status !== Image.Ready
                        iconName: "groups"
                        size: 28
                        color: QvTheme.palette.muted
                    }
                    Image {
                        id: icon
                        visible: false
                        source: dialog.model.iconSource
                        asynchronous: true
                    }
                    QvRoundedPicture {
                        objectName: "invite-preview-icon-picture"
                        anchors.fill: parent
                        visible: ready
                        source: icon.status === Image.Ready ? icon.source : ""
                        ready: source.toString() !== ""
                        pictureWidth: icon.implicitWidth
                        pictureHeight: icon.implicitHeight
                        radius: parent.radius
                    }
                }
                QvLabel {
                    objectName: "invite-preview-name"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: dialog.model.name
                    font.pixelSize: 22
                    font.weight: Font.ExtraBold
                }
            }
            QvLabel {
                objectName: "invite-preview-description"
                visible: dialog.model.loaded
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.model.description
            }
            QvLabel { objectName: "invite-preview-members"; visible: dialog.model.loaded; secondary: true; text: dialog.model.memberLine }
            QvLabel {
                visible: dialog.model.loaded
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                secondary: true
                text: QvTr.tr("Aucun serveur n’est rejoint sans votre confirmation.")
            }
            QvLabel {
                objectName: "invite-preview-error"
                visible: dialog.model.errorText !== ""
                Layout.fillWidth: true
                Layout.topMargin: dialog.model.loaded ? 12 : 0
                wrapMode: Text.Wrap
                color: QvTheme.data.error
                text: dialog.model.errorText
            }
            C.ProgressBar { objectName: "invite-preview-joining"; Layout.fillWidth: true; visible: dialog.model.joining; indeterminate: true }
        }
    }
    actions: [
        QvButton { objectName: "invite-preview-ignore"; kind: "text"; text: QvTr.tr("Ignorer"); enabled: !dialog.model.joining; onClicked: dialog.model.close(true) },
        QvButton { objectName: "invite-preview-later"; kind: "text"; text: QvTr.tr("Plus tard"); enabled: !dialog.model.joining; onClicked: dialog.model.close(false) },
        QvButton {
            objectName: "invite-preview-join"
            text: QvTr.tr(dialog.model.joinLabel)
            enabled: dialog.model.canJoin
            onClicked: dialog.model.joinNow()
        }
    ]
}
