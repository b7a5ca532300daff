/*
 * Keeps the masking switches as one value that is replaced as a whole, answers from memory whether
 * a kind of content is hidden, and stores the full set on each update. The first load fills the
 * value from the file unless an update came first; updates queue their writes, which wait for that
 * load. A process-wide instance is created on demand and ignores dispose.
 */
#include "services/preferences/streamer_mode_service.h"

#include "core/stale_guard.h"

#include <QPointer>

using namespace qv::prefs;

namespace {

StreamerModeService* s_streamerMode = nullptr;

PreferenceFileRules streamerRules()
{
    PreferenceFileRules rules;
    rules.fileName = QStringLiteral("streamer-mode.json");
    rules.sizeCap = 4096;
    rules.textCap = 4096;
    rules.lookupTimeoutMs = 8000;
    rules.readTimeoutMs = 8000;
    rules.keepPath = true;
    return rules;
}

// A missing key or another type gives the fallback: "enabled": 1 is a number, so it does not
// switch the mode on.
bool boolAt(const qv::Json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

} // namespace

// The initialisers go by position, so they must follow the order of the struct's fields; all are
// bool, and a swap would compile unnoticed.
StreamerModeConfig StreamerModeConfig::copyWith(const Changes& c) const
{
    return {c.enabled.value_or(enabled), c.hidePersonal.value_or(hidePersonal), c.hideInvites.value_or(hideInvites),
            c.hidePrivate.value_or(hidePrivate), c.muteNotifications.value_or(muteNotifications)};
}

qv::Json StreamerModeConfig::toJson() const
{
    qv::Json json = qv::Json::object();
    json["version"] = 1;
    json["enabled"] = enabled;
    json["hidePersonal"] = hidePersonal;
    json["hideInvites"] = hideInvites;
    json["hidePrivate"] = hidePrivate;
    json["muteNotifications"] = muteNotifications;
    return json;
}

// For example {"version":1,"enabled":true,"hideInvites":0} gives enabled true and hideInvites
// true, its default, while version 2 gives the defaults throughout, with the mode off.
StreamerModeConfig StreamerModeConfig::fromJson(const qv::Json& value)
{
    const StreamerModeConfig defaults;
    if (!isVersionOne(value))
        return defaults;
    return {boolAt(value, "enabled", defaults.enabled), boolAt(value, "hidePersonal", defaults.hidePersonal),
            boolAt(value, "hideInvites", defaults.hideInvites), boolAt(value, "hidePrivate", defaults.hidePrivate),
            boolAt(value, "muteNotifications", defaults.muteNotifications)};
}

StreamerModeService::StreamerModeService(AppSupportFolder& folder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _file(streamerRules(), folder, clock)
{
}

StreamerModeService& StreamerModeService::instance()
{
    if (!s_streamerMode)
        s_streamerMode = new StreamerModeService(AppSupportFolder::standard(), qv::Clock::system());
    return *s_streamerMode;
}

bool StreamerModeService::protects(StreamerSensitiveKind kind) const
{
    if (!_config.enabled)
        return false;
    switch (kind) {
    case StreamerSensitiveKind::personal:
        return _config.hidePersonal;
    case StreamerSensitiveKind::invites:
        return _config.hideInvites;
    case StreamerSensitiveKind::private_:
        return _config.hidePrivate;
    }
    // Reached only for a value outside the enumeration; without a default label, compilers can
    // warn when a new kind is not handled.
    return false;
}

QCoro::Task<void> StreamerModeService::initialize()
{
    if (!_loading)
        _loading.emplace(load());
    const qv::SharedFuture<void> loading = *_loading;
    co_await loading;
}

QCoro::Task<void> StreamerModeService::load()
{
    const qv::StaleGuard alive(this);
    const std::optional<qv::Json> document = co_await _file.readDocument();
    if (!alive.stillCurrent() || _disposed || _changed || !document)
        co_return;
    _config = StreamerModeConfig::fromJson(*document);
    emit changed();
}

QCoro::Task<void> StreamerModeService::update(StreamerModeConfig::Changes changes)
{
    if (_disposed)
        co_return;
    _changed = true;
    _config = _config.copyWith(changes);
    // A snapshot per update: of two quick updates, each job writes its own state in turn, so the
    // later one is written last.
    const qv::Json document = _config.toJson();
    const qv::StaleGuard alive(this);
    std::function<QCoro::Task<void>()> job = [alive, this, document]() -> QCoro::Task<void> {
        if (!alive.stillCurrent())
            co_return;
        co_await initialize();
        if (!alive.stillCurrent() || _disposed)
            co_return;
        QCoro::Task<void> write = _file.write(document);
        co_await std::move(write);
    };
    QCoro::Task<void> write = _writes.run(std::move(job));
    // Signalled after queueing, so that an update made from a slot gets its write behind this one.
    emit changed();
    try {
        co_await std::move(write);
    } catch (...) {
    }
}

void StreamerModeService::dispose()
{
    if (this == s_streamerMode)
        return;
    _disposed = true;
}
