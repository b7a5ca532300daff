import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Shell

// The start-up page's retry button, shown while the server cannot be reached (read when it first shows). Drawn
// as the application's buttons are, with plain Qt Quick items: the start-up page loads no Quick Controls.
QvDrawnButton {
    id: retry
    property QtObject model
    objectName: "startup-retry"
    enabled: model !== null && model.retryEnabled
    text: QvTr.tr("Réessayer maintenant")
    iconSource: ShellAssets.tinted(ShellAssets.refreshIcon, foreground)
    onClicked: model.retry()
}
