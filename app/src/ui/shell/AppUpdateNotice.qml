import QtQuick
import Quorvane.L10n
import QtQuick.Controls.impl
import QtQuick.Layouts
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
        RowLayout {
            id: row
            anchors { fill: parent; leftMargin: 16; rightMargin: 8 }
            spacing: 10
            IconImage {
                // Read when the banner shows, through the shell's reader: the first picture Qt Quick reads
                // from a resource address makes it load every image plug-in, which the start-up and sign-in
                // pages do without.
                objectName: "update-banner-icon"
                source: banner.visible ? ShellAssets.updateIcon : ""
                sourceSize: Qt.size(18, 18)
                color: QvTheme.palette.accent
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "update-banner-text"
                Layout.fillWidth: true
                text: notice.model.bannerText
                color: QvTheme.palette.text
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
                onClicked: notice.model.openDetails()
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
