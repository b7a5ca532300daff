/*
 * Keeps the list of signed-in devices for one member, turns it into rows for the view and sends
 * the revocations. A load asks `me` first and requests the sessions once the answered account
 * matches. A revocation starts with `askRevoke`, whose token is the current `_generation`, goes on
 * in `revoking`, and ends in a fresh load unless the reply says that this device's own session
 * went. Loads raise `_generation`, and the coroutines compare it again after their waits, so a
 * late reply leaves newer state alone. `_ended` blocks revocations until `setClient` clears it.
 */
#include "ui/account/device_sessions_panel.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/transport/api_channel.h"
#include "ui/account/account_tools_access.h"
#include "ui/account/account_values.h"

#include <QPointer>

namespace qv::account {

const QString DeviceSessionsPanelModel::unavailableMessage = QStringLiteral(QV_AS_WRITTEN("Compte actif indisponible."));
const QString DeviceSessionsPanelModel::failureMessage =
    QStringLiteral(QV_AS_WRITTEN("Impossible de gérer les appareils. Réessayez."));

DeviceSessionsPanelModel::DeviceSessionsPanelModel(QObject* parent) : QObject(parent) {}

DeviceSessionsPanelModel::~DeviceSessionsPanelModel()
{
    ++_generation;
}

// Repeating the same id is ignored once a client exists; without one, the same id tries the
// binding again. When no `bind` is installed the client is null, and the load that follows ends
// with `failureMessage`.
void DeviceSessionsPanelModel::setMemberId(qint64 id)
{
    // The view sets the member once it knows it; nothing is asked for nobody.
    if (id <= 0 || (id == _memberId && _client))
        return;
    const AccountToolsAccess& access = AccountToolsAccess::current();
    setClient(access.bind ? access.bind(id) : nullptr, id);
}

// The former account's verified id and rows go before the load starts, so no revocation can pair
// them with the new client. No signal is sent here: `loading` emits `changed` before its first
// wait, with the list already empty.
void DeviceSessionsPanelModel::setClient(std::shared_ptr<ApiChannel> client, qint64 memberId)
{
    _client = std::move(client);
    _memberId = memberId;
    _verifiedId.reset();
    _sessions.clear();
    _ended = false;
    load();
}

QVariantList DeviceSessionsPanelModel::sessions() const
{
    QVariantList rows;
    for (const Json& session : _sessions) {
        // A null label gets the generic device name, and the platform text decides the icon. The
        // two flags go through `isExactlyTrue`, so a merely truthy value is not taken for true.
        const Json& label = models::field(session, "label");
        QVariantMap row;
        row[QStringLiteral("id")] = jsonToVariant(models::field(session, "id"));
        row[QStringLiteral("label")] = label.is_null() ? QStringLiteral(QV_AS_WRITTEN("Appareil")) : qvTextForm(label);
        row[QStringLiteral("icon")] = iconOf(qvTextForm(models::field(session, "platform")));
        row[QStringLiteral("current")] = isExactlyTrue(session, "is_current");
        row[QStringLiteral("lastSeen")] = dateText(models::field(session, "last_seen_at"));
        row[QStringLiteral("created")] = dateText(models::field(session, "created_at"));
        row[QStringLiteral("remembered")] = isExactlyTrue(session, "remembered");
        rows.append(row);
    }
    return rows;
}

// One session not marked as current is enough. An empty list gives false, as does a list holding
// just this device.
bool DeviceSessionsPanelModel::canRevokeOthers() const
{
    if (_busy || _ended)
        return false;
    for (const Json& session : _sessions)
        if (!isExactlyTrue(session, "is_current"))
            return true;
    return false;
}

void DeviceSessionsPanelModel::load()
{
    startQuietly(loading(), "device sessions", lcUi());
}

// Raising the generation first makes an older load or revocation stale, even one still waiting for
// its reply. `_busy` is then this load's to clear. The number is handed to `loadFor` by value,
// since `_generation` may move on during the waits.
QCoro::Task<void> DeviceSessionsPanelModel::loading()
{
    const int generation = ++_generation;
    _busy = true;
    _error.clear();
    emit changed();
    co_await loadFor(generation);
}

QCoro::Task<void> DeviceSessionsPanelModel::loadFor(int generation)
{
    qv::StaleGuard guard(this);
    guard.require([this, generation] { return _generation == generation; });
    // A local copy keeps the channel alive through both requests, even if `setClient` replaces
    // `_client` meanwhile.
    const std::shared_ptr<ApiChannel> client = _client;
    std::exception_ptr failure;
    try {
        // This is not a QvApiException, so `fail` shows the general message and does not treat the
        // session as ended.
        if (!client)
            throw std::runtime_error("no server");
        QCoro::Task<Json> asking = client->action(QStringLiteral("me"));
        const Json me = co_await std::move(asking);
        if (!guard.stillCurrent())
            co_return;
        // The account must be the one the dialog was opened for: another member counts as a lost session.
        const std::optional<qint64> id = intFromTextForm(models::field(models::field(me, "user"), "id"));
        // For a panel bound to 42, an answer of 43 becomes a 401, which `fail` turns into
        // `sessionEnded`. With `_memberId` at 0, any id from 1 up is accepted.
        if (!id || *id < 1 || (_memberId > 0 && *id != _memberId))
            throw QvApiException(unavailableMessage, 401);
        _verifiedId = *id;
        Json fields = {{"expected_user_id", *id}};
        QCoro::Task<Json> listing = client->action(QStringLiteral("device_sessions"), std::move(fields));
        const Json reply = co_await std::move(listing);
        if (!guard.stillCurrent())
            co_return;
        // The rows are replaced in one step after a successful reply, so a failed refresh leaves
        // the previous list on show beside the error.
        _sessions = models::mapList(models::field(reply, "sessions"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures arrive here too, and one from an outdated load must not overwrite the newer load's
    // error or clear its `_busy`.
    if (!guard.stillCurrent())
        co_return;
    if (failure)
        fail(failure);
    _busy = false;
    emit changed();
}

// Rethrows the stored exception to sort it by type. An API error shows its own message, and a
// status of 401 or 419 also ends the session; a 500, or an error without a status, leaves the
// panel usable. Other exceptions show `failureMessage`.
void DeviceSessionsPanelModel::fail(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        _error = error.message();
        const std::optional<int> status = error.statusCode();
        if (status && (*status == 401 || *status == 419) && !_ended) {
            // Set before the signals, so a slot that calls back finds the session ended and a
            // second 401 does not emit `sessionEnded` again.
            _ended = true;
            emit changed();
            emit sessionEnded();
        }
    } catch (...) {
        _error = failureMessage;
    }
}

// A negative index means the other devices; otherwise it is a position in the current list, so
// with three rows 3 is refused. The token ties the answer to that list: if asked at generation 4
// and a refresh makes it 5, `revoke(1, 4)` does nothing, because row 1 may now be another device.
QVariantMap DeviceSessionsPanelModel::askRevoke(int index) const
{
    if (_busy || _ended || !_verifiedId || index >= int(_sessions.size()))
        return {};
    QString title;
    if (index < 0)
        title = QStringLiteral(QV_AS_WRITTEN("Déconnecter les autres appareils ?"));
    else if (isExactlyTrue(_sessions[size_t(index)], "is_current"))
        title = QStringLiteral(QV_AS_WRITTEN("Vous déconnecter de cet appareil ?"));
    else
        title = QStringLiteral(QV_AS_WRITTEN("Déconnecter cet appareil ?"));
    return {{QStringLiteral("title"), title}, {QStringLiteral("token"), _generation}};
}

void DeviceSessionsPanelModel::revoke(int index, int token)
{
    startQuietly(revoking(index, token), "device session revocation", lcUi());
}

QCoro::Task<void> DeviceSessionsPanelModel::revoking(int index, int token)
{
    // The conditions of `askRevoke` are tested again, since a load or another revocation may have
    // started while the question was open.
    if (token != _generation || _busy || _ended || !_verifiedId || index >= int(_sessions.size()))
        co_return;
    const int generation = _generation;
    qv::StaleGuard guard(this);
    guard.require([this, generation] { return _generation == generation; });
    const std::shared_ptr<ApiChannel> client = _client;
    _busy = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    bool reload = false;
    try {
        if (!client)
            throw std::runtime_error("no server");
        Json fields = {{"expected_user_id", *_verifiedId}};
        QString action = QStringLiteral("revoke_other_device_sessions");
        if (index >= 0) {
            action = QStringLiteral("revoke_device_session");
            // Read before the first wait, while the matching token still guarantees that the index
            // points at the row the member was asked about.
            fields["session_id"] = models::field(_sessions[size_t(index)], "id");
        }
        QCoro::Task<Json> sending = client->action(action, std::move(fields));
        const Json reply = co_await std::move(sending);
        if (!guard.stillCurrent())
            co_return;
        // This device's own session is gone, so there is nothing to reload with. `_busy` is
        // cleared before the signals because this path returns without reaching the common end.
        if (isExactlyTrue(reply, "current_revoked")) {
            _sessions.clear();
            if (!_ended) {
                _ended = true;
                _busy = false;
                emit changed();
                emit sessionEnded();
                co_return;
            }
        } else {
            reload = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The reload runs outside the try block because `loadFor` handles its own failures. It also
    // raises the generation, which makes this coroutine stale, so it returns at once and leaves
    // `_busy` to the load.
    if (reload) {
        co_await loading();
        co_return;
    }
    if (!guard.stillCurrent())
        co_return;
    if (failure)
        fail(failure);
    _busy = false;
    emit changed();
}

// The value is put in text form before parsing, whatever its JSON type. In a zone two hours ahead,
// 2025-07-05 23:30 UTC is shown as 06.07.2025 01:30.
QString DeviceSessionsPanelModel::dateText(const Json& value)
{
    // The server writes its dates in UTC, also those without a zone ("2025-03-05 08:07:00").
    const std::optional<QDateTime> when = qvActivityDate(Json(toStd(qvTextForm(value))));
    if (!when)
        return QStringLiteral(QV_AS_WRITTEN("Date inconnue"));
    return when->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The comparison is case-sensitive: "windows" gives the computer, while "Windows" or an empty text
// gives the generic device.
QString DeviceSessionsPanelModel::iconOf(const QString& platform)
{
    if (platform == u"windows" || platform == u"macos" || platform == u"linux")
        return QStringLiteral("computer");
    if (platform == u"android" || platform == u"ios")
        return QStringLiteral("phone");
    return QStringLiteral("device");
}

} // namespace qv::account
