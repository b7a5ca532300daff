import QtQuick
import QtQuick.Controls.Basic
import Quorvane.L10n
import Quorvane.Shell

// The start-up page's retry button, shown while the server cannot be reached (read when it first shows, so
// that the start-up page's first frame loads no Quick Controls).
Button {
    property QtObject model
    objectName: "startup-retry"
    enabled: model !== null && model.retryEnabled
    text: QvTr.tr("Réessayer maintenant")
    icon.source: ShellAssets.refreshIcon
    icon.width: 18
    icon.height: 18
    onClicked: model.retry()
}
