import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.L10n
import Quorvane.Shell

// The page of the starting phase: what happens before the sign-in or home page, and an immediate retry
// while the server cannot be reached.
Rectangle {
    id: page
    required property QtObject model
    // On the window's background (its clear colour): no full-window rectangle drawn.
    color: "transparent"

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        // Clipped as the sign-in card is (nothing here overflows): the sign-in page then draws with the
        // scissored pipelines this page already made, none compiled again by a software GL driver.
        clip: true
        ColumnLayout {
            id: column
            width: Math.min(320, page.width - 48)
            anchors.centerIn: parent
            spacing: 14
            BrandMark { size: 72; Layout.alignment: Qt.AlignHCenter }
            ShellSpinner {
                objectName: "startup-spinner"
                visible: page.model.sign === "spinner" || (page.model.sign === "progress" && page.model.progress < 0)
                Layout.alignment: Qt.AlignHCenter
            }
            ShellProgressRing {
                objectName: "startup-progress"
                visible: page.model.sign === "progress" && page.model.progress >= 0
                value: Math.max(0, page.model.progress)
                Layout.alignment: Qt.AlignHCenter
            }
            IconImage {
                objectName: "startup-sign"
                visible: page.model.sign === "verified" || page.model.sign === "offline"
                // PNGs read through the shell's reader (as the brand mark): neither loads an image plug-in.
                source: page.model.sign === "offline" ? ShellAssets.warningIcon
                      : page.model.sign === "verified" ? ShellAssets.checkIcon : ""
                color: page.model.sign === "offline" ? ShellColors.error : ShellColors.accent
                sourceSize: Qt.size(32, 32)
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                objectName: "startup-title"
                text: page.model.title
                color: ShellColors.text
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 18
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Text {
                objectName: "startup-detail"
                text: page.model.detail
                color: ShellColors.muted
                textFormat: Text.PlainText
                lineHeight: 1.45
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Button {
                objectName: "startup-retry"
                visible: page.model.retryShown
                enabled: page.model.retryEnabled
                text: page.model.retryShown ? QvTr.tr("Réessayer maintenant") : ""
                icon.source: page.model.retryShown ? ShellAssets.refreshIcon : ""
                icon.width: 18
                icon.height: 18
                Layout.alignment: Qt.AlignHCenter
                onClicked: page.model.retry()
            }
        }
    }
}
