/*
 * Gives the settings screens their liveness and ownership tests, plus two small helpers for
 * failures and optional texts. The owner is read once at construction and later compared with the
 * member signed in at that moment. The tests are handed out as callables that hold the pane
 * weakly, so a request still running can ask them after the pane is gone.
 */
#include "ui/servers/settings/server_settings_pane.h"

#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"

ServerSettingsPane::ServerSettingsPane(std::shared_ptr<const ServerWorkspaceAccess> access,
                                       std::shared_ptr<const ServerSettingsAccess> settings, QObject* parent)
    : ServerScreenModel(std::move(access), parent), _settings(std::move(settings))
{
    // Needs _settings already in place, since the parameter has been moved from by now.
    _owner = memberNow();
}

std::function<bool()> ServerSettingsPane::shownTest() const
{
    QPointer<const ServerSettingsPane> self(this);
    return [self] { return self && self->_shown; };
}

std::function<bool()> ServerSettingsPane::ownerTest() const
{
    QPointer<const ServerSettingsPane> self(this);
    // The test against 0 matters because memberNow also gives 0 when nobody is signed in: a pane
    // opened while signed out would otherwise match 0 with 0 and pass.
    return [self] { return self && self->_shown && self->_owner != 0 && self->memberNow() == self->_owner; };
}

qint64 ServerSettingsPane::memberNow() const
{
    return signedInMember().value_or(0);
}

std::optional<qint64> ServerSettingsPane::signedInMember() const
{
    // A missing table or an unset function counts as signed out; calling an empty std::function
    // would throw.
    return _settings && _settings->memberId ? _settings->memberId() : std::nullopt;
}

qint64 ServerSettingsPane::generationNow() const
{
    return _settings && _settings->sessionGeneration ? _settings->sessionGeneration() : 0;
}

namespace qv::servers::settings {

// Rethrows the stored failure to sort it by type. The pointer must not be null, so callers test it
// first, as runDelete does.
std::optional<QString> refusalText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (...) {
        return std::nullopt;
    }
}

// An empty text is still returned as a text; only a missing or non-text value gives none.
std::optional<QString> textOrNone(const Json& map, const char* key)
{
    const Json& value = qv::models::field(map, key);
    return value.is_string() ? std::optional<QString>(qv::toQString(value.get<std::string>())) : std::nullopt;
}

} // namespace qv::servers::settings
