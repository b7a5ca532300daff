import QtQuick
import Quorvane.Shell
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Notifications

// The wide layout's navigation: the mark (home), the sections, the notification centre's place, the
// member's presence with its menu, and the settings.
Rectangle {
    id: rail
    required property QtObject home
    objectName: "app-rail"
    width: 72
    color: ShellColors.rail
    Rectangle { anchors { right: parent.right; top: parent.top; bottom: parent.bottom } width: 1; color: ShellColors.line }

    Column {
        id: top
        anchors { top: parent.top; topMargin: 17; horizontalCenter: parent.horizontalCenter }
        spacing: 0
        C.AbstractButton {
            objectName: "quorvane-home-logo"
            width: 42
            height: 42
            Accessible.role: Accessible.Button
            Accessible.name: QvTr.tr("Accueil Quorvane")
            background: null
            contentItem: BrandMark { size: 42 }
            onClicked: rail.home.selectSection(7)
            QvToolTip { text: QvTr.tr("Accueil Quorvane") }
        }
        Item { width: 1; height: 15 }
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 28; height: 1; color: ShellColors.line }
        Item { width: 1; height: 15 }
    }
    Flickable {
        anchors { top: top.bottom; bottom: bottomColumn.top; horizontalCenter: parent.horizontalCenter }
        width: 40
        contentHeight: sectionColumn.height
        clip: true
        Column {
            id: sectionColumn
            Repeater {
                model: rail.home.sections.filter(entry => entry.section !== 5 && entry.section !== 7)
                delegate: RailButton {
                    required property var modelData
                    icon: modelData.icon
                    label: modelData.label
                    selected: rail.home.section === modelData.section
                    onActivated: rail.home.selectSection(modelData.section)
                }
            }
        }
    }
    Column {
        id: bottomColumn
        anchors { bottom: parent.bottom; bottomMargin: 15; horizontalCenter: parent.horizontalCenter }
        // The notification centre's bell takes this place.
        NotificationBell { objectName: "rail-notification-slot"; bell: rail.home.notifications.bell }
        C.AbstractButton {
            id: presence
            objectName: "rail-presence"
            width: 40
            height: 40
            background: null
            onClicked: menu.open()
            // The menu goes with its button: a window made narrow hides the rail.
            onVisibleChanged: if (!visible) menu.close()
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 21; height: 21; radius: 10.5
                    color: dot.color
                    opacity: 0.25
                }
                Rectangle {
                    id: dot
                    objectName: "rail-presence-dot"
                    anchors.centerIn: parent
                    width: 13; height: 13; radius: 6.5
                    color: HomeLook.presenceColor(rail.home.presenceStatus)
                    border.color: ShellColors.rail
                    border.width: 2
                }
            }
            QvToolTip { text: QvTr.tr("Modifier votre statut") }
            C.Popup {
                id: menu
                objectName: "rail-presence-menu"
                // The menu takes the keyboard, so that Escape closes it.
                focus: true
                x: 54
                y: -8 - height + presence.height
                padding: 6
                background: Rectangle { color: ShellColors.raised; radius: 10; border.color: ShellColors.line }
                // Its rows are made while it is open, from a document read by address at the first opening.
                contentItem: Loader {
                    active: menu.visible
                    Component.onCompleted: setSource("rail/RailPresenceRows.qml", { rail: rail, menu: menu })
                }
            }
        }
        RailButton {
            icon: "gear"
            label: QvTr.key("Paramètres")
            selected: rail.home.section === 5
            onActivated: rail.home.selectSection(5)
        }
    }
}
