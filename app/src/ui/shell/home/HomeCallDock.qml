import QtQuick
import Quorvane.L10n
import Quorvane.Calls

// The call dock in the home's bottom-right corner, while a call is active and has no window of its own.
CallDock {
    id: part
    required property Item shell
    view: CallOverlays.dock(shell.width, shell.height, shell.home.callDockCollapsed, false, CallOverlays.revision)
    notice: CallOverlays.notice === "" ? "" : CallOverlays.noticeTranslated ? QvTr.tr(CallOverlays.notice) : CallOverlays.notice
    widthLimit: shell.callRoom.dockWidthLimit
    heightLimit: shell.height - shell.topBarHeight - shell.callRoom.bottomMargin - shell.callRoom.gap
    onToggleCollapsed: part.shell.home.toggleCallDock()
    onButtonPressed: (key) => key === "popout" ? part.shell.home.setCallPopout(true) : CallOverlays.trigger(key)
    onTileMenuChosen: (userId, value) => CallOverlays.tileChoice(userId, value)
}
