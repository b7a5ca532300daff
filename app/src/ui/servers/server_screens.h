#pragma once
// The server screens' models over the signed-in member's controller, which start-up hands it once. The
// navigation, panel, options and sidebar models rebuild at every change of the controller; the creation
// dialog's model lives while the dialog is open. The dialogs of the screens are opened by name through
// `dialogRequested`, which the QML host turns into the dialog of that name.
#include "ui/servers/create_server_dialog_model.h"
#include "ui/servers/members/server_moderation_dialogs.h"
#include "ui/servers/server_channel_dialogs.h"
#include "ui/servers/server_channel_settings.h"
#include "ui/servers/server_invitation_dialogs.h"
#include "ui/servers/server_role_preview.h"
#include "ui/servers/server_role_workspace.h"
#include "ui/servers/server_scope_permissions.h"
#include "ui/servers/server_workspace_models.h"
// Server settings.
#include "ui/servers/settings/server_profile_editor.h"
#include "ui/servers/settings/server_settings_workspace.h"
#include "ui/foundation/qv_palette.h"
#include "ui/foundation/qv_theme.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

class ServerScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* navigation READ navigation NOTIFY configured)
    Q_PROPERTY(QObject* panel READ panel NOTIFY configured)
    Q_PROPERTY(QObject* options READ options NOTIFY configured)
    Q_PROPERTY(QObject* sidebar READ sidebar NOTIFY configured)
    Q_PROPERTY(QObject* createDialog READ createDialog NOTIFY createDialogChanged)
    // The open channel dialog (creation or management) and category dialog, or null.
    Q_PROPERTY(QObject* channelDialog READ channelDialog NOTIFY channelDialogChanged)
    Q_PROPERTY(QObject* categoryDialog READ categoryDialog NOTIFY categoryDialogChanged)
    // The open permission exceptions of a channel or category, or null.
    Q_PROPERTY(QObject* permissionsDialog READ permissionsDialog NOTIFY permissionsDialogChanged)
    // The open role workspace, or null.
    Q_PROPERTY(QObject* roleWorkspace READ roleWorkspace NOTIFY roleWorkspaceChanged)
    // Members and moderation: the open members, member roles, infraction record and administration dialogs.
    Q_PROPERTY(QObject* moderation READ moderation CONSTANT)
    // The application the screens follow (the controller given to `configure`), for the screens of other areas
    // they open, such as a member's profile.
    Q_PROPERTY(QObject* controller READ controller NOTIFY controllerChanged)
    // The open view of the server as a role (over the role workspace), or null.
    Q_PROPERTY(QObject* rolePreview READ rolePreview NOTIFY rolePreviewChanged)
    // The one view that draws the screens' dialogs and notices. A window can hold the server navigation
    // twice (the narrow window's hidden pane and its drawer); only the first to claim draws, so that a
    // dialog never opens twice, one over the other's dim. When it goes, another view claims.
    Q_PROPERTY(QObject* dialogHost READ dialogHost NOTIFY dialogHostChanged)
    // Joining by invitation: the open join dialog and the open invitation preview (over it), or null.
    Q_PROPERTY(QObject* joinDialog READ joinDialog NOTIFY joinDialogChanged)
    Q_PROPERTY(QObject* invitePreview READ invitePreview NOTIFY invitePreviewChanged)

public:
    static ServerScreens& instance();
    static ServerScreens* create(QQmlEngine*, QJSEngine*);

    // The screens over an access (ServerWorkspaceAccess::over the controller at start-up); `changes`
    // (optional) is the object whose `changed()` signal rebuilds them.
    void configure(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* changes = nullptr);

    ServerWorkspaceNavigationModel* navigation() const { return _navigation.get(); }
    WorkspaceServerPanelModel* panel() const { return _panel.get(); }
    ServerOptionsModel* options() const { return _options.get(); }
    ServerSidebarModel* sidebar() const { return _sidebar.get(); }
    CreateServerDialogModel* createDialog() const { return _createDialog.get(); }
    ServerChannelDialogModel* channelDialog() const { return _channelDialog.get(); }
    ServerCategoryDialogModel* categoryDialog() const { return _categoryDialog.get(); }
    ServerScopePermissionsModel* permissionsDialog() const { return _permissionsDialog.get(); }
    ServerRoleWorkspaceModel* roleWorkspace() const { return _roleWorkspace.get(); }
    ServerModerationDialogs* moderation() { return &_moderation; }
    QObject* controller() const { return _controller; }
    std::shared_ptr<const ServerWorkspaceAccess> access() const { return _access; }
    ServerRolePreviewModel* rolePreview() const { return _rolePreview.get(); }

    Q_INVOKABLE void openCreateDialog();
    Q_INVOKABLE void closeCreateDialog();
    // A channel dialog: creation without `channel`, management with it.
    Q_INVOKABLE void openChannelDialog(qint64 serverId, const QString& channelType, const QVariantMap& channel = {});
    Q_INVOKABLE void closeChannelDialog();
    Q_INVOKABLE void openCategoryDialog(qint64 serverId, const QVariantMap& category = {});
    Q_INVOKABLE void closeCategoryDialog();
    // A category's exceptions when `categoryId` is above 0, else the channel's.
    Q_INVOKABLE void openPermissionsDialog(qint64 serverId, qint64 categoryId, qint64 channelId, const QString& channelType);
    Q_INVOKABLE void closePermissionsDialog();
    Q_INVOKABLE void openRoleWorkspace(qint64 serverId);
    Q_INVOKABLE void closeRoleWorkspace();
    Q_INVOKABLE void closeRolePreview();
    JoinServerDialogModel* joinDialog() const { return _joinDialog.get(); }
    ServerInvitationPreviewModel* invitePreview() const { return _invitePreview.get(); }
    Q_INVOKABLE void openJoinDialog();
    Q_INVOKABLE void closeJoinDialog();
    // The preview of one invitation code; a preview already open goes first, with no result.
    Q_INVOKABLE void openInvitePreview(const QString& code);
    QObject* dialogHost() const { return _dialogHost; }
    // True when `host` draws the dialogs: it claimed first, or the view that did is gone.
    Q_INVOKABLE bool claimDialogHost(QObject* host);
    Q_INVOKABLE void releaseDialogHost(QObject* host);
    // The palette a server's channel rows are drawn with: `ambient` under the channel colours.
    Q_INVOKABLE static QvPalette channelPalette(const QvPalette& ambient, const QVariantMap& colors);
    // The theme of a server's channel section: that palette's, with the text on its accent black or white by
    // the accent's luminance (black above 0.179), whatever theme the palette came from.
    Q_INVOKABLE static QvThemeData channelTheme(const QvPalette& palette);
    // The blocks the server settings workspace hosts ("Salons et catégories", "Apparence des salons"), made
    // for the view that shows them and owned by it; they follow every change of the controller.
    Q_INVOKABLE QObject* channelsSection(QObject* view);
    Q_INVOKABLE QObject* channelThemeSettings(QObject* view);
    // The role workspace the settings' "Rôles et permissions" section embeds, owned by that view.
    Q_INVOKABLE QObject* roleWorkspaceSection(QObject* view, qint64 serverId);

    // --- Server settings: the settings workspace and the per-server profile editor, opened by their dialog
    // names; each follows `changes` (see configureSettings) while open.
    Q_PROPERTY(QObject* settingsWorkspace READ settingsWorkspace NOTIFY settingsWorkspaceChanged)
    Q_PROPERTY(QObject* profileEditor READ profileEditor NOTIFY profileEditorChanged)

