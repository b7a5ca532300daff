import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Quorvane.Foundation
import Quorvane.Rooms
import Quorvane.L10n
import Quorvane.Shell

// "Répertoire des membres": every member the server lists for the signed-in member, with the friend actions
// the relationship allows, and for site administrators the account bans.
Item {
    id: root
    property QtObject model: null
    // Shown by the navigator: closing the directory closes its route.
    property QvRoute route
    // Opens a member's profile (a function of the user id), given by the opener.
    property var profileOpener: null
    signal closeRequested()
    onCloseRequested: if (route) route.close()
    // How much larger than normal the interface draws text: beyond 18 for 14-point text, rows go narrow.
    property real textScale: 1.0
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    Component.onCompleted: model = RoomScreens.directoryDialog(root)
    Connections {
        target: root.model
        function onClosed() { root.closeRequested() }
        function onBanRequested(member, permanent) {
            banPopup.member = member
            banPopup.permanent = permanent
            banPopup.open()
        }
    }
    QvDialog {
        id: frame
        objectName: "directory-dialog"
        anchors.fill: parent
        preferredWidth: 688
        title: QvTr.tr("Répertoire des membres")
        Item {
            width: 640
            height: 480
            C.BusyIndicator {
                objectName: "directory-loading"
                anchors.centerIn: parent
                visible: root.model !== null && root.model.loading
                running: visible
            }
            ListView {
                id: list
                objectName: "directory-list"
                anchors.fill: parent
                visible: root.model !== null && !root.model.loading
                clip: true
                model: root.model ? root.model.members : []
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "directory-member-" + modelData.id
                    width: ListView.view.width
                    // Wide: identity and actions side by side; narrow (or large text): actions under the identity.
                    readonly property bool wide: width >= 480 && 14 * root.textScale <= 18
                    readonly property bool hasActions: modelData.buttons.length > 0 || modelData.menu
                    height: content.height + 24
                    Rectangle {
                        visible: row.index > 0
                        anchors { left: parent.left; right: parent.right; top: parent.top }
                        height: 1
                        color: QvTheme.palette.line
                    }
                    Item {
                        id: content
                        x: 0
                        y: 12
                        width: row.width
                        height: row.wide ? Math.max(identity.height, actions.height) : identity.height + (row.hasActions ? 8 + actions.height : 0)
                        Rectangle {
                            id: identity
                            objectName: "directory-identity-" + row.modelData.id
                            width: row.wide && row.hasActions ? row.width - 12 - actions.width : row.width
                            height: Math.max(48, identityColumn.implicitHeight + 8)
                            radius: 10
                            color: identityHover.hovered ? QvTheme.data.highlight : "transparent"
                            HoverHandler { id: identityHover }
                            TapHandler { onTapped: if (root.profileOpener) root.profileOpener(row.modelData.id) }
                            Avatar {
                                id: avatar
                                x: 4
                                anchors.verticalCenter: parent.verticalCenter
                                size: 42
                                userName: row.modelData.name
                                profileColor: row.modelData.profileColor
                                source: row.modelData.avatar
                            }
                            Column {
                                id: identityColumn
                                anchors { left: avatar.right; leftMargin: 12; right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                                Text {
                                    id: identityName
                                    objectName: "directory-name-" + row.modelData.id
                                    width: parent.width
                                    textFormat: Text.PlainText
                                    text: row.modelData.name
                                    color: QvTheme.palette.text
                                    font.pixelSize: 16
                                    font.bold: true
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "directory-relationship-" + row.modelData.id
                                    width: parent.width
                                    textFormat: Text.PlainText
                                    text: QvTr.tr(row.modelData.label)
                                    color: QvTheme.palette.muted
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        Flow {
                            id: actions
                            objectName: "directory-actions-" + row.modelData.id
                            visible: row.hasActions
                            x: row.wide ? row.width - width : 54
                            y: row.wide ? Math.max(0, (identity.height - height) / 2) : identity.height + 8
                            width: row.wide ? Math.min(160, implicitWidthOfCells) : row.width - 54
                            readonly property int cells: row.modelData.buttons.length + (row.modelData.menu ? 1 : 0)
                            readonly property real implicitWidthOfCells: cells * 48 + Math.max(0, cells - 1) * 4
                            spacing: 4
                            Repeater {
                                model: row.modelData.buttons
                                delegate: Item {
                                    required property var modelData
                                    width: 48
                                    height: 48
                                    QvIconButton {
                                        objectName: "directory-" + parent.modelData.control + "-" + row.modelData.id
                                        anchors.centerIn: parent
                                        icon.source: RoomLook.icon(parent.modelData.icon)
                                        toolTip: QvTr.tr(parent.modelData.label)
                                        onClicked: root.model.act(row.modelData.id, parent.modelData.control)
                                    }
                                }
                            }
                            Item {
                                visible: row.modelData.menu
                                width: 48
                                height: 48
                                QvIconButton {
                                    id: more
                                    objectName: "directory-more-" + row.modelData.id
                                    anchors.centerIn: parent
                                    icon.source: RoomLook.icon("more")
                                    toolTip: row.modelData.menuName !== "" ? QvTr.tr("Plus d’actions pour ") + row.modelData.menuName
                                                                           : QvTr.tr("Plus d’actions pour ") + QvTr.tr("ce membre")
                                    onClicked: memberMenu.popup(more, 0, more.height)
                                }
                                C.Menu {
                                    id: memberMenu
                                    objectName: "directory-menu-" + row.modelData.id
                                    background: Rectangle { implicitWidth: 220; radius: 10; color: QvTheme.palette.raised; border.color: QvTheme.palette.line }
                                    Repeater {
                                        model: row.modelData.menuEntries
                                        delegate: C.MenuItem {
                                            required property var modelData
                                            objectName: "directory-menu-" + modelData.control + "-" + row.modelData.id
                                            text: QvTr.tr(modelData.label)
                                            leftPadding: 14
                                            rightPadding: 14
                                            palette.windowText: QvTheme.palette.text
                                            onTriggered: root.model.act(row.modelData.id, modelData.control)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        actions: [ QvButton { objectName: "directory-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: root.closeRequested() } ]
    }
    RoomsPopup {
        id: banPopup
        objectName: "directory-ban-popup"
        property var member: ({})
        property bool permanent: false
        onClosed: if (root.model) root.model.banDialogClosed()
        content: MemberBanDialog {
            member: banPopup.member
            permanent: banPopup.permanent
            onCloseRequested: banPopup.close()
        }
    }
}
