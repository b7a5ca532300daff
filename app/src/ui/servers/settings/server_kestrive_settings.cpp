/*
 * Sends one on/off setting of a server and moves the shown switch only when the save went through.
 * setEnabled() starts save(), which raises _saving, sends the field, refreshes the workspace and
 * then settles the shown state. The pane may disappear during either wait, so what comes after
 * them goes through a guarded pointer.
 */
#include "ui/servers/settings/server_kestrive_settings.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "models/qv_readers.h"
#include "ui/servers/server_entry.h"

using qv::Json;

ServerKestriveSettingsModel::ServerKestriveSettingsModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                         std::shared_ptr<const ServerSettingsAccess> settings,
                                                         const Json& server, QObject* parent)
    : ServerSettingsPane(std::move(access), std::move(settings), parent),
      _serverId(qv::servers::serverIdOf(server)),
      _enabled(qvBool(qv::models::field(server, "kestrive_enabled")))
{
}

void ServerKestriveSettingsModel::setEnabled(bool value)
{
    if (_saving || value == _enabled)
        return;
    qv::startQuietly(save(value), "detector switch save", lcUi());
}

QCoro::Task<void> ServerKestriveSettingsModel::save(bool value)
{
    // Checked here again because save() is public and can be started without setEnabled().
    if (_saving)
        co_return;
    const QPointer<ServerKestriveSettingsModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    // Taken before the first wait, so that the later test compares against the member who started
    // this save.
    const std::function<bool()> stillOwner = ownerTest();
    _saving = true;
    _errorText.clear();
    emit changed();
    Json fields = Json::object();
    fields["kestrive_enabled"] = value;
    std::exception_ptr failure;
    try {
        co_await settings->updateServerSettings(bound(), _serverId, std::move(fields));
        // A refresh that throws lands in the same catch, so the switch then keeps its old value
        // too.
        if (access->refreshAll)
            co_await access->refreshAll();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->_shown)
        co_return;
    self->_saving = false;
    // The switch moves only once the server took the change, for the member who made it.
    if (!failure && stillOwner())
        self->_enabled = value;
    const std::optional<QString> text = failure ? qv::servers::settings::refusalText(failure) : std::nullopt;
    if (text)
        self->_errorText = *text;
    emit self->changed();
    // A failure without a refusal text goes on to the caller, after _saving was cleared so that
    // the switch works again.
    if (failure && !text)
        std::rethrow_exception(failure);
}
