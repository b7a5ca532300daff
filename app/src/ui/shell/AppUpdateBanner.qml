import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The update banner's content: its icon, its text and "Détails" (made while the banner shows; see
// AppUpdateNotice).
RowLayout {
    id: row
    required property QtObject model
    spacing: 10
    IconImage {
        // Read when the banner shows, through the shell's reader: the first picture Qt Quick reads
        // from a resource address makes it load every image plug-in, which the start-up and sign-in
        // pages do without.
        objectName: "update-banner-icon"
        source: ShellAssets.updateIcon
        sourceSize: Qt.size(18, 18)
        color: QvTheme.palette.accent
        Layout.alignment: Qt.AlignVCenter
    }
    Text {
        objectName: "update-banner-text"
        Layout.fillWidth: true
        text: row.model.bannerText
        color: QvTheme.palette.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.family: QvTheme.data.fontFamily
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
    QvButton {
        objectName: "update-banner-details"
        kind: "text"
        text: QvTr.tr("Détails")
        onClicked: row.model.openDetails()
    }
}
