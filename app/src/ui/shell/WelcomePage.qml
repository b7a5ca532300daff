import QtQuick
import Quorvane.L10n
import QtQuick.Controls.Basic as C
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Calls
import Quorvane.Shell

// Home section 7: the greeting, shortcuts to the sections, recent private conversations, the member's
// servers, the group calls going on and the next events. Everything is read from `WelcomeState`; every
// action goes back to the home. Its texts are shown as written.
Rectangle {
    id: page
    required property QtObject home
    // False where the home's narrow top bar already holds the bell and the refresh: the header line then keeps
    // only its title, so that each shows once.
    property bool headerActions: true
    signal notificationsRequested()
    signal eventRequested(var eventId)

    objectName: "windows-welcome-page"
    color: ShellColors.background

    WelcomeState { id: welcome }

    component Panel: Rectangle {
        id: panel
        property string title: ""
        // The panel's icon, drawn in the muted colour.
        property url icon
        property string actionText: ""
        signal actionClicked()
        default property alias content: body.data
        radius: 18
        color: ShellColors.panel
        border.color: ShellColors.line
        clip: true
        implicitHeight: column.implicitHeight + 36
        ColumnLayout {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 18 }
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                spacing: 9
                IconImage { objectName: "welcome-panel-icon"; source: panel.icon; sourceSize: Qt.size(20, 20); color: ShellColors.muted }
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: panel.title; color: ShellColors.text; font.weight: 700; font.pixelSize: 16; elide: Text.ElideRight }
                QvButton { kind: "text"; text: panel.actionText; onClicked: panel.actionClicked() }
            }
            ColumnLayout { id: body; Layout.fillWidth: true; spacing: 6 }
        }
    }
    component Row40: Rectangle {
        id: row
        property string title: ""
        property string line: ""
        property string badge: ""
        signal tapped()
        Layout.fillWidth: true
        implicitHeight: 56
        radius: 12
        color: area.containsMouse ? ShellColors.raised : "transparent"
        default property alias leading: lead.data
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: row.tapped() }
        RowLayout {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
            spacing: 12
            Item { id: lead; width: 40; height: 40 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.title; color: ShellColors.text; font.pixelSize: 14; font.weight: 600; elide: Text.ElideRight; maximumLineCount: 1 }
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.line; color: ShellColors.muted; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
            }
            Rectangle {
                visible: row.badge !== ""
                implicitWidth: Math.max(24, badgeText.implicitWidth + 12); implicitHeight: 22; radius: 11
                color: ShellColors.accent
                Text { textFormat: Text.PlainText; id: badgeText; anchors.centerIn: parent; text: row.badge; color: "#111521"; font.pixelSize: 11; font.bold: true }
            }
            IconImage { visible: row.badge === ""; source: "qrc:/quorvane/shell/icons/chevron-right.svg"; sourceSize: Qt.size(20, 20); color: ShellColors.muted }
        }
    }

    C.ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        Item {
            width: scroll.availableWidth
            implicitHeight: content.implicitHeight + 68
            ColumnLayout {
                id: content
                x: Math.max(24, (parent.width - width) / 2)
                y: 28
                width: Math.min(1100, parent.width - 48)
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: QvTr.tr("Accueil"); color: ShellColors.accent; font.pixelSize: 13; font.weight: 700; font.letterSpacing: 0.6 }
                    QvIconButton { objectName: "welcome-notifications"; visible: page.headerActions; icon.source: "qrc:/quorvane/notifications/icons/bell.svg"; toolTip: QvTr.tr("Centre de notifications"); onClicked: page.notificationsRequested() }
                    QvIconButton { objectName: "welcome-refresh"; visible: page.headerActions; icon.source: HomeLook.icon("refresh"); toolTip: QvTr.tr("Actualiser l’accueil"); enabled: !welcome.refreshing; onClicked: welcome.refreshAll() }
                }
                StreamerSensitive {
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    implicitHeight: greeting.implicitHeight
                    kind: QvStreamerMode.Personal
                    message: QvTr.tr("Bienvenue sur Quorvane")
                    Text { textFormat: Text.PlainText; id: greeting; objectName: "welcome-greeting"; width: parent.width; text: welcome.greeting; color: ShellColors.text; font.pixelSize: 30; font.weight: 800; elide: Text.ElideRight }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.topMargin: 10
                    Layout.fillWidth: true
                    text: QvTr.tr("Vos discussions, vos serveurs et vos espaces, réunis au même endroit.")
                    color: ShellColors.muted
                    wrapMode: Text.Wrap
                }
                Flow {
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                    spacing: 10
                    QvButton { objectName: "welcome-open-messages"; kind: "filled"; icon.source: HomeLook.icon("chat"); text: QvTr.tr("Messages privés"); onClicked: page.home.selectSection(1) }
                    QvButton { objectName: "welcome-open-servers"; kind: "outlined"; icon.source: HomeLook.icon("rack"); text: QvTr.tr("Mes serveurs"); onClicked: page.openServers() }
                    QvButton { objectName: "welcome-open-community"; kind: "outlined"; icon.source: "qrc:/quorvane/rooms/icons/groups.svg"; text: QvTr.tr("Communauté"); onClicked: page.home.selectSection(2) }
                    QvButton { kind: "outlined"; icon.source: HomeLook.icon("photo"); text: QvTr.tr("Galerie"); onClicked: page.home.selectSection(3) }
                    QvButton { visible: page.home.studyEnabled; kind: "outlined"; icon.source: HomeLook.icon("school"); text: QvTr.tr("Étude"); onClicked: page.home.selectSection(6) }
                }
                StreamerSensitive {
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                    implicitHeight: unread.implicitHeight
                    kind: QvStreamerMode.Private
                    message: QvTr.tr("Notifications privées masquées — mode streamer")
                    Text { textFormat: Text.PlainText; id: unread; objectName: "welcome-unread"; width: parent.width; text: welcome.unreadLine; color: ShellColors.muted; wrapMode: Text.Wrap }
                }
                GridLayout {
                    objectName: "welcome-main-panels"
                    Layout.topMargin: 18
                    Layout.fillWidth: true
                    columns: welcome.sideBySide(width) ? 2 : 1
                    columnSpacing: 18
                    rowSpacing: 18
                    Panel {
                        objectName: "welcome-recent"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        title: QvTr.tr("Discussions récentes")
                        icon: HomeLook.icon("chat")
                        actionText: QvTr.tr("Tout voir")
                        onActionClicked: page.home.selectSection(1)
                        StreamerSensitive {
                            Layout.fillWidth: true
                            implicitHeight: recent.implicitHeight
                            kind: QvStreamerMode.Private
                            message: QvTr.tr("Conversations privées masquées — mode streamer")
                            ColumnLayout {
                                id: recent
                                width: parent.width
                                spacing: 4
                                Text { textFormat: Text.PlainText; visible: welcome.rooms.length === 0; Layout.fillWidth: true; text: QvTr.tr("Vos conversations et vos groupes apparaîtront ici."); color: ShellColors.muted; wrapMode: Text.Wrap }
                                QvButton { visible: welcome.rooms.length === 0; kind: "text"; icon.source: HomeLook.icon("chat"); text: QvTr.tr("Ouvrir les messages privés"); onClicked: page.home.selectSection(1) }
                                QvLayoutRepeater {
                                    model: welcome.rooms
                                    delegate: Row40 {
                                        required property var modelData
                                        objectName: modelData.key
                                        title: modelData.name
                                        line: modelData.line
                                        badge: modelData.badge
                                        onTapped: page.openRoom(modelData.type, modelData.id)
                                        Avatar { size: 40; userName: modelData.name; profileColor: modelData.color; source: modelData.avatar }
                                    }
                                }
                            }
                        }
                    }
                    Panel {
                        objectName: "welcome-servers"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        title: QvTr.tr("Vos serveurs")
                        icon: HomeLook.icon("rack")
                        actionText: QvTr.tr("Ouvrir")
                        onActionClicked: page.openServers()
                        Text { textFormat: Text.PlainText; visible: !welcome.serversShown; Layout.fillWidth: true; text: QvTr.tr("Retrouvez vos salons et les communautés que vous avez rejointes."); color: ShellColors.muted; wrapMode: Text.Wrap }
                        QvButton { visible: !welcome.serversShown; kind: "text"; icon.source: HomeLook.icon("chat"); text: QvTr.tr("Accéder aux discussions"); onClicked: page.openServers() }
                        Repeater {
                            model: welcome.servers
                            delegate: Row40 {
                                required property var modelData
                                objectName: modelData.key
                                title: modelData.name
                                line: modelData.line
                                onTapped: if (welcome.openServer(modelData.id)) page.home.selectSection(0)
                                Rectangle {
                                    width: 40; height: 40; radius: 12; clip: true
                                    color: ShellColors.raised
                                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: icon.status !== Image.Ready; text: modelData.initials; color: ShellColors.text; font.bold: true }
                                    Image { id: icon; anchors.fill: parent; source: modelData.icon; fillMode: Image.PreserveAspectCrop; visible: status === Image.Ready }
                                }
                            }
                        }
                    }
                }
                GridLayout {
                    objectName: "welcome-activity-panels"
                    Layout.topMargin: 18
                    Layout.fillWidth: true
                    columns: welcome.sideBySide(width) ? 2 : 1
                    columnSpacing: 18
                    rowSpacing: 18
                    Panel {
                        objectName: "welcome-calls"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        title: QvTr.tr("Appels de groupe")
                        icon: "qrc:/quorvane/rooms/icons/groups.svg"
                        actionText: QvTr.tr("Tout voir")
                        onActionClicked: page.home.selectSection(1)
                        StreamerSensitive {
                            Layout.fillWidth: true
                            implicitHeight: callColumn.implicitHeight
                            kind: QvStreamerMode.Private
                            message: QvTr.tr("Appels privés masqués — mode streamer")
                            ColumnLayout {
                                id: callColumn
                                width: parent.width
                                spacing: 8
                                Text {
                                    objectName: "welcome-calls-text"
                                    visible: !welcome.callsShown || welcome.calls.length === 0
                                    text: welcome.callsShown ? QvTr.tr("Aucun appel de groupe en cours.") : QvTr.tr("Présence des appels à actualiser.")
                                    color: ShellColors.muted
                                    textFormat: Text.PlainText
                                }
                                QvLayoutRepeater {
                                    model: welcome.calls
                                    delegate: WelcomeGroupCallCard {
                                        required property var modelData
                                        objectName: "welcome-group-call-" + modelData.conversation_id
                                        Layout.fillWidth: true
                                        call: modelData
                                        onOpenRequested: page.openRoom("private", modelData.conversation_id)
                                    }
                                }
                            }
                        }
                    }
                    Panel {
                        objectName: "welcome-events"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        title: QvTr.tr("Prochains événements")
                        icon: "qrc:/quorvane/notifications/icons/event.svg"
                        actionText: QvTr.tr("Tout voir")
                        onActionClicked: page.home.selectSection(2)
                        StreamerSensitive {
                            Layout.fillWidth: true
                            implicitHeight: eventColumn.implicitHeight
                            kind: QvStreamerMode.Private
                            message: QvTr.tr("Événements de vos serveurs masqués — mode streamer")
                            ColumnLayout {
                                id: eventColumn
                                width: parent.width
                                spacing: 4
                                Text { textFormat: Text.PlainText; visible: welcome.events.length === 0; text: QvTr.tr("Aucun événement à venir dans vos serveurs."); color: ShellColors.muted }
                                QvLayoutRepeater {
                                    model: welcome.events
                                    delegate: Rectangle {
                                        id: eventTile
                                        required property var modelData
                                        objectName: modelData.key
                                        Layout.fillWidth: true
                                        implicitHeight: Math.max(54, eventText.implicitHeight + 16)
                                        radius: 12
                                        color: eventArea.containsMouse ? ShellColors.raised : "transparent"
                                        MouseArea { id: eventArea; anchors.fill: parent; hoverEnabled: true; onClicked: page.eventRequested(eventTile.modelData.id) }
                                        RowLayout {
                                            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                                            spacing: 12
                                            Rectangle {
                                                width: 38; height: 38; radius: 10; clip: true
                                                color: ShellColors.raised
                                                IconImage { anchors.centerIn: parent; visible: eventIcon.status !== Image.Ready; source: "qrc:/quorvane/notifications/icons/event.svg"; sourceSize: Qt.size(20, 20); color: ShellColors.muted }
                                                Image { id: eventIcon; anchors.fill: parent; source: eventTile.modelData.icon; fillMode: Image.PreserveAspectCrop; visible: status === Image.Ready }
                                            }
                                            Column {
                                                id: eventText
                                                Layout.fillWidth: true
                                                Text { textFormat: Text.PlainText; width: parent.width; text: eventTile.modelData.title; color: ShellColors.text; font.weight: 600; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
                                                Text { textFormat: Text.PlainText; width: parent.width; text: eventTile.modelData.line; color: ShellColors.muted; font.pixelSize: 12; maximumLineCount: 3; elide: Text.ElideRight }
                                            }
                                            IconImage { source: "qrc:/quorvane/shell/icons/chevron-right.svg"; sourceSize: Qt.size(20, 20); color: ShellColors.muted }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    function openRoom(type, id) {
        if (welcome.openRoom(type, id))
            page.home.openConversation()
    }
    function openServers() {
        welcome.openServers()
        page.home.selectSection(0)
    }
}
