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
        Loader {
            id: settingsLoader
            anchors.centerIn: parent
            active: ServerScreens.settingsWorkspace !== null
            sourceComponent: ServerSettingsDialog {
                id: settingsDialog
                model: ServerScreens.settingsWorkspace
                // The channels section and the channel-list colours are the server screens' own blocks.
                channelsSection: Component { ServerChannelsWorkspace { server: settingsDialog.model.serverEntry } }
                appearanceSection: Component { ServerChannelThemeSettings { server: settingsDialog.model.serverEntry } }
                // The role workspace without a frame of its own, living while its section is shown.
                rolesSection: Component {
                    Item {
                        id: rolesHost
                        property QtObject roles: null
                        // The body's height, so that the workspace's buttons end inside it (a fixed height
                        // cut them off in a 720-high window); a short body scrolls it.
                        property real viewHeight: 560
                        objectName: "server-settings-roles"
                        implicitHeight: Math.max(360, viewHeight)
                        Component.onCompleted: roles = ServerScreens.roleWorkspaceSection(rolesHost, settingsDialog.model.serverId)
                        Loader {
                            anchors.fill: parent
                            active: rolesHost.roles !== null
                            sourceComponent: ServerRoleWorkspace { model: rolesHost.roles }
                        }
                    }
                }
                width: Math.min(1060, host.width - 32)
                availableHeight: host.height
                onDismissed: ServerScreens.closeSettingsWorkspace()
            }
        }
    }
    Rectangle {
        id: profileScrim
        objectName: "server-profile-scrim"
        anchors.fill: parent
        visible: ServerScreens.profileEditor !== null
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent; onClicked: if (!ServerScreens.profileEditor.busy) ServerScreens.closeProfileEditor() }
        Loader {
            id: profileLoader
            anchors.centerIn: parent
            active: ServerScreens.profileEditor !== null
            sourceComponent: ServerProfileEditor {
                model: ServerScreens.profileEditor
                onDismissed: ServerScreens.closeProfileEditor()
            }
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
        Loader {
            anchors.centerIn: parent
            active: parent.visible
            sourceComponent: ProfileCropDialog { model: ServerScreens.profileEditor.crop }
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

    Loader {
        anchors.centerIn: parent
        active: ServerScreens.createDialog !== null
        sourceComponent: CreateServerDialog {
            model: ServerScreens.createDialog
            onDismissed: ServerScreens.closeCreateDialog()
        }
    }

    Loader {
        anchors.centerIn: parent
        active: ServerScreens.channelDialog !== null
        sourceComponent: ServerChannelDialog {
            model: ServerScreens.channelDialog
            onDismissed: ServerScreens.closeChannelDialog()
        }
    }

    Loader {
        anchors.centerIn: parent
        active: ServerScreens.categoryDialog !== null
        sourceComponent: ServerCategoryDialog {
            model: ServerScreens.categoryDialog
            onDismissed: ServerScreens.closeCategoryDialog()
        }
    }

    Loader {
        anchors.centerIn: parent
        active: ServerScreens.roleWorkspace !== null
        sourceComponent: ServerRolesDialog {
            model: ServerScreens.roleWorkspace
            preferredWidth: Math.min(1040, host.width - 32)
            onDismissed: ServerScreens.closeRoleWorkspace()
        }
    }

    // Over the role workspace that opened it.
    Loader {
        anchors.centerIn: parent
        z: 3
        active: ServerScreens.rolePreview !== null
        sourceComponent: ServerRolePreview {
            model: ServerScreens.rolePreview
            preferredWidth: Math.min(680, host.width - 32)
            screenHeight: host.height
            onDismissed: ServerScreens.closeRolePreview()
        }
    }

    // Over the channel dialog that may have opened it.
    Loader {
        anchors.centerIn: parent
        z: 2
        active: ServerScreens.permissionsDialog !== null
        sourceComponent: ServerPermissionsDialog {
            model: ServerScreens.permissionsDialog
            onDismissed: ServerScreens.closePermissionsDialog()
        }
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
    Loader {
        anchors.centerIn: parent
        z: 4
        active: ServerScreens.moderation.administration !== null
        sourceComponent: ServerAdministrationDialog {
            model: ServerScreens.moderation.administration
            screenHeight: host.height
            onDismissed: ServerScreens.moderation.close("_ServerAdministrationDialog")
        }
    }
    Loader {
        anchors.centerIn: parent
        z: 5
        active: ServerScreens.moderation.members !== null
        sourceComponent: ServerMembersDialog {
            model: ServerScreens.moderation.members
            onDismissed: ServerScreens.moderation.close("_ServerMembersDialog")
        }
    }
    Loader {
        anchors.centerIn: parent
        z: 6
        active: ServerScreens.moderation.infractions !== null
        sourceComponent: ServerInfractionsDialog {
            model: ServerScreens.moderation.infractions
            screenHeight: host.height
            onDismissed: ServerScreens.moderation.close("_ServerInfractionsDialog")
        }
    }
    Loader {
        anchors.centerIn: parent
        z: 7
        active: ServerScreens.moderation.memberRoles !== null
        sourceComponent: ServerMemberRolesDialog {
            model: ServerScreens.moderation.memberRoles
            onDismissed: ServerScreens.moderation.close("_ServerMemberRolesDialog")
        }
    }

    Loader {
        anchors.centerIn: parent
        active: host.dialogName !== ""
        sourceComponent: host.dialogName === "_ReportServerDialog" ? reportDialog
                         : host.dialogName === "_DeleteServerCategoryConfirmation" ? categoryDeleteDialog
                         : host.dialogName === "_DeleteServerChannelConfirmation" ? channelDeleteDialog
                         : host.dialogName === "_LeaveServerConfirmation" ? leaveDialog : placeholderDialog
    }

    Component {
        id: reportDialog
        QvDialog {
            objectName: "_ReportServerDialog"
            title: QvTr.tr("Signaler ce serveur")
            preferredWidth: 420
            // Laid out and closed by this host: Escape cancels as "Annuler" does.
            signal dismissed()
            onDismissed: host.closeDialog()
            ColumnLayout {
                width: parent.width
                QvLabel { text: QvTr.tr("Motif du signalement"); secondary: true }
                QvTextField { id: reason; objectName: "report-reason"; Layout.fillWidth: true; maxCodePoints: 80; focus: true }
                QvLabel { text: Qv.codePointCount(reason.text) + " / 80"; secondary: true; font.pixelSize: 11; Layout.alignment: Qt.AlignRight }
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: host.closeDialog() },
                QvButton {
                    objectName: "report-send"
                    text: QvTr.tr("Envoyer")
                    onClicked: {
                        const id = host.dialogArguments.serverId
                        const text = reason.text
                        host.closeDialog()
                        ServerScreens.options.sendReport(id, text)
                    }
                }
            ]
        }
    }
    Component {
        id: leaveDialog
        QvDialog {
            objectName: "_LeaveServerConfirmation"
            title: host.dialogArguments.title || ""
            preferredWidth: 420
            // Escape answers no, as "Annuler" does.
            signal dismissed()
            onDismissed: { ServerScreens.options.confirmLeave(host.dialogArguments.serverId, false); host.closeDialog() }
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Vous perdrez l’accès à ses salons et publications réservées.") }
            actions: [
                QvButton {
                    kind: "text"; text: QvTr.tr("Annuler")
                    onClicked: { ServerScreens.options.confirmLeave(host.dialogArguments.serverId, false); host.closeDialog() }
                },
                QvButton {
                    objectName: "leave-confirm"
                    text: QvTr.tr("Quitter le serveur")
                    onClicked: { const id = host.dialogArguments.serverId; host.closeDialog(); ServerScreens.options.confirmLeave(id, true) }
                }
            ]
        }
    }
    Component {
        id: categoryDeleteDialog
        QvDialog {
            objectName: "_DeleteServerCategoryConfirmation"
            title: QvTr.tr("Supprimer la catégorie ?")
            preferredWidth: 420
            signal dismissed()
            onDismissed: host.closeDialog()
            QvLabel { width: parent.width; wrapMode: Text.Wrap; text: QvTr.tr("Les salons resteront dans le serveur, sans catégorie.") }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: host.closeDialog() },
                QvButton {
                    objectName: "category-delete-confirm"
                    text: QvTr.tr("Supprimer")
                    onClicked: { const id = host.dialogArguments.categoryId; host.closeDialog(); ServerScreens.panel.deleteCategory(id) }
                }
            ]
        }
    }
    Component {
        id: channelDeleteDialog
        QvDialog {
            objectName: "_DeleteServerChannelConfirmation"
            title: QvTr.tr("Supprimer le salon ?")
            preferredWidth: 420
            signal dismissed()
            onDismissed: host.closeDialog()
            QvLabel {
                width: parent.width
                wrapMode: Text.Wrap
                text: QvTr.tr("« {name} » et tous ses messages seront supprimés pour tous les membres. Cette action est définitive.", { name: host.dialogArguments.name || "" })
            }
            actions: [
                QvButton { kind: "text"; text: QvTr.tr("Annuler"); onClicked: host.closeDialog() },
                QvButton {
                    objectName: "channel-delete-confirm"
                    text: QvTr.tr("Supprimer")
                    onClicked: { const id = host.dialogArguments.channelId; host.closeDialog(); ServerScreens.panel.deleteChannel(id) }
                }
            ]
        }
    }
    Component {
        id: placeholderDialog
        // The dialogs of the other server screens open here under their final names until they exist.
        QvDialog {
            objectName: host.dialogName
            title: host.dialogName === "_CommunityEventsPanel" ? QvTr.tr("Événements du serveur") : host.dialogName
            preferredWidth: 420
            signal dismissed()
            onDismissed: host.closeDialog()
            QvLabel {
                width: parent.width
                wrapMode: Text.Wrap
                secondary: true
                text: host.dialogName + (host.dialogArguments.serverId ? " · " + host.dialogArguments.serverId : "")
                      + (host.dialogArguments.channelType ? " · " + host.dialogArguments.channelType : "")
            }
            actions: [ QvButton { kind: "text"; text: QvTr.tr("Fermer"); onClicked: host.closeDialog() } ]
        }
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
    Loader {
        anchors.centerIn: parent
        z: 7.6
        active: ServerScreens.joinDialog !== null
        sourceComponent: JoinServerDialog {
            model: ServerScreens.joinDialog
            width: Math.min(420, host.width - 32)
            onDismissed: ServerScreens.closeJoinDialog()
        }
    }
    Loader {
        anchors.centerIn: parent
        z: 7.7
        active: ServerScreens.invitePreview !== null
        sourceComponent: ServerInvitationPreview {
            model: ServerScreens.invitePreview
            width: Math.min(480, host.width - 32)
            availableHeight: host.height
        }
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
