import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import QtQuick.Controls.impl as Impl
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Conversations

// The global search: one request, then the held answer narrowed by kind and age.
QvDialog {
    id: dialog
    readonly property var colors: QvTheme.palette
    signal closeRequested()
    // The height the dialog may take (the window's less a margin), set by its opener: the result list gives up
    // height so that the dialog and its actions stay inside it, and scrolls the rest.
    property real maxHeight: Infinity
    // The frame's margins, title, spacing and action row, then the search column's other rows and spacing.
    readonly property real listRoom: maxHeight - 150
                                     - (query.height + kinds.height + age.height + (error.visible ? error.height : 0) + 40)

    objectName: "_GlobalSearchDialog"
    preferredWidth: 658
    title: QvTr.tr("Recherche globale")

    GlobalSearchState { id: search; objectName: "global-search-state"; onCloseRequested: dialog.closeRequested() }

    StreamerBox {
        kind: QvStreamerMode.Private
        boxWidth: 610
        boxHeight: searchColumn.implicitHeight
        Column {
            id: searchColumn
            width: 610
            spacing: 10
            QvTextField {
                id: query
                objectName: "global-search-query"
                width: parent.width
                focus: true
                placeholderText: QvTr.tr("Messages, membres, serveurs, galerie…")
                rightPadding: 44
                onAccepted: search.search(text)
                Component.onCompleted: forceActiveFocus()
                C.ToolButton {
                    objectName: "global-search-icon"
                    background: null
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 4 }
                    display: C.AbstractButton.IconOnly
                    icon.source: "qrc:/quorvane/conversations/room/icons/search.svg"
                    icon.width: 18
                    icon.height: 18
                    icon.color: dialog.colors.muted
                    onClicked: search.search(query.text)
                }
            }
            Flow {
                id: kinds
                width: parent.width
                spacing: 6
                Repeater {
                    model: [["all", QvTr.key("Tout")], ["messages", QvTr.key("Messages")], ["members", QvTr.key("Membres")],
                            ["files", QvTr.key("Fichiers")], ["images", QvTr.key("Images")], ["posts", QvTr.key("Serveurs")]]
                    delegate: C.Button {
                        required property var modelData
                        objectName: "global-search-kind-" + modelData[0]
                        readonly property bool selected: search.kind === modelData[0]
                        text: QvTr.tr(modelData[1])
                        onClicked: search.kind = modelData[0]
                        background: Rectangle {
                            radius: 14
                            color: parent.selected ? dialog.colors.accentSoft : "transparent"
                            border.color: parent.selected ? dialog.colors.accent : dialog.colors.line
                        }
                        contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: dialog.colors.text; font.pixelSize: 12; leftPadding: 6; rightPadding: 6 }
                    }
                }
            }
            QvComboBox {
                id: age
                objectName: "global-search-age"
                width: 220
                model: [QvTr.tr("Toutes les dates"), QvTr.tr("7 derniers jours"), QvTr.tr("30 derniers jours")]
                currentIndex: search.ageDays === 7 ? 1 : search.ageDays === 30 ? 2 : 0
                onActivated: index => search.ageDays = [0, 7, 30][index]
            }
            Text {
                textFormat: Text.PlainText
                id: error
                objectName: "global-search-error"
                visible: search.error !== ""
                width: parent.width
                topPadding: 12
                text: QvTr.tr(search.error)
                color: "#FF9696"
                wrapMode: Text.Wrap
            }
            C.BusyIndicator { objectName: "global-search-loading"; visible: search.loading; running: visible; anchors.horizontalCenter: parent.horizontalCenter }
            Item {
                objectName: "global-search-list-box"
                visible: !search.loading && search.held
                width: parent.width
                height: Math.max(80, Math.min(440, dialog.listRoom))
                Text {
                    objectName: "global-search-empty"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    visible: search.noResults
                    text: QvTr.tr("Aucun résultat.")
                    color: dialog.colors.muted
                }
                ListView {
                    objectName: "global-search-results"
                    anchors.fill: parent
                    clip: true
                    model: search.sections
                    C.ScrollBar.vertical: C.ScrollBar {}
                    delegate: Column {
                        id: section
                        required property var modelData
                        width: ListView.view.width
                        spacing: 4
                        Text { textFormat: Text.PlainText; topPadding: 10; text: section.modelData.label; color: dialog.colors.muted; font.pixelSize: 11; font.weight: 800; font.letterSpacing: 0.8 }
                        Repeater {
                            model: section.modelData.rows
                            delegate: Rectangle {
                                id: entry
                                required property var modelData
                                required property int index
                                objectName: "global-search-" + section.modelData.key + "-" + index
                                width: section.width
                                height: 54
                                radius: 8
                                color: area.containsMouse && area.enabled ? dialog.colors.raised : "transparent"
                                MouseArea {
                                    id: area
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    enabled: section.modelData.key === "messages" || section.modelData.key === "members"
                                    onClicked: section.modelData.key === "messages" ? search.openMessage(entry.index) : search.openMember(entry.index)
                                }
                                RowLayout {
                                    anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                                    spacing: 10
                                    Rectangle {
                                        visible: section.modelData.key === "members"
                                        width: 34; height: 34; radius: 17
                                        color: entry.modelData.color || "#94a5ff"
                                        clip: true
                                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: entry.modelData.title.substring(0, 1).toUpperCase(); color: "white"; font.bold: true }
                                        Image { anchors.fill: parent; source: entry.modelData.avatar || ""; visible: status === Image.Ready; fillMode: Image.PreserveAspectCrop }
                                        TapHandler { onTapped: search.openMemberProfile(entry.index, dialog) }
                                    }
                                    Impl.IconImage {
                                        objectName: "global-search-row-icon"
                                        visible: section.modelData.key !== "members"
                                        source: "qrc:/quorvane/conversations/room/icons/"
                                                + (section.modelData.key === "messages" ? (entry.modelData.attachment ? "attachment" : "chat")
                                                   : section.modelData.key === "posts" ? "rack" : "photo") + ".svg"
                                        sourceSize: Qt.size(18, 18)
                                        color: dialog.colors.muted
                                    }
                                    Column {
                                        Layout.fillWidth: true
                                        Text { textFormat: Text.PlainText; width: parent.width; text: entry.modelData.title; color: dialog.colors.text; font.pixelSize: 13; elide: Text.ElideRight; wrapMode: Text.Wrap; maximumLineCount: 2 }
                                        Text { textFormat: Text.PlainText; width: parent.width; text: entry.modelData.line; color: dialog.colors.muted; font.pixelSize: 12; elide: Text.ElideRight }
                                    }
                                    RoomIcon { visible: section.modelData.key === "members"; iconName: "chevron-right"; size: 18; color: dialog.colors.muted }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    actions: [
        QvButton { objectName: "global-search-close"; kind: "text"; text: QvTr.tr("Fermer"); onClicked: dialog.closeRequested() },
        QvButton { objectName: "global-search-submit"; icon.source: "qrc:/quorvane/conversations/room/icons/search.svg"; text: QvTr.tr("Rechercher"); enabled: !search.loading; onClicked: search.search(query.text) }
    ]
}
