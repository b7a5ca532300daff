/*
 * Owns the models behind the server screens and decides which dialog opens when a model asks for
 * one by name. `configure()` must come first: it stores the access the openers need and builds the
 * four lasting models; `configureSettings()` supplies the second access that the settings screens
 * need. `adopt()` passes a model's requests to the settings screens, the dialogs here, the
 * moderation dialogs and finally the host. A controller change runs `refresh()` over the lasting
 * models, the open role and invitation screens and the hosted sections. The close methods leave
 * the deletion to the event loop.
 */
#include "ui/servers/server_screens.h"

#include "core/detached_task.h"
#include <QQmlEngine>

ServerScreens& ServerScreens::instance()
{
    // Made on the first call and never deleted, so its destructor does not run at process exit.
    static ServerScreens* screens = new ServerScreens;
    return *screens;
}

// Members and moderation: their dialogs open here by name; their notices and the dialogs they ask for that
// they do not own go out as the screens' own.
ServerScreens::ServerScreens()
{
    QQmlEngine::setObjectOwnership(&_moderation, QQmlEngine::CppOwnership);
    connect(&_moderation, &ServerModerationDialogs::notice, this, &ServerScreens::notice);
    connect(&_moderation, &ServerModerationDialogs::dialogRequested, this, &ServerScreens::dialogRequested);
    connect(&_moderation, &ServerModerationDialogs::memberRolesClosed, this, [this] {
        // The signal does not tell which workspace opened the dialog, so the one open as a dialog
        // and the hosted ones are all told.
        if (_roleWorkspace)
            _roleWorkspace->memberRolesClosed();
        // A deleted workspace leaves a null weak pointer in the list; these go first because the
        // loop calls through each entry unchecked.
        _hostedRoleWorkspaces.removeAll(QPointer<ServerRoleWorkspaceModel>());
        for (const QPointer<ServerRoleWorkspaceModel>& workspace : std::as_const(_hostedRoleWorkspaces))
            workspace->memberRolesClosed();
    });
}

