import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The update banner's content: its icon, its text and "Détails" (made while the banner shows; see
// AppUpdateNotice). Plain Qt Quick items placed as a row layout places them (whole pixels, each vertically
// centred, the text taking the width the others leave): it shows over the sign-in page, whose first frame
// loads no Quick Controls, whenever an update is known or the check failed.
Item {
    id: row
    required property QtObject model
    readonly property int spacing: 10
    implicitWidth: icon.width + message.implicitWidth + details.implicitWidth + 2 * spacing
    implicitHeight: Math.max(icon.height, Math.ceil(message.implicitHeight), Math.ceil(details.implicitHeight))

    Image {
        // Read when the banner shows, through the shell's reader, which tints it (a PNG: no image plug-in).
        id: icon
        objectName: "update-banner-icon"
        source: ShellAssets.tinted(ShellAssets.updateIcon, QvTheme.palette.accent)
        sourceSize: Qt.size(18, 18)
        width: 18
        height: 18
        y: Math.round((row.height - height) / 2)
    }
    Text {
        id: message
        objectName: "update-banner-text"
        x: icon.width + row.spacing
        y: Math.round((row.height - height) / 2)
        width: Math.max(0, details.x - row.spacing - x)
        height: Math.ceil(implicitHeight)
        text: row.model.bannerText
        color: QvTheme.palette.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.family: QvTheme.data.fontFamily
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
    QvDrawnButton {
        id: details
        objectName: "update-banner-details"
        kind: "text"
        text: QvTr.tr("Détails")
        x: row.width - width
        y: Math.round((row.height - height) / 2)
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        onClicked: row.model.openDetails()
    }
}
