import QtQuick
import Quorvane.Shell
import QtQuick.Controls.Basic as C
import QtQuick.Templates as T
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.L10n
import Quorvane.Calls
import Quorvane.Servers
import Quorvane.Settings
import Quorvane.Notifications
import Quorvane.Rooms
import Quorvane.Conversations
import Quorvane.Study
import Quorvane.Profile
import Quorvane.Communities

// The signed-in home window: the rail (780 logical pixels and wider) or a top bar, drawer and bottom bar,
// the selected section's page, and the call overlays. The state is the root's `home` model.
Rectangle {
    id: shell
    required property QtObject model
    readonly property QtObject home: model.home
    // Not before the home has its width: made at width 0, the narrow window's bars and drawer were made for
    // nothing, and gone again at once.
    readonly property bool narrow: width > 0 && home.isNarrow(width)
    objectName: "home-shell"
    color: ShellColors.background

    // What the home's pieces in documents of their own (home/) reach of it.
    readonly property QtObject callRoom: callSpace
    readonly property real topBarHeight: topBar.height
    readonly property Component profileFooter: sidebarFooter
    // The navigation of the section shown, for the narrow window's drawer.
    readonly property Component navigation: home.privateConversationShown ? privateNavigation
                                            : home.serverWorkspace ? workspaceNavigation : webRoomList
    function closeDrawer() { if (drawerHolder.item) drawerHolder.item.drawer.close() }
    function openSearch() { searchDialog.open() }
    function closeSearch() { searchDialog.close() }
    function openRoomOptions(type, id) {
        listRoomMenu.active = true
        listRoomMenu.item.openFor(type, id)
    }
    function openEvent(id) {
        welcomeEvent.active = true
        welcomeEvent.item.openFor(id)
    }

    // A piece of the home read from its own document (home/) when it is first made, by address: naming its
    // type here would read that document, and every document it names, with the home, whether it is ever
    // shown or not. Inactive, it is read at its activation.
    component HomePart: Loader {
        property Item holder: null
        property string document: ""
        Component.onCompleted: setSource("home/" + document + ".qml", { shell: holder })
    }

    AppRail {
        id: rail
        home: shell.home
        visible: !shell.narrow
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
    }

    // Narrow: the top bar with the back button of a private conversation, the title and three actions. Made
    // only while the window is narrow.
    Loader {
        id: topBar
        active: shell.narrow
        height: active ? 56 : 0
        anchors { left: parent.left; right: parent.right; top: parent.top }
        sourceComponent: Rectangle {
        objectName: "home-top-bar"
        color: ShellColors.panel
        RowLayout {
            anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
            QvIconButton {
                id: drawerButton
                objectName: "home-drawer-button"
                visible: shell.home.conversationVisible
                icon.source: HomeLook.icon("menu")
                onClicked: drawerHolder.item.drawer.open()
            }
            QvIconButton {
                id: backButton
                objectName: "home-back"
                visible: shell.home.privateConversationShown
                icon.source: HomeLook.icon("back")
                toolTip: QvTr.tr("Retour aux messages privés")
                onClicked: shell.home.selectSection(1)
            }
            Text {
                objectName: "home-title"
                Layout.fillWidth: true
                // Without a leading button the title keeps off the window's edge.
                Layout.leftMargin: drawerButton.visible || backButton.visible ? 4 : 12
                text: QvTr.tr(shell.home.title)
                color: ShellColors.text
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.bold: true
                elide: Text.ElideRight
            }
            // The notification centre's bell comes first here.
            NotificationBell { objectName: "home-notification-slot"; bell: shell.home.notifications.bell }
            QvIconButton {
                objectName: "home-search"
                icon.source: HomeLook.icon("search")
                toolTip: QvTr.tr("Recherche globale")
                onClicked: searchDialog.open()
            }
            QvIconButton {
                objectName: "home-refresh"
                icon.source: HomeLook.icon("refresh")
                onClicked: shell.home.refreshAll()
            }
        }
        }
    }

    // The call dock (or the bar of the separate call window) takes its own room rather than lying over the
    // page, whose composer and send button sit in that same corner: the expanded dock a column on the right
    // in a wide window, no wider than what leaves the page its minimum width; the collapsed dock and the bar
    // a band along the bottom. In a narrow window the expanded dock is the window-wide call panel and stays
    // over the page (collapsing it gives the page back).
    QtObject {
        id: callSpace
        readonly property real gap: 8
        readonly property real pageMinimumWidth: 720
        readonly property real dockMinimumWidth: 380
        readonly property real rightMargin: shell.narrow ? 8 : 22
        readonly property real bottomMargin: shell.narrow ? 8 : 22
        readonly property Item dockItem: dock.item
        readonly property bool dockCollapsed: dockItem !== null && dockItem.collapsed
        readonly property Item corner: dockItem !== null ? dock : popoutBar.visible ? popoutBar : null
        readonly property bool column: dockItem !== null && !dockCollapsed && !shell.narrow
        readonly property real dockWidthLimit: column
            ? Math.max(dockMinimumWidth, shell.width - rail.width - pageMinimumWidth - rightMargin - gap)
            : Number.POSITIVE_INFINITY
        readonly property real pageRight: column ? dock.width + rightMargin + gap : 0
        readonly property bool band: corner !== null && !column && (corner !== dock || dockCollapsed || !shell.narrow)
        readonly property real pageBottom: band ? corner.height + bottomMargin + gap : 0
    }
    Item {
        id: body
        anchors {
            left: shell.narrow ? parent.left : rail.right
            right: parent.right
            rightMargin: callSpace.pageRight
            top: topBar.bottom
            bottom: parent.bottom
            bottomMargin: Math.max(bottomBar.visible ? bottomBar.height : 0, callSpace.pageBottom)
        }
        // The last server error (a refresh that failed while the server is gone, say), as written, with a retry.
        // It stands above the page, which moves down under it: laid over the page it hid the page's own header
        // and took its clicks until the next refresh.
        Rectangle {
            id: errorBox
            objectName: "home-error"
            visible: shell.model.homeError !== ""
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: visible ? 16 : 0 }
            height: visible ? Math.max(48, errorRow.implicitHeight + 16) : 0
            radius: 10
            color: "#3a1418"
            border.color: "#c0392b"
            RowLayout {
                id: errorRow
                anchors { fill: parent; leftMargin: 14; rightMargin: 8 }
                spacing: 10
                Text {
                    objectName: "home-error-text"
                    text: shell.model.homeError
                    color: "#ffb4b4"
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    Layout.fillWidth: true
                }
                QvButton {
                    kind: "outlined"
                    objectName: "home-error-retry"
                    text: QvTr.tr("Réessayer")
                    enabled: !shell.model.homeRefreshing
                    onClicked: shell.model.retryHomeRefresh()
                }
            }
        }
        // Every animation of the page holds still while the window is hidden with resource saving on.
        QvAnimationSwitch {
            id: pageAnimations
            objectName: "home-page-animations"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; top: errorBox.bottom }
            stopped: shell.home.animationsStopped
            QvMotionEntrance {
                id: entrance
                anchors.fill: parent
                trigger: shell.home.section
                Loader {
                    id: page
                    objectName: "home-page-" + shell.home.section
                    anchors.fill: parent
                    onLoaded: pageAnimations.sweep()
                    // Chosen on each change of the home rather than bound: building a page changes the home
                    // (the message list's visibility, the server screens), which re-entered a binding here
                    // while it was still loading. A re-entrant choice of the same page does nothing.
                    function choose() {
                        let next
                        switch (shell.home.section) {
                        case 0: next = chatPage; break
                        case 1: next = shell.home.privateConversationShown ? chatPage : directMessages; break
                        case 2: next = community; break
                        case 3: next = gallery; break
                        case 4: next = advertising; break
                        case 5: next = settings; break
                        case 6: next = study; break
                        default: next = welcome
                        }
                        if (sourceComponent !== next)
                            sourceComponent = next
                    }
                    Component.onCompleted: choose()
                    Connections {
                        target: shell.home
                        function onChanged() { page.choose() }
                    }
                }
            }
        }
    }

    // Narrow: the bottom bar with the sections in rail order; gone while an on-screen keyboard takes space.
    // Made only while the window is narrow.
    Loader {
        id: bottomBar
        active: shell.narrow
        visible: active && Qt.inputMethod.keyboardRectangle.height === 0
        height: 64
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        sourceComponent: Rectangle {
        objectName: "home-bottom-bar"
        color: ShellColors.panel
        Row {
            anchors.fill: parent
            Repeater {
                model: shell.home.sections
                delegate: C.AbstractButton {
                    required property var modelData
                    objectName: "bottom-" + modelData.section
                    width: bottomBar.width / shell.home.sections.length
                    height: bottomBar.height
                    onClicked: shell.home.selectSection(modelData.section)
                    readonly property bool selected: shell.home.section === modelData.section
                    background: null
                    contentItem: Column {
                        spacing: 2
                        topPadding: 8
                        C.Button {
                            anchors.horizontalCenter: parent.horizontalCenter
                            enabled: false
                            flat: true
                            padding: 0
                            background: Rectangle { radius: 12; color: selected ? ShellColors.accentSoft : "transparent"; implicitWidth: 52; implicitHeight: 28 }
                            display: C.AbstractButton.IconOnly
                            icon.source: HomeLook.icon(selected ? modelData.icon + "-filled" : modelData.icon)
                            icon.width: 20
                            icon.height: 20
                            icon.color: selected ? ShellColors.text : ShellColors.muted
                        }
                        Text {
                            objectName: "bottom-label-" + modelData.section
                            anchors.horizontalCenter: parent.horizontalCenter
                            // Read again whenever the section or study mode changes.
                            textFormat: Text.PlainText
                            visible: shell.home.section >= 0 && shell.home.studyEnabled !== undefined
                                     && shell.home.bottomLabelShown(modelData.section)
                            text: QvTr.tr(modelData.bottomLabel)
                            color: selected ? ShellColors.text : ShellColors.muted
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
        }
    }

    // The drawer of a narrow window; a wide one has none (it goes, closed, when the window widens).
    HomePart {
        id: drawerHolder
        holder: shell
        document: "HomeDrawer"
        active: shell.narrow
        anchors.fill: parent
    }

    // --- call overlays: the incoming-call banner near the top, the dock in the bottom-right corner.
    // Both made only while shown.
    HomePart {
        id: incomingBanner
        holder: shell
        document: "HomeIncomingCall"
        active: shell.home.incomingCall && CallOverlays.incomingVisible
        width: Math.min(560, shell.width - 24)
        anchors { top: parent.top; topMargin: shell.narrow ? 64 : 14; horizontalCenter: parent.horizontalCenter }
        z: 5
    }
    HomePart {
        id: dock
        objectName: "call-dock-holder"
        holder: shell
        document: "HomeCallDock"
        active: shell.home.activeCall && !shell.home.callWindowOpen
        z: 4
        anchors { right: parent.right; rightMargin: callSpace.rightMargin; bottom: parent.bottom; bottomMargin: callSpace.bottomMargin }
    }
    // A call notice while the dock is not shown (a failed answer).
    Rectangle {
        objectName: "call-notice"
        visible: !dock.active && CallOverlays.notice !== ""
        z: 10
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 80 }
        width: Math.min(shell.width - 32, callNoticeText.implicitWidth + 32)
        height: callNoticeText.implicitHeight + 20
        radius: 8
        color: ShellColors.raised
        border.color: ShellColors.line
        Text {
            textFormat: Text.PlainText
            id: callNoticeText
            anchors.centerIn: parent
            width: parent.width - 32
            wrapMode: Text.Wrap
            text: CallOverlays.notice === "" ? "" : CallOverlays.noticeTranslated ? QvTr.tr(CallOverlays.notice) : CallOverlays.notice
            color: ShellColors.text
            font.pixelSize: 14
        }
    }
    // Made at each request and gone once closed.
    HomePart { id: moderationSheet; holder: shell; document: "HomeModerationSheet"; active: false }
    function closeModeration() { moderationSheet.active = false }
    Connections {
        target: CallOverlays
        function onModerationRequested(userId, rows, username) {
            moderationSheet.active = true
            const sheet = moderationSheet.item.sheet
            sheet.userId = userId
            sheet.rows = rows
            sheet.username = username
            sheet.open()
        }
    }
    Rectangle {
        id: popoutBar
        objectName: "call-popout-bar"
        visible: shell.home.activeCall && shell.home.callWindowOpen
        radius: 14
        color: ShellColors.raised
        border.color: ShellColors.line
        width: popoutRow.implicitWidth + 16
        height: 52
        anchors { right: parent.right; rightMargin: shell.narrow ? 8 : 22; bottom: parent.bottom; bottomMargin: shell.narrow ? 8 : 22 }
        RowLayout {
            id: popoutRow
            anchors.centerIn: parent
            QvButton {
                objectName: "call-popout-focus"
                kind: "text"
                icon.source: HomeLook.icon("open-new")
                text: QvTr.tr("Fenêtre d’appel")
                onClicked: shell.home.focusCallWindow()
            }
            QvIconButton {
                objectName: "call-popout-return"
                icon.source: HomeLook.icon("dock-return")
                toolTip: QvTr.tr("Réintégrer l’appel")
                onClicked: shell.home.setCallPopout(false)
            }
        }
    }
    // A short notice: a refused presence change, a call window that would not open.
    Rectangle {
        objectName: "home-notice"
        visible: shell.home.notice !== ""
        z: 10
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 80 }
        width: Math.min(shell.width - 32, noticeText.implicitWidth + 32)
        height: noticeText.implicitHeight + 20
        radius: 8
        color: ShellColors.raised
        border.color: ShellColors.line
        Text {
            textFormat: Text.PlainText
            id: noticeText
            objectName: "home-notice-text"
            anchors.centerIn: parent
            width: parent.width - 32
            wrapMode: Text.Wrap
            text: shell.home.notice === "Impossible d’ouvrir la mini-fenêtre d’appel." ? QvTr.tr(shell.home.notice) : shell.home.notice
            color: ShellColors.text
            font.pixelSize: 14
        }
    }

    // --- room tools: the global search (Ctrl/Meta+K, the top bar, the room list), the options menu of the
    // room list's tiles, and the event dialog of the welcome page and of reminders
    C.Popup {
        id: searchDialog
        objectName: "global-search-popup"
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        // Closed, the popup leaves the keyboard on the window, not where it was: what had it (a dialog under
        // the search, which Escape closes) has it again.
        property Item keyboardBefore: null
        onAboutToShow: keyboardBefore = shell.Window.activeFocusItem
        onClosed: {
            const item = keyboardBefore
            keyboardBefore = null
            if (item && item.visible && item.enabled)
                item.forceActiveFocus()
        }
        contentItem: HomePart {
            holder: shell
            document: "HomeGlobalSearch"
            active: searchDialog.visible
        }
    }
    // The room list tiles' options menu and the event dialog: made at their first opening, then kept.
    HomePart { id: listRoomMenu; holder: shell; document: "HomeRoomOptions"; active: false }
    HomePart { id: welcomeEvent; holder: shell; document: "HomeEventDialog"; active: false }
    // The invitation preview of this home's invitations (a code handed over by the system, a link clicked in
    // a conversation): a click beside it does not close it, Escape counts as "Plus tard".
    C.Popup {
        id: serverInvitePopup
        objectName: "_ServerInvitePreview"
        readonly property var preview: shell.home.serverInvites ? shell.home.serverInvites.preview : null
        visible: preview !== null
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: C.Popup.NoAutoClose
        background: null
        contentItem: HomePart {
            holder: shell
            document: "HomeInvitePreview"
            active: serverInvitePopup.preview !== null
        }
    }
    Connections {
        target: shell.model
        function onGlobalSearchRequested() { searchDialog.open() }
    }

    // A server channel's menu entries open the servers module's own dialogs: its editor and its server's members.
    Connections {
        target: RoomServerDialogs
        function onChannelEditorRequested(serverId, channel) { ServerScreens.openChannelDialog(serverId, "text", channel) }
        function onMembersRequested(serverId) { ServerScreens.moderation.open("_ServerMembersDialog", { serverId: serverId }) }
    }
    // A server voice channel row's menu opens the same editor and the channel's permission exceptions.
    Connections {
        target: CallOverlays
        function onServerChannelEditRequested(serverId, channel) { ServerScreens.openChannelDialog(serverId, "voice", channel) }
        function onServerChannelPermissionsRequested(serverId, channelId) { ServerScreens.openPermissionsDialog(serverId, 0, channelId, "voice") }
    }
    // Without the server workspace its navigation (which draws the server dialogs) is gone: the shell draws them.
    Loader {
        objectName: "shell-server-dialogs"
        active: !shell.home.serverWorkspace
        sourceComponent: Item {
            Loader {
                id: shellDialogHost
                objectName: "server-dialog-host"
                parent: shell.Window.contentItem
                anchors.fill: parent
                active: ServerScreens.dialogHost === shellDialogHost
                Component.onCompleted: ServerScreens.claimDialogHost(shellDialogHost)
                Component.onDestruction: ServerScreens.releaseDialogHost(shellDialogHost)
                Connections {
                    target: ServerScreens
                    function onDialogHostChanged() {
                        if (ServerScreens.dialogHost === null)
                            ServerScreens.claimDialogHost(shellDialogHost)
                    }
                }
                sourceComponent: ServerDialogHost {
                    memberProfileOpener: (userId, serverId) => MemberProfile.show(shell, ServerScreens.controller, userId, serverId)
                }
            }
        }
    }

    // The notification centre, the notified message and the event of a reminder.
    NotificationScreens { notifications: shell.home.notifications; onEventRequested: id => shell.openEvent(id) }
    // The voice channel dialog, opened from a voice channel row or the room list.
    HomePart {
        objectName: "voice-dialog-holder"
        holder: shell
        document: "HomeVoiceDialog"
        active: CallOverlays.voiceDialog !== null
        anchors.centerIn: parent
        z: 6
    }
    // The sound screens, opened from the room area and the settings page until their own places come; like
    // the voice channel dialog they stand above the call dock, which is open whenever a soundboard is of use.
    HomePart {
        objectName: "soundboard-holder"
        holder: shell
        document: "HomeSoundboard"
        active: SoundScreens.soundboard !== null
        anchors.centerIn: parent
        z: 6
    }
    HomePart {
        holder: shell
        document: "HomeSoundSettings"
        active: SoundScreens.soundSettings !== null
        anchors { fill: body; margins: 24 }
    }

    // --- pages
    Component {
        id: chatPage
        Item {
            objectName: shell.home.section === 1 ? "chat-page-private" : "chat-page"
            Rectangle {
                id: pane
                objectName: "chat-pane"
                visible: !shell.narrow
                width: visible ? shell.home.paneWidth : 0
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                color: ShellColors.sidebar
                Loader {
                    anchors.fill: parent
                    sourceComponent: shell.home.section === 1 ? privateNavigation
                                     : shell.home.serverWorkspace ? workspaceNavigation : webRoomList
                }
            }
            Item {
                id: roomArea
                anchors { left: pane.right; right: parent.right; top: parent.top; bottom: parent.bottom }
                Text {
                    objectName: "chat-select-room"
                    visible: shell.home.section === 0 && shell.home.roomArea === "select"
                    anchors.centerIn: parent
                    text: QvTr.tr("Sélectionnez un salon pour discuter.")
                    color: ShellColors.muted
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                }
                // The open forum channel's body, made anew for each channel (keyed by the room).
                Loader {
                    objectName: "forum-holder"
                    readonly property string key: shell.home.section === 0 && shell.home.roomArea === "forum" ? shell.home.forumKey : ""
                    function showForum() {
                        source = ""
                        if (key !== "")
                            setSource("qrc:/qt/qml/Quorvane/Communities/forum/ServerForum.qml", { controller: ServerScreens.controller, avatar: forumAvatar })
                    }
                    anchors.fill: parent
                    onKeyChanged: showForum()
                    Component.onCompleted: showForum()
                    Component { id: forumAvatar; Avatar {} }
                }
                StreamerSensitive {
                    anchors.fill: parent
                    visible: shell.home.section === 1 || shell.home.roomArea === "conversation"
                    kind: QvStreamerMode.Private
                    active: shell.home.section === 1
                    message: QvTr.tr("Conversation privée masquée — mode streamer")
                    ConversationView {
                        id: conversationView
                        objectName: "_Conversation"
                        anchors.fill: parent
                        // Invitation links clicked in its messages open this home's invitation preview (or
                        // the study flow), never the browser.
                        Connections {
                            target: conversationView.conversationState
                            function onInvitationTapped(address) { shell.home.serverInvites.openLink(address) }
                        }
                        composer: Component {
                            Composer {
                                id: composerRow
                                ImagePasteMenu { field: composerRow.field; onPasteRequested: composerRow.pasteImage() }
                            }
                        }
                        avatar: Component { Avatar {} }
                    }
                }
            }
        }
    }
    Component { id: directMessages; HomePart { holder: shell; document: "HomeDirectMessages" } }
    Component {
        id: webRoomList
        WebRoomList {
            closeAfterSelect: shell.narrow
            onCloseRequested: shell.closeDrawer()
            onSearchRequested: searchDialog.open()
            onRoomOptionsRequested: (type, id) => shell.openRoomOptions(type, id)
            profileFooter: sidebarFooter
        }
    }
    // The signed-in member at the foot of the navigation panes; a tap opens their own profile.
    Component {
        id: sidebarFooter
        SidebarProfileFooter { home: shell.home; controller: ServerScreens.controller }
    }
    Component { id: workspaceNavigation; HomePart { holder: shell; document: "HomeWorkspaceNavigation" } }
    Component { id: privateNavigation; HomePart { holder: shell; document: "HomePrivateNavigation" } }
    // Section 2: the community page (ui/communities).
    Component { id: community; HomePart { holder: shell; document: "HomeCommunity" } }
    // Section 3: the gallery (conversations/gallery).
    Component { id: gallery; HomePart { holder: shell; document: "HomeGallery" } }
    // Section 4: the advertisements (communities; reached by address, as the settings reach its dialogs).
    Component { id: advertising; Loader { source: "qrc:/qt/qml/Quorvane/Communities/AdvertisingPage.qml" } }
    // Section 5: the settings page (ui/settings).
    Component { id: settings; HomePart { holder: shell; document: "HomeSettings" } }
    // Section 6: study mode.
    Component { id: study; HomePart { holder: shell; document: "HomeStudy" } }
    Component { id: welcome; HomePart { holder: shell; document: "HomeWelcome" } }
}
