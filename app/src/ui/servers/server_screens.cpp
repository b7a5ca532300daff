#include "ui/servers/server_screens.h"

#include <QQmlEngine>

ServerScreens& ServerScreens::instance()
{
    static ServerScreens* screens = new ServerScreens;
    return *screens;
}

ServerScreens* ServerScreens::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void ServerScreens::configure(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* changes)
{
    QObject::disconnect(_changes);
    _createDialog.reset();
    _access = std::move(access);
    _navigation = std::make_unique<ServerWorkspaceNavigationModel>(_access);
    _panel = std::make_unique<WorkspaceServerPanelModel>(_access);
    _options = std::make_unique<ServerOptionsModel>(_access);
    _sidebar = std::make_unique<ServerSidebarModel>(_access);
    for (ServerScreenModel* model : {static_cast<ServerScreenModel*>(_navigation.get()), static_cast<ServerScreenModel*>(_panel.get()),
                                     static_cast<ServerScreenModel*>(_options.get()), static_cast<ServerScreenModel*>(_sidebar.get())})
        adopt(model);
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
        if (name == QLatin1String(qv::servers::dialogs::createServer))
            openCreateDialog();
        else
            emit dialogRequested(name, arguments);
    });
}

void ServerScreens::refresh()
{
    if (!_access)
        return;
    _navigation->refresh();
    _panel->refresh();
    _options->refresh();
    _sidebar->refresh();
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
