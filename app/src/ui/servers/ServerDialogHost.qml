import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Servers
import Quorvane.L10n

// Opens the dialogs the server screens ask for, over the whole window: the create-server dialog, the
// report and leave questions, and the dialogs of the other server screens (each under its own name), and
// shows the screens' transient notices for 4 seconds.
Item {
    id: host
    anchors.fill: parent
    property string dialogName: ""
    property var dialogArguments: ({})
    property string noticeText: ""
    // Opens a member's profile (user id, server id) and answers its route; the home window gives it, the
    // profile being another area's screen. Without it the request shows the placeholder under its name.
    property var memberProfileOpener: null
    // True while a dialog or a notice of these screens is on screen. A navigation shown in the narrow
    // window's drawer closes the drawer then: the drawer is a popup, drawn over this host and dimming it.
    readonly property bool showing: dialogOpen || notice.visible
    readonly property bool dialogOpen: dialogScrim.visible || settingsScrim.visible || profileScrim.visible
                                       || moderationScrim.visible || inviteScrim.visible
    // An item inside the window's navigator (the navigation that holds this host). The navigator hides its
    // tooltip when one of its own dialogs opens; these dialogs are drawn beside it, over the whole window,
    // so they hide it themselves: the tooltip of the button that opened one ("Rejoindre avec un lien" on the
    // rail) stayed over the dialog, its button still counting as hovered under the scrim.
    property Item toolTipContext: null
    onDialogOpenChanged: {
        if (!dialogOpen)
            return
        const navigator = Qv.navigatorOf(host.toolTipContext)
        if (navigator)
            navigator.hideToolTip()
    }

    // --- Community dialogs: the feature editor in its server-tag mode and the server's events open on the
    // window's navigator (module Quorvane.Communities, reached by address: this module does not link it);
    // these dialogs step aside until it closes. False when the dialog is not part of the program (the
    // placeholder shows).
    function openCommunityDialog(file, properties) {
        const dialog = Qt.createComponent("qrc:/qt/qml/Quorvane/Communities/" + file)
        const findNavigated = function (item) {
            if (!item)
                return null
            if (Qv.navigatorOf(item))
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNavigated(item.children[i])
                if (found)
                    return found
            }
            return null
        }
        const context = findNavigated(host.Window.contentItem || host.parent)
        if (dialog.status !== Component.Ready || !context)
            return false
        const route = Qv.showDialog(context, dialog, { properties: properties })
        if (!route)
            return false
        host.stepAsideUntil(route)
        return true
    }
    // --- end of community dialogs

    // Hides these dialogs while one drawn on the navigator (`route`) is up. Hidden, the settings lost the
    // keyboard, and nothing gave it back once the route closed: Escape no longer closed them.
    function stepAsideUntil(route) {
        host.visible = false
        route.then(() => {
            host.visible = true
            Qt.callLater(host.giveKeyboardBack)
        })
    }
    // The settings have the keyboard again when no dialog of these screens lies over them.
    function giveKeyboardBack() {
        if (host.visible && !host.aboveSettings && settingsLoader.item)
            settingsLoader.item.takeKeyboard()
    }

    // The settings give the keyboard to a dialog opened over them and take it back once none is left, so that
    // Escape keeps closing the dialog on top.
    readonly property bool aboveSettings: dialogScrim.visible || profileScrim.visible || moderationScrim.visible
                                          || inviteScrim.visible
    onAboveSettingsChanged: if (!aboveSettings) Qt.callLater(host.giveKeyboardBack)

    // Each dialog of these screens is read from its own document (host/) at its first opening, by address:
    // naming its type here read every dialog's document, and all that they name, wherever the host was made
    // (the home makes it at sign-in). Inactive, it keeps its address and is read when it becomes active.
    component HostedDialog: Loader {
        property Item holder: null
        property string document: ""
        Component.onCompleted: setSource("host/" + document + ".qml", { host: holder })
    }

    function closeDialog() {
        dialogName = ""
        dialogArguments = ({})
    }

    Connections {
        target: ServerScreens
        function onDialogRequested(name, args) {
            if (name === "_showMemberProfile" && host.memberProfileOpener) {
                // The profile opens on the window's navigator, below these dialogs: they step aside until it closes.
                const route = host.memberProfileOpener(Number(args.userId) || 0, Number(args.serverId) || 0)
                if (route)
                    host.stepAsideUntil(route)
                return
            }
            if (name === "_ServerTagEditor"
                    && host.openCommunityDialog("FeatureEditorDialog.qml", { feature: "tag", server: args.server || ({}) }))
                return
            if (name === "_CommunityEventsPanel"
                    && host.openCommunityDialog("events/ServerEventsDialog.qml",
                                                { session: ServerScreens.controller, serverId: Number(args.serverId) || 0 }))
                return
            host.dialogArguments = args
            host.dialogName = name
        }
        function onNotice(text) {
            host.noticeText = text
            noticeTimer.restart()
        }
    }

    // --- Server settings: the settings workspace and the per-server profile editor, each over a scrim of its
    // own and below the other server dialogs, which the workspace's cards open over it.
    Rectangle {
        id: settingsScrim
        objectName: "server-settings-scrim"
        anchors.fill: parent
        visible: ServerScreens.settingsWorkspace !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent }
        HostedDialog {
            id: settingsLoader
            holder: host
            document: "HostedSettings"
            anchors.centerIn: parent
            active: ServerScreens.settingsWorkspace !== null
        }
    }
    Rectangle {
        id: profileScrim
        objectName: "server-profile-scrim"
        anchors.fill: parent
        visible: ServerScreens.profileEditor !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent; onClicked: if (!ServerScreens.profileEditor.busy) ServerScreens.closeProfileEditor() }
        HostedDialog {
            id: profileLoader
            holder: host
            document: "HostedProfileEditor"
            anchors.centerIn: parent
            active: ServerScreens.profileEditor !== null
        }
    }
    // Framing the per-server photo, over the profile editor; only its own buttons close it.
    Rectangle {
        objectName: "profile-crop-scrim"
        anchors.fill: parent
        visible: ServerScreens.profileEditor !== null && ServerScreens.profileEditor.crop !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        // Once framed or cancelled, the editor under it has the keyboard again, so that Escape keeps closing it.
        onVisibleChanged: if (!visible) Qt.callLater(() => { if (profileLoader && profileLoader.item) profileLoader.item.takeKeyboard() })
        MouseArea { anchors.fill: parent }
        HostedDialog {
            holder: host
            document: "HostedProfileCrop"
            anchors.centerIn: parent
            active: parent.visible
        }
    }
    // --- end of server settings

    // Under the dialogs below and over the settings, which open some of them (a channel, a category).
    Rectangle {
        id: dialogScrim
        objectName: "server-dialog-scrim"
        anchors.fill: parent
        visible: ServerScreens.createDialog !== null || ServerScreens.channelDialog !== null
                 || ServerScreens.categoryDialog !== null || ServerScreens.permissionsDialog !== null || ServerScreens.roleWorkspace !== null
                 || ServerScreens.rolePreview !== null || host.dialogName !== ""
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            // Dismissing a question counts as "Annuler"; a request already sent still completes.
            onClicked: {
                if (host.dialogName === "_LeaveServerConfirmation")
                    ServerScreens.options.confirmLeave(host.dialogArguments.serverId, false)
                host.closeDialog()
                ServerScreens.closeCreateDialog()
                ServerScreens.closeChannelDialog()
                ServerScreens.closeCategoryDialog()
                ServerScreens.closePermissionsDialog()
                if (ServerScreens.rolePreview)
                    ServerScreens.closeRolePreview()
                else if (ServerScreens.roleWorkspace && !ServerScreens.roleWorkspace.busy)
                    ServerScreens.closeRoleWorkspace()
            }
        }
    }

    HostedDialog {
        holder: host
        document: "HostedCreateServer"
        anchors.centerIn: parent
        active: ServerScreens.createDialog !== null
    }

    HostedDialog {
        holder: host
        document: "HostedChannel"
        anchors.centerIn: parent
        active: ServerScreens.channelDialog !== null
    }

    HostedDialog {
        holder: host
        document: "HostedCategory"
        anchors.centerIn: parent
        active: ServerScreens.categoryDialog !== null
    }

    HostedDialog {
        holder: host
        document: "HostedRoles"
        anchors.centerIn: parent
        active: ServerScreens.roleWorkspace !== null
    }

    // Over the role workspace that opened it.
    HostedDialog {
        holder: host
        document: "HostedRolePreview"
        anchors.centerIn: parent
        z: 3
        active: ServerScreens.rolePreview !== null
    }

    // Over the channel dialog that may have opened it.
    HostedDialog {
        holder: host
        document: "HostedPermissions"
        anchors.centerIn: parent
        z: 2
        active: ServerScreens.permissionsDialog !== null
    }

    // Members and moderation: the members, administration, infraction record and member roles dialogs,
    // each over the one that may have opened it. A click beside them answers an open question with no,
    // else closes the topmost.
    Rectangle {
        id: moderationScrim
        objectName: "moderation-scrim"
        anchors.fill: parent
        z: 3
        readonly property var dialogs: ServerScreens.moderation
        visible: dialogs.members !== null || dialogs.administration !== null || dialogs.infractions !== null
                 || dialogs.memberRoles !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        function dismissTopmost() {
            const d = ServerScreens.moderation
            const top = d.memberRoles ? ["_ServerMemberRolesDialog", d.memberRoles]
                      : d.infractions ? ["_ServerInfractionsDialog", d.infractions]
                      : d.members ? ["_ServerMembersDialog", d.members]
                      : ["_ServerAdministrationDialog", d.administration]
            if (top[1] && top[1].question && top[1].question.title !== undefined)
                top[1].answer(false, [])
            else if (!(top[1] && top[1].busy))
                d.close(top[0])
        }
        MouseArea {
            anchors.fill: parent
            onClicked: moderationScrim.dismissTopmost()
        }
    }
    // With two of them open, a second dim under the topmost one, over the one that opened it.
    Rectangle {
        objectName: "moderation-upper-scrim"
        anchors.fill: parent
        readonly property var dialogs: ServerScreens.moderation
        readonly property var opened: [dialogs.administration, dialogs.members, dialogs.infractions, dialogs.memberRoles]
                                      .map(d => d !== null)
        readonly property int topmost: opened.lastIndexOf(true)
        z: 3.5 + topmost
        visible: opened.filter(o => o).length >= 2
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onClicked: moderationScrim.dismissTopmost()
        }
    }
    HostedDialog {
        holder: host
        document: "HostedAdministration"
        anchors.centerIn: parent
        z: 4
        active: ServerScreens.moderation.administration !== null
    }
    HostedDialog {
        holder: host
        document: "HostedMembers"
        anchors.centerIn: parent
        z: 5
        active: ServerScreens.moderation.members !== null
    }
    HostedDialog {
        holder: host
        document: "HostedInfractions"
        anchors.centerIn: parent
        z: 6
        active: ServerScreens.moderation.infractions !== null
    }
    HostedDialog {
        holder: host
        document: "HostedMemberRoles"
        anchors.centerIn: parent
        z: 7
        active: ServerScreens.moderation.memberRoles !== null
    }

    HostedDialog {
        holder: host
        document: "HostedQuestion"
        anchors.centerIn: parent
        active: host.dialogName !== ""
    }

    // --- Joining by invitation: the join dialog, and the invitation's preview over it. A click beside the
    // join dialog closes it unless a preview is on its way; the preview closes only by its buttons.
    Rectangle {
        id: inviteScrim
        objectName: "invite-scrim"
        anchors.fill: parent
        z: 7.5
        visible: ServerScreens.joinDialog !== null || ServerScreens.invitePreview !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onClicked: if (ServerScreens.invitePreview === null && ServerScreens.joinDialog && !ServerScreens.joinDialog.busy) ServerScreens.closeJoinDialog()
        }
    }
    HostedDialog {
        holder: host
        document: "HostedJoin"
        anchors.centerIn: parent
        z: 7.6
        active: ServerScreens.joinDialog !== null
    }
    HostedDialog {
        holder: host
        document: "HostedInvitePreview"
        anchors.centerIn: parent
        z: 7.7
        active: ServerScreens.invitePreview !== null
    }
    // --- end of joining by invitation

    Rectangle {
        id: notice
        objectName: "server-notice"
        z: 8 // over the moderation dialogs too
        visible: noticeTimer.running && host.noticeText !== ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        width: noticeLabel.implicitWidth + 32
        height: 40
        radius: 10
        color: QvTheme.palette.raised
        border.color: QvTheme.palette.line
        QvLabel { id: noticeLabel; anchors.centerIn: parent; text: host.noticeText }
    }
    Timer { id: noticeTimer; interval: 4000 }
}
