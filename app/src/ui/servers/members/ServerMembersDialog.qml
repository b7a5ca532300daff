import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers

// "Membres et rôles": the server's members under their highest role, with the label or the menu the
// signed-in member's abilities towards each allow.
QvDialog {
    id: dialog
    property var model: null
    signal dismissed()
    objectName: "_ServerMembersDialog"
    title: dialog.model.accountChanged ? "" : QvTr.tr("Membres et rôles")
    preferredWidth: 488

    QvLabel {
        visible: dialog.model.accountChanged
        width: parent.width
        wrapMode: Text.Wrap
        text: dialog.model.accountChangedText
    }
    Item {
        visible: !dialog.model.accountChanged
        width: 440
        height: 420
        QvLabel {
            anchors.centerIn: parent
            visible: dialog.model.state === "failed"
            text: QvTr.tr("Impossible de charger les membres.")
        }
        C.BusyIndicator { anchors.centerIn: parent; visible: dialog.model.state === "loading"; running: visible }
        ListView {
            id: list
            objectName: "members-list"
            anchors.fill: parent
            visible: dialog.model.state === "loaded"
            clip: true
            model: dialog.model.rows
            delegate: Item {
                id: row
                required property string kind
                required property string title
                required property string subtitle
                required property var chips
                required property string trailing
                required property var memberId
                required property string avatarName
                required property string avatarColor
                required property url avatarSource
                width: list.width
                height: kind === "heading" ? 30 : Math.max(52, info.implicitHeight + 12)
                QvLabel {
                    visible: row.kind === "heading"
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    text: row.title
                    secondary: true
                    font.pixelSize: 11
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    visible: row.kind === "member"
                    onClicked: dialog.model.openProfile(row.memberId)
                }
                RowLayout {
                    visible: row.kind === "member"
                    anchors.fill: parent
                    spacing: 10
                    Rectangle {
                        implicitWidth: 34; implicitHeight: 34; radius: 17
                        color: row.avatarColor
                        clip: true
                        ServerImage {
                            anchors.fill: parent
                            radius: 17
                            initials: row.avatarName.slice(0, 1).toUpperCase()
                            source: row.avatarSource
                        }
                    }
                    ColumnLayout {
                        id: info
                        Layout.fillWidth: true
                        spacing: 2
                        QvLabel { text: row.title; elide: Text.ElideRight; Layout.fillWidth: true }
                        QvLabel { visible: row.subtitle !== ""; text: row.subtitle; secondary: true; font.pixelSize: 12 }
                        ServerRoleChips { visible: row.subtitle === ""; chips: row.chips; Layout.fillWidth: true }
                    }
                    QvLabel {
                        visible: row.trailing !== "" && row.trailing !== "menu"
                        text: row.trailing
                        secondary: true
                    }
                    QvButton {
                        objectName: "member-menu-" + row.memberId
                        visible: row.trailing === "menu"
                        enabled: !dialog.model.busy
                        kind: "text"
                        display: C.AbstractButton.IconOnly
                        icon.source: "qrc:/quorvane/servers/icons/more-horiz.svg"
                        onClicked: {
                            const entries = dialog.model.menuEntries(row.memberId)
                            if (entries.length === 0)
                                return
                            menu.memberId = row.memberId
                            menu.entries = entries
                            menu.parent = this
                            menu.open()
                        }
                    }
                }
            }
        }
        C.Popup {
            id: menu
            property var memberId: 0
            property var entries: []
            objectName: "member-menu"
            y: 36
            x: -width + 40
            padding: 6
            background: Rectangle { radius: 10; color: QvTheme.palette.raised; border.color: QvTheme.palette.line }
            contentItem: Column {
                Repeater {
                    model: menu.entries
                    delegate: QvButton {
                        id: entry
                        required property var modelData
                        objectName: "member-entry-" + modelData.value
                        kind: "text"
                        height: 48
                        width: 220
                        text: modelData.label
                        // Entries start at the left edge, as in the other menus.
                        contentItem: Text {
                            text: entry.text
                            font: entry.font
                            color: entry.foreground
                            opacity: entry.enabled ? 1 : 0.45
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        onClicked: { menu.close(); dialog.model.choose(menu.memberId, modelData.value) }
                    }
                }
            }
        }
    }
    ServerModerationQuestion { parent: dialog; model: dialog.model }
    actions: [
        QvButton { objectName: "members-close"; visible: !dialog.model.accountChanged; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.dismissed() }
    ]
}