ServerScreens* ServerScreens::create(QQmlEngine*, QJSEngine*)
{
    // The QML engine gets the shared instance, which it must not delete: C++ code uses the same
    // object through `instance()`.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void ServerScreens::configure(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* changes)
{
    // The old controller is disconnected first, so it cannot trigger a refresh of the new models.
    // The dialogs below were built with the previous access and go before it is replaced.
    QObject::disconnect(_changes);
    _createDialog.reset();
    _channelDialog.reset();
    _categoryDialog.reset();
    _permissionsDialog.reset();
    _rolePreview.reset();
    _roleWorkspace.reset();
    _access = std::move(access);
    if (_controller != changes) {
        _controller = changes;
        emit controllerChanged();
    }
    _navigation = std::make_unique<ServerWorkspaceNavigationModel>(_access);
    _panel = std::make_unique<WorkspaceServerPanelModel>(_access);
    _options = std::make_unique<ServerOptionsModel>(_access);
    _sidebar = std::make_unique<ServerSidebarModel>(_access);
    for (ServerScreenModel* model : {static_cast<ServerScreenModel*>(_navigation.get()), static_cast<ServerScreenModel*>(_panel.get()),
                                     static_cast<ServerScreenModel*>(_options.get()), static_cast<ServerScreenModel*>(_sidebar.get())})
        adopt(model);
    // `changes` is a plain QObject, so its `changed()` signal is connected by name and looked up
    // at run time. The handle is kept for the next `configure()` to disconnect.
    if (changes)
        _changes = connect(changes, SIGNAL(changed()), this, SLOT(refresh()));
    refresh();
    emit configured();
    emit createDialogChanged();
}

void ServerScreens::adopt(ServerScreenModel* model)
{
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    connect(model, &ServerScreenModel::notice, this, &ServerScreens::notice);
    connect(model, &ServerScreenModel::dialogRequested, this, [this](const QString& name, const QVariantMap& arguments) {
        const qint64 server = arguments.value(QStringLiteral("serverId")).toLongLong();
        // The settings names are tried first and end the handling here when they match. A name
        // that none of the branches below knows goes to the moderation dialogs, and to the host if
        // these refuse it too, so one request is handled in one place.
        if (openSettingsScreen(name, arguments)) // server settings
            return;
        if (name == QLatin1String(qv::servers::dialogs::createServer))
            openCreateDialog();
        else if (name == QLatin1String(qv::servers::dialogs::joinServer))
            openJoinDialog();
        else if (name == QLatin1String(qv::servers::dialogs::createChannel))
            openChannelDialog(server, arguments.value(QStringLiteral("channelType")).toString());
        else if (name == QLatin1String(qv::servers::dialogs::channel))
            openChannelDialog(server, arguments.value(QStringLiteral("channelType")).toString(),
                              arguments.value(QStringLiteral("channel")).toMap());
        else if (name == QLatin1String(qv::servers::dialogs::categoryPermissions))
            openPermissionsDialog(server, arguments.value(QStringLiteral("categoryId")).toLongLong(), 0, QString());
        else if (name == QLatin1String(qv::servers::dialogs::channelPermissions))
            openPermissionsDialog(server, 0, arguments.value(QStringLiteral("channelId")).toLongLong(),
                                  arguments.value(QStringLiteral("channelType")).toString());
        else if (name == QLatin1String(qv::servers::dialogs::roles))
            openRoleWorkspace(server);
        else if (name == QLatin1String(qv::servers::dialogs::category))
            openCategoryDialog(server, arguments.value(QStringLiteral("category")).toMap());
        else if (_moderation.open(name, arguments))
            return;
        else
            emit dialogRequested(name, arguments);
    });
}

void ServerScreens::refresh()
{
    // The four models are made in the same call that sets the access, so past this test they
    // exist.
    if (!_access)
        return;
    _navigation->refresh();
    _panel->refresh();
    _options->refresh();
    _sidebar->refresh();
    if (_rolePreview)
        _rolePreview->sessionChanged();
    if (_roleWorkspace)
        _roleWorkspace->controllerChanged();
    if (_invitePreview)
        _invitePreview->accountChanged();
    _hosted.removeAll(QPointer<ServerScreenModel>());
    for (const QPointer<ServerScreenModel>& model : std::as_const(_hosted))
        model->refresh();
    // Role workspaces are not ServerScreenModel objects, so they have their own list and their own
    // change method.
    _hostedRoleWorkspaces.removeAll(QPointer<ServerRoleWorkspaceModel>());
    for (const QPointer<ServerRoleWorkspaceModel>& workspace : std::as_const(_hostedRoleWorkspaces))
        workspace->controllerChanged();
}

QObject* ServerScreens::channelsSection(QObject* view)
{
    if (!_access)
        return nullptr;
    auto* model = new ServerChannelsWorkspaceModel(_access, view);
    adopt(model);
    // The list holds weak pointers: `refresh()` can reach the model without keeping it alive.
    _hosted.append(model);
    return model;
}

QObject* ServerScreens::channelThemeSettings(QObject* view)
{
    if (!_access)
        return nullptr;
    auto* model = new ServerChannelThemeSettingsModel(_access, view);
    adopt(model);
    _hosted.append(model);
    return model;
}

QObject* ServerScreens::roleWorkspaceSection(QObject* view, qint64 serverId)
{
    if (!_access)
        return nullptr;
    // The view is the parent and deletes the workspace. Qt emits `destroyed` before it deletes the
    // children, so the workspace still exists when `dismiss` runs.
    auto* workspace = new ServerRoleWorkspaceModel(_access, serverId, view);
    QQmlEngine::setObjectOwnership(workspace, QQmlEngine::CppOwnership);
    wireRoleWorkspace(workspace, serverId);
    // Leaving the section drops the workspace: a reply still on its way changes nothing.
    connect(view, &QObject::destroyed, workspace, &ServerRoleWorkspaceModel::dismiss);
    _hostedRoleWorkspaces.append(workspace);
    return workspace;
}

void ServerScreens::wireRoleWorkspace(ServerRoleWorkspaceModel* workspace, qint64 serverId)
{
    connect(workspace, &ServerRoleWorkspaceModel::notice, this, &ServerScreens::notice);
    // The member-roles dialog is one of the moderation dialogs; any other goes to the host by name.
    connect(workspace, &ServerRoleWorkspaceModel::dialogRequested, this, [this](const QString& name, const QVariantMap& arguments) {
        if (!_moderation.open(name, arguments))
            emit dialogRequested(name, arguments);
    });
    QPointer<ServerRoleWorkspaceModel> source(workspace);
    workspace->openPreview = [this, serverId, source](qint64 roleId, qint64 memberId, std::function<bool()> stillValid) {
        if (!source)
            return;
        // One preview exists at a time, for the dialog and the hosted sections alike. The new one
        // starts from the roles this workspace has loaded.
        closeRolePreview();
        _rolePreview = std::make_unique<ServerRolePreviewModel>(_access, serverId, source->loadedRoles(), roleId, memberId,
                                                                std::move(stillValid));
        QQmlEngine::setObjectOwnership(_rolePreview.get(), QQmlEngine::CppOwnership);
        emit rolePreviewChanged();
    };
}

void ServerScreens::openJoinDialog()
{
    if (!_access)
        return;
    closeJoinDialog();
    _joinDialog = std::make_unique<JoinServerDialogModel>(_access);
    QQmlEngine::setObjectOwnership(_joinDialog.get(), QQmlEngine::CppOwnership);
    connect(_joinDialog.get(), &JoinServerDialogModel::notice, this, &ServerScreens::notice);
    // Queued, so the dialog is closed from the event loop after the code that emitted `finished`
    // has returned, not underneath it.
    connect(_joinDialog.get(), &JoinServerDialogModel::finished, this, &ServerScreens::closeJoinDialog, Qt::QueuedConnection);
    _joinDialog->openPreview = [this](const QString& code) { openInvitePreview(code); };
    emit joinDialogChanged();
}

void ServerScreens::closeJoinDialog()
{
    if (!_joinDialog)
        return;
    // The closing order shared by the dialogs here: dismissed while still held, then released, so
    // the pointer is already null when the signal makes views read it. Deletion waits for the
    // event loop, as a handler of the dialog may still be running.
    _joinDialog->dismiss();
    _joinDialog.release()->deleteLater();
    emit joinDialogChanged();
}

void ServerScreens::openInvitePreview(const QString& code)
{
    if (!_access)
        return;
    // A preview still open ends with the result -1, which also reaches the join dialog if there is
    // one.
    if (_invitePreview)
        finishInvitePreview(_invitePreview.get(), -1);
    _invitePreview = std::make_unique<ServerInvitationPreviewModel>(_access, code);
    ServerInvitationPreviewModel* preview = _invitePreview.get();
    QQmlEngine::setObjectOwnership(preview, QQmlEngine::CppOwnership);
    // Closed after the current frame, so that a button's own handler has returned.
    connect(preview, &ServerInvitationPreviewModel::finished, this,
            [this, preview](int result) { finishInvitePreview(preview, result); }, Qt::QueuedConnection);
    emit invitePreviewChanged();
    qv::startDetached(preview->load());
}

void ServerScreens::finishInvitePreview(ServerInvitationPreviewModel* preview, int result)
{
    // The pointer is compared before it is used, since a queued call may name a preview already
    // deleted. If A's result is still queued when B opens, the call for A stops here and B stays.
    if (_invitePreview.get() != preview)
        return;
    preview->dismiss();
    _invitePreview.release()->deleteLater();
    emit invitePreviewChanged();
    // The join dialog hears the result last, when the preview is already released, so it can open
    // another one at once.
    if (_joinDialog)
        _joinDialog->previewClosed(result);
}

void ServerScreens::openCreateDialog()
{
    if (!_access)
        return;
    closeCreateDialog();
    _createDialog = std::make_unique<CreateServerDialogModel>(_access);
    QQmlEngine::setObjectOwnership(_createDialog.get(), QQmlEngine::CppOwnership);
    connect(_createDialog.get(), &CreateServerDialogModel::notice, this, &ServerScreens::notice);
    connect(_createDialog.get(), &CreateServerDialogModel::finished, this, &ServerScreens::closeCreateDialog, Qt::QueuedConnection);
    emit createDialogChanged();
}

void ServerScreens::closeCreateDialog()
{
    if (!_createDialog)
        return;
    // A request still on its way finishes, but changes nothing in the closed dialog.
    _createDialog->dismiss();
    _createDialog.release()->deleteLater();
    emit createDialogChanged();
}

void ServerScreens::openChannelDialog(qint64 serverId, const QString& channelType, const QVariantMap& channel)
{
    if (!_access)
        return;
    closeChannelDialog();
    // An empty map becomes a null JSON value, as for the request to create a channel; a filled one
    // carries the existing channel.
    const qv::Json entry = channel.isEmpty() ? qv::Json() : qv::variantToJson(channel);
    _channelDialog = std::make_unique<ServerChannelDialogModel>(_access, serverId, channelType, entry);
    QQmlEngine::setObjectOwnership(_channelDialog.get(), QQmlEngine::CppOwnership);
    connect(_channelDialog.get(), &ServerChannelDialogModel::notice, this, &ServerScreens::notice);
    connect(_channelDialog.get(), &ServerChannelDialogModel::finished, this, &ServerScreens::closeChannelDialog,
            Qt::QueuedConnection);
    emit channelDialogChanged();
}

void ServerScreens::closeChannelDialog()
{
    if (!_channelDialog)
        return;
    _channelDialog->dismiss();
    _channelDialog.release()->deleteLater();
    emit channelDialogChanged();
}

void ServerScreens::openCategoryDialog(qint64 serverId, const QVariantMap& category)
{
    if (!_access)
        return;
    closeCategoryDialog();
    const qv::Json entry = category.isEmpty() ? qv::Json() : qv::variantToJson(category);
    _categoryDialog = std::make_unique<ServerCategoryDialogModel>(_access, serverId, entry);
    QQmlEngine::setObjectOwnership(_categoryDialog.get(), QQmlEngine::CppOwnership);
    connect(_categoryDialog.get(), &ServerCategoryDialogModel::notice, this, &ServerScreens::notice);
    connect(_categoryDialog.get(), &ServerCategoryDialogModel::finished, this, &ServerScreens::closeCategoryDialog,
            Qt::QueuedConnection);
    emit categoryDialogChanged();
}

void ServerScreens::closeCategoryDialog()
{
    if (!_categoryDialog)
        return;
    _categoryDialog->dismiss();
    _categoryDialog.release()->deleteLater();
    emit categoryDialogChanged();
}

void ServerScreens::openPermissionsDialog(qint64 serverId, qint64 categoryId, qint64 channelId, const QString& channelType)
{
    if (!_access)
        return;
    closePermissionsDialog();
    // One of the two ids is handed over, and a positive category id wins: category 5 gives (5,
    // none), category 0 with channel 12 gives (none, 12). The model starts loading in its
    // constructor, so no call to load follows here.
    _permissionsDialog = std::make_unique<ServerScopePermissionsModel>(
        _access, serverId, categoryId > 0 ? std::optional<qint64>(categoryId) : std::nullopt,
        categoryId > 0 ? std::nullopt : std::optional<qint64>(channelId), channelType);
    QQmlEngine::setObjectOwnership(_permissionsDialog.get(), QQmlEngine::CppOwnership);
    connect(_permissionsDialog.get(), &ServerScopePermissionsModel::notice, this, &ServerScreens::notice);
    connect(_permissionsDialog.get(), &ServerScopePermissionsModel::finished, this, &ServerScreens::closePermissionsDialog,
            Qt::QueuedConnection);
    emit permissionsDialogChanged();
}

void ServerScreens::closePermissionsDialog()
{
    if (!_permissionsDialog)
        return;
    _permissionsDialog->dismiss();
    _permissionsDialog.release()->deleteLater();
    emit permissionsDialogChanged();
}

void ServerScreens::openRoleWorkspace(qint64 serverId)
{
    if (!_access)
        return;
    closeRoleWorkspace();
    // Made without a parent: this pointer owns the workspace, unlike a hosted section, which its
    // view owns.
    _roleWorkspace = std::make_unique<ServerRoleWorkspaceModel>(_access, serverId);
    QQmlEngine::setObjectOwnership(_roleWorkspace.get(), QQmlEngine::CppOwnership);
    wireRoleWorkspace(_roleWorkspace.get(), serverId);
    emit roleWorkspaceChanged();
}

void ServerScreens::closeRolePreview()
{
    if (!_rolePreview)
        return;
    // Every answer still on its way is dropped.
    _rolePreview->close();
    _rolePreview.release()->deleteLater();
    emit rolePreviewChanged();
}

void ServerScreens::closeRoleWorkspace()
{
    // Runs even without an open workspace, because a hosted section can have opened the preview.
    // `openRoleWorkspace()` comes through here too, so it also ends a preview.
    closeRolePreview();
    if (!_roleWorkspace)
        return;
    _roleWorkspace->dismiss();
    _roleWorkspace.release()->deleteLater();
    emit roleWorkspaceChanged();
}

// Lets one object at a time be the dialog host. The first claim wins, and a repeated claim by the
// holder returns true again; another object gets false until the holder releases the place or is
// destroyed.
bool ServerScreens::claimDialogHost(QObject* host)
{
    if (!host)
        return false;
    if (_dialogHost)
        return _dialogHost == host;
    _dialogHost = host;
    // The handle is kept so that `releaseDialogHost()` can cut the connection. Otherwise the
    // destruction of a former host would clear the claim of the one after it.
    _dialogHostGone = connect(host, &QObject::destroyed, this, [this] {
        _dialogHost.clear();
        emit dialogHostChanged();
    });
    emit dialogHostChanged();
    return true;
}

void ServerScreens::releaseDialogHost(QObject* host)
{
    // A release by an object other than the holder is ignored, so a host that was refused cannot
    // free the place.
    if (!host || _dialogHost != host)
        return;
    QObject::disconnect(_dialogHostGone);
    _dialogHost.clear();
    emit dialogHostChanged();
}

// --- Server settings

void ServerScreens::configureSettings(std::shared_ptr<const ServerSettingsAccess> settings, QObject* changes)
{
    QObject::disconnect(_settingsChanges);
    // Both screens hold the previous settings access, so they are closed before it is replaced.
    // With a null `changes`, no signal drives `refreshSettingsScreens()`.
    closeSettingsWorkspace();
    closeProfileEditor();
    _settingsAccess = std::move(settings);
    if (changes)
        _settingsChanges = connect(changes, SIGNAL(changed()), this, SLOT(refreshSettingsScreens()));
}

void ServerScreens::refreshSettingsScreens()
{
    if (_settingsWorkspace)
        _settingsWorkspace->refresh();
    if (_profileEditor)
        _profileEditor->refresh();
}

bool ServerScreens::openSettingsScreen(const QString& name, const QVariantMap& arguments)
{
    if (name == QLatin1String(qv::servers::dialogs::settings))
        openSettingsWorkspace(arguments.value(QStringLiteral("server")).toMap());
    else if (name == QLatin1String(qv::servers::dialogs::profile))
        openProfileEditor(arguments.value(QStringLiteral("server")).toMap());
    else
        return false;
    // True means that the name belongs to the settings, even if the screen could not open for lack
    // of an access; `adopt()` then looks no further.
    return true;
}

void ServerScreens::openSettingsWorkspace(const QVariantMap& server)
{
    // Needs both `configure()` and `configureSettings()` to have supplied an access, in either
    // order.
    if (!_access || !_settingsAccess)
        return;
    closeSettingsWorkspace();
    _settingsWorkspace = std::make_unique<ServerSettingsWorkspaceModel>(_access, _settingsAccess, qv::variantToJson(server));
    // Adopted like the lasting models, so the dialogs it asks for go through the same chain.
    adopt(_settingsWorkspace.get());
    connect(_settingsWorkspace.get(), &ServerSettingsWorkspaceModel::finished, this, &ServerScreens::closeSettingsWorkspace,
            Qt::QueuedConnection);
    emit settingsWorkspaceChanged();
}

void ServerScreens::closeSettingsWorkspace()
{
    if (!_settingsWorkspace)
        return;
    _settingsWorkspace->dismiss();
    _settingsWorkspace.release()->deleteLater();
    emit settingsWorkspaceChanged();
}

void ServerScreens::openProfileEditor(const QVariantMap& server)
{
    if (!_access || !_settingsAccess)
        return;
    closeProfileEditor();
    _profileEditor = std::make_unique<ServerProfileEditorModel>(_access, _settingsAccess, qv::variantToJson(server));
    adopt(_profileEditor.get());
    connect(_profileEditor.get(), &ServerProfileEditorModel::finished, this, &ServerScreens::closeProfileEditor,
            Qt::QueuedConnection);
    _profileEditor->reload();
    emit profileEditorChanged();
}

// Makes an editor for a caller that hosts it: the parent owns it, and with a null parent the
// caller must delete it. It is neither adopted nor stored, so its signals are not connected here
// and `refreshSettingsScreens()` does not reach it.
ServerProfileEditorModel* ServerScreens::newProfileEditor(const QVariantMap& server, QObject* parent) const
{
    if (!_access || !_settingsAccess)
        return nullptr;
    auto* editor = new ServerProfileEditorModel(_access, _settingsAccess, qv::variantToJson(server));
    editor->setParent(parent);
    QQmlEngine::setObjectOwnership(editor, QQmlEngine::CppOwnership);
    editor->reload();
    return editor;
}

void ServerScreens::closeProfileEditor()
{
    if (!_profileEditor)
        return;
    _profileEditor->dismiss();
    _profileEditor.release()->deleteLater();
    emit profileEditorChanged();
}

QvPalette ServerScreens::channelPalette(const QvPalette& ambient, const QVariantMap& colors)
{
    QvPalette::ColorMap map;
    for (auto it = colors.begin(); it != colors.end(); ++it)
        map.push_back({it.key(), it.value().toString()});
    return ambient.withChannelColors(map);
}

QvThemeData ServerScreens::channelTheme(const QvPalette& palette)
{
    QvThemeData theme = qvTheme(palette);
    // The colour drawn on the accent is black above the threshold and white at or below it: a
    // luminance of 0.5 gives black, 0.1 and exactly 0.179 give white. The three theme entries
    // below share it, replacing what `qvTheme()` chose.
    const QColor onAccent = QvPalette::luminance(palette.accent()) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
    theme.onPrimary = onAccent;
    theme.onSecondary = onAccent;
    theme.filledButtonForeground = onAccent;
    return theme;
}
