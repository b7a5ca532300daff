/*
 * Keeps a stored on/off switch and the window's visibility, and turns the pair into refresh
 * periods. A change takes effect in memory first, signals changed, and only then queues its write;
 * the write waits for the first load, so reading comes before writing. Work can outlive the
 * service, so load and the write job check a guard before they touch a member after a suspension.
 */
#include "services/preferences/resource_saving_service.h"

#include "core/stale_guard.h"
#include "l10n/translation_key.h"

#include <QPointer>

using namespace qv::prefs;
using namespace std::chrono_literals;

// With refreshes every 8 s and a full one at most every 16 s, every second refresh can be full;
// when hidden and saving it is every fourth (120 / 30).
const ResourceRefreshPolicy ResourceRefreshPolicy::visible{8s, 16s, 3s};
const ResourceRefreshPolicy ResourceRefreshPolicy::hiddenSaving{30s, 120s, 60s};
const ResourceRefreshPolicy ResourceRefreshPolicy::hiddenNotSaving{8s, 60s, 3s};

namespace {

constexpr qint64 kTimeoutMs = 3000;

PreferenceFileRules savingRules()
{
    PreferenceFileRules rules;
    rules.fileName = QStringLiteral("resource-saving.json");
    rules.sizeCap = 256;
    rules.textCap = 256;
    rules.lookupTimeoutMs = kTimeoutMs;
    rules.readTimeoutMs = kTimeoutMs;
    rules.keepPath = true;
    // Never shown: the service drops a failed write.
    rules.unavailableMessage = QStringLiteral(QV_AS_WRITTEN("Préférence locale indisponible."));
    return rules;
}

} // namespace

ResourceSavingService::ResourceSavingService(AppSupportFolder& folder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _file(savingRules(), folder, clock)
{
}

ResourceRefreshPolicy ResourceSavingService::polling() const
{
    if (_appVisible)
        return ResourceRefreshPolicy::visible;
    return _enabled ? ResourceRefreshPolicy::hiddenSaving : ResourceRefreshPolicy::hiddenNotSaving;
}

QCoro::Task<void> ResourceSavingService::initialize()
{
    if (!_loading)
        _loading.emplace(load());
    const qv::SharedFuture<void> loading = *_loading;
    co_await loading;
}

QCoro::Task<void> ResourceSavingService::load()
{
    const qv::StaleGuard alive(this);
    const std::optional<qv::Json> document = co_await _file.readDocument();
    // The guard comes first because the flags are members of a service that may be gone. _changed
    // lets a choice made during the read win over the file.
    if (!alive.stillCurrent() || _disposed || _changed || !document)
        co_return;
    if (!isVersionOne(*document))
        co_return;
    const auto enabled = document->find("enabled");
    if (enabled == document->end() || !enabled->is_boolean())
        co_return;
    const bool value = enabled->get<bool>();
    if (value == _enabled)
        co_return;
    _enabled = value;
    emit changed();
}

QCoro::Task<void> ResourceSavingService::setEnabled(bool enabled)
{
    if (_disposed)
        co_return;
    // Set even when the value stays the same: setEnabled(true) over the default true must still
    // stop a pending load from applying a stored false.
    _changed = true;
    if (enabled != _enabled) {
        _enabled = enabled;
        emit changed();
    }
    // Written even without a change, since the file may hold the other value.
    qv::Json document = qv::Json::object();
    document["version"] = 1;
    document["enabled"] = enabled;
    const qv::StaleGuard alive(this);
    // Built before the co_await: g++ 12 mishandles temporaries inside a co_await expression.
    std::function<QCoro::Task<void>()> job = [alive, this, document]() -> QCoro::Task<void> {
        if (!alive.stillCurrent())
            co_return;
        co_await initialize();
        if (!alive.stillCurrent() || _disposed)
            co_return;
        QCoro::Task<void> write = withTimeout(_clock, kTimeoutMs, _file.write(document));
        co_await std::move(write);
    };
    QCoro::Task<void> queued = _writes.run(std::move(job));
    try {
        co_await std::move(queued);
    } catch (...) {
    }
}

void ResourceSavingService::setAppVisible(bool visible)
{
    if (_disposed || visible == _appVisible)
        return;
    _appVisible = visible;
    emit changed();
}

void ResourceSavingService::dispose()
{
    // Only a flag: a job still waiting sees it and stops, while a write already started runs on.
    _disposed = true;
}
