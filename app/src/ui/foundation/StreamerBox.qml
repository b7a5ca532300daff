import QtQuick
import Quorvane.L10n
import Quorvane.Foundation

// A box of fixed size (for dialogs) whose content is masked in streamer mode when `masked` is set, so the
// dialog keeps its size either way.
StreamerSensitive {
    id: box
    property bool masked: true
    property real boxWidth: NaN
    property real boxHeight: NaN

    message: QvTr.tr("Masqué — mode streamer")
    active: masked
    implicitWidth: isNaN(boxWidth) ? childrenRect.width : boxWidth
    implicitHeight: isNaN(boxHeight) ? childrenRect.height : boxHeight
}
