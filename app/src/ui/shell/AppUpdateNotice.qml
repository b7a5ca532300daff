import QtQuick
import Quorvane.Foundation
import Quorvane.Shell

// The update banner over the application: at the top while an update is known or needs attention, with
// "Détails" opening the update panel. The application below keeps its place and state when the banner
// comes or goes; while an update downloads or installs, pointer input to it is absorbed (keys still pass).
Item {
    id: notice
    required property QtObject model
    default property alias content: body.data

    Rectangle {
        id: banner
        objectName: "update-banner"
        visible: notice.model.bannerShown
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: visible ? Math.max(48, row.implicitHeight + 12) : 0
        color: QvTheme.data.surface
        Behavior on color { ColorAnimation { duration: 200 } }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: QvTheme.palette.line
        }
        // Its content (with the button module it draws with) is made only while it shows: the start-up and
        // sign-in pages of a start whose check went well load no Quick Controls for it.
        Loader {
            id: row
            objectName: "update-banner-content"
            anchors { fill: parent; leftMargin: 16; rightMargin: 8 }
            readonly property bool shown: notice.model.bannerShown
            onShownChanged: follow()
            Component.onCompleted: follow()
            function follow() {
                if (shown)
                    setSource("AppUpdateBanner.qml", { "model": notice.model })
                else
                    source = ""
            }
        }
    }
    Item {
        id: body
        objectName: "update-app-content"
        anchors { left: parent.left; right: parent.right; top: banner.bottom; bottom: parent.bottom }
        MouseArea {
            objectName: "update-pointer-lock"
            anchors.fill: parent
            z: 1000000
            visible: notice.model.absorbsPointer
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }
}
