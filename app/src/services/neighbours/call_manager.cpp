/*
 * Keeps the client's view of calls: the active session, which setSession replaces, and the
 * incoming call, which a repeating poll refreshes. Changes to what the interface shows are
 * announced through `changed`, which stays silent after dispose. The poll suspends while the
 * server answers, so it checks the object's state again before using the result.
 */
#include "services/neighbours/call_manager.h"

#include "core/atomic_file.h"
#include "core/log.h"

#include <QDir>
#include <QPointer>

using qv::Json;

CallManager::CallManager(CallServer server, qv::Clock& clock, QObject* parent)
    : QObject(parent), _server(std::move(server)), _clock(clock)
{
}

CallManager::~CallManager() = default;

bool CallManager::waiting() const
{
    // A missing status reads as null, which differs from "ringing", so the answer is then false.
    return _call && _call->is_object() && _call->value("status", Json()) == "ringing";
}

QString CallManager::title() const
{
    if (!_voiceMode)
        return QStringLiteral("Appel Quorvane");
    QString name = QStringLiteral("Salon");
    if (_call && _call->is_object()) {
        const Json value = _call->value("name", Json());
        // A missing, non-text or blank name keeps "Salon"; trimming serves the test only, and the
        // name is shown as received.
        if (value.is_string() && !qv::toQString(value).trimmed().isEmpty())
            name = qv::toQString(value);
    }
    const bool stage = _call && _call->is_object() && _call->value("channel_kind", Json()) == "stage";
    return (stage ? QStringLiteral("Conférence · ") : QStringLiteral("Vocal · ")) + name;
}

std::vector<Json> CallManager::participants() const
{
    std::vector<Json> out;
    if (!_call || !_call->is_object())
        return out;
    const Json list = _call->value("participants", Json());
    if (!list.is_array())
        return out;
    for (const Json& element : list) {
        if (element.is_object())
            out.push_back(element);
    }
    return out;
}

void CallManager::setCurrentUser(std::optional<qint64> userId)
{
    // The incoming call and the dismissed ids belong to one member; setting the same id again
    // keeps them.
    if (userId != _currentUserId) {
        _incomingCall.reset();
        _dismissedCallIds.clear();
    }
    _currentUserId = userId;
}

void CallManager::beginIncomingPolling()
{
    if (_disposed)
        return;
    _incomingCall.reset();
    _dismissedCallIds.clear();
    // Created and connected once: a second connection would run the poll twice per tick.
    if (!_incomingTimer) {
        _incomingTimer = _clock.createTimer();
        connect(_incomingTimer.get(), &qv::Timer::timeout, this, [this] { (void)pollIncoming(); });
    }
    // The repeating timer first fires after 3000 ms, so a poll is also started at once.
    _incomingTimer->start(incomingPollMs, false);
    (void)pollIncoming();
}

void CallManager::stopIncomingPolling()
{
    if (_incomingTimer)
        _incomingTimer->stop();
    // Read before the reset, so that `changed` is emitted only if an incoming call really
    // disappears.
    const bool had = _incomingCall.has_value();
    _incomingCall.reset();
    _dismissedCallIds.clear();
    if (had && !_disposed)
        emit changed();
}

bool CallManager::incomingPollingActive() const
{
    return _incomingTimer && _incomingTimer->isActive();
}

QCoro::Task<void> CallManager::pollIncoming()
{
    if (_disposed || _polling || !_server.incomingCalls)
        co_return;
    // The manager may be destroyed during the await; this pointer then turns null and no member is
    // touched.
    QPointer<CallManager> self(this);
    // A request slower than the 3000 ms period makes later ticks return early instead of
    // overlapping it.
    _polling = true;
    std::vector<Json> calls;
    try {
        calls = co_await _server.incomingCalls();
    } catch (...) {
        if (self)
            self->_polling = false;
        co_return;
    }
    if (!self)
        co_return;
    _polling = false;
    // Polling may have stopped during the wait; a late answer would bring back the call that
    // stopping cleared.
    if (_disposed || !incomingPollingActive())
        co_return;
    std::optional<Json> next;
    for (const Json& candidate : calls) {
        const Json id = candidate.value("id", Json());
        // A call without an integer id can't be matched with the dismissed ones, so it is still
        // offered.
        if (id.is_number_integer() && _dismissedCallIds.count(id.get<qint64>()))
            continue;
        next = candidate;
        break;
    }
    // With no candidate left `next` is empty, which clears a call that has ended; an identical
    // answer emits nothing.
    if (next != _incomingCall) {
        _incomingCall = std::move(next);
        emit changed();
    }
}

QCoro::Task<void> CallManager::leave(bool notifyServer)
{
    if (!_call)
        co_return;
    // Copied first because setSession clears both the call and the voice mode, which the server
    // request still needs.
    const Json call = *_call;
    const bool voice = _voiceMode;
    setSession(std::nullopt, false);
    if (!notifyServer)
        co_return;
    const Json idValue = call.value("id", Json());
    const qint64 id = idValue.is_number_integer() ? idValue.get<qint64>() : 0;
    try {
        if (voice && _server.leaveVoiceChannel)
            co_await _server.leaveVoiceChannel(id);
        else if (!voice && _server.leaveCall)
            co_await _server.leaveCall(id);
    } catch (...) {
        const auto error = std::current_exception();
        // A 404 means the server no longer knows the session, so there is nothing left to leave;
        // other errors reach the caller.
        if (_server.statusOf && _server.statusOf(error) == 404)
            co_return;
        throw;
    }
}

QCoro::Task<void> CallManager::initializePreferences(QString folder)
{
    const auto bytes = qv::readFileCapped(QDir(folder).filePath(QStringLiteral("call-preferences.json")), 1 << 20);
    if (!bytes)
        co_return;
    const auto document = qv::tryParseJson(*bytes);
    if (document && document->is_object())
        _preferences = *document;
}

void CallManager::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (_incomingTimer)
        _incomingTimer->stop();
    _incomingCall.reset();
    _dismissedCallIds.clear();
}

void CallManager::setSession(std::optional<Json> call, bool voiceMode)
{
    _call = std::move(call);
    // Voice mode never outlasts its session: without a call it is false, whatever was passed.
    _voiceMode = _call ? voiceMode : false;
    if (!_disposed)
        emit changed();
}