public:
    void configureSettings(std::shared_ptr<const ServerSettingsAccess> settings, QObject* changes = nullptr);
    ServerSettingsWorkspaceModel* settingsWorkspace() const { return _settingsWorkspace.get(); }
    ServerProfileEditorModel* profileEditor() const { return _profileEditor.get(); }
    // Both take the server entry the screen was opened for.
    Q_INVOKABLE void openSettingsWorkspace(const QVariantMap& server);
    Q_INVOKABLE void closeSettingsWorkspace();
    Q_INVOKABLE void openProfileEditor(const QVariantMap& server);
    Q_INVOKABLE void closeProfileEditor();
    // A profile editor for the server entry that its caller shows and owns (the member profile opens it over
    // itself); none before the settings are configured.
    ServerProfileEditorModel* newProfileEditor(const QVariantMap& server, QObject* parent) const;
    // Opens the settings screen named by a dialog request; false for other names.
    bool openSettingsScreen(const QString& name, const QVariantMap& arguments);

signals:
    void controllerChanged();
    void settingsWorkspaceChanged();
    void profileEditorChanged();

private slots:
    void refreshSettingsScreens();

private:
    std::shared_ptr<const ServerSettingsAccess> _settingsAccess;
    QMetaObject::Connection _settingsChanges;
    std::unique_ptr<ServerSettingsWorkspaceModel> _settingsWorkspace;
    std::unique_ptr<ServerProfileEditorModel> _profileEditor;
    // --- end of server settings

public slots:
    void refresh();

signals:
    void configured();
    void createDialogChanged();
    void channelDialogChanged();
    void categoryDialogChanged();
    void permissionsDialogChanged();
    void roleWorkspaceChanged();
    void rolePreviewChanged();
    void joinDialogChanged();
    void invitePreviewChanged();
    void dialogHostChanged();
    void dialogRequested(const QString& name, const QVariantMap& arguments);
    void notice(const QString& text);

private:
    ServerScreens();
    void adopt(ServerScreenModel* model);
    // Notices, the dialogs it asks for and the view as a role, for a role workspace in a dialog or embedded.
    void wireRoleWorkspace(ServerRoleWorkspaceModel* workspace, qint64 serverId);
    std::shared_ptr<const ServerWorkspaceAccess> _access;
    QMetaObject::Connection _changes;
    QPointer<QObject> _controller;
    std::unique_ptr<ServerWorkspaceNavigationModel> _navigation;
    std::unique_ptr<WorkspaceServerPanelModel> _panel;
    std::unique_ptr<ServerOptionsModel> _options;
    std::unique_ptr<ServerSidebarModel> _sidebar;
    std::unique_ptr<CreateServerDialogModel> _createDialog;
    std::unique_ptr<ServerChannelDialogModel> _channelDialog;
    std::unique_ptr<ServerCategoryDialogModel> _categoryDialog;
    std::unique_ptr<ServerScopePermissionsModel> _permissionsDialog;
    std::unique_ptr<ServerRoleWorkspaceModel> _roleWorkspace;
    ServerModerationDialogs _moderation;
    std::unique_ptr<ServerRolePreviewModel> _rolePreview;
    std::unique_ptr<JoinServerDialogModel> _joinDialog;
    std::unique_ptr<ServerInvitationPreviewModel> _invitePreview;
    void finishInvitePreview(ServerInvitationPreviewModel* preview, int result);
    // Models owned by views (the hosted blocks), refreshed with the others while they live.
    QList<QPointer<ServerScreenModel>> _hosted;
    QList<QPointer<ServerRoleWorkspaceModel>> _hostedRoleWorkspaces;
    QPointer<QObject> _dialogHost;
    QMetaObject::Connection _dialogHostGone;
};
