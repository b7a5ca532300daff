import QtQuick
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls

// The separate call window's page: the call dock alone, in its popped-out form, on the window's background.
// `home` is the home window's model: the dock's return button brings the call back through it, and the page
// takes the main window's palette from it (the member's theme, and each change of it).
QvWindowRoot {
    id: page
    objectName: "call-popout-page"
    property QtObject home: null
    targetPalette: page.home && page.home.palette ? page.home.palette : Qv.palette("midnight")

    initialPage: Component {
        Rectangle {
            id: area
            objectName: "call-popout-area"
            color: QvTheme.palette.background
            readonly property real margin: 8
            CallDock {
                id: dock
                objectName: "call-popout-dock"
                anchors.centerIn: parent
                canCollapse: false
                view: CallOverlays.dock(area.width - 2 * area.margin, area.height - 2 * area.margin, false, true, CallOverlays.revision)
                notice: CallOverlays.notice === "" ? "" : CallOverlays.noticeTranslated ? QvTr.tr(CallOverlays.notice) : CallOverlays.notice
                widthLimit: area.width - 2 * area.margin
                heightLimit: area.height - 2 * area.margin
                onButtonPressed: key => {
                    if (key !== "popout")
                        CallOverlays.trigger(key)
                    else if (page.home)
                        page.home.setCallPopout(false)
                }
                onTileMenuChosen: (userId, value) => CallOverlays.tileChoice(userId, value)
            }
        }
    }
}
