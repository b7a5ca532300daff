/*
 * Keeps one motion preference in memory and mirrors it to a small JSON file. The file is loaded
 * once per object through a shared future, which initialize() and each queued write wait for. A
 * choice made before the load ends wins, because the load then drops what it read. Setting a value
 * updates memory and notifies first, then writes through a serial queue, and a failed write is
 * swallowed.
 */
#include "services/preferences/app_motion_service.h"

#include "core/stale_guard.h"
#include "l10n/translation_key.h"

#include <QPointer>

using namespace qv::prefs;

namespace {

// These spellings are what the file stores; changing one would make files saved with it be
// ignored.
constexpr std::pair<AppMotionPreference, const char*> kNames[] = {
    {AppMotionPreference::system, "system"},
    {AppMotionPreference::normal, "normal"},
    {AppMotionPreference::reduced, "reduced"},
    {AppMotionPreference::off, "off"},
};

PreferenceFileRules motionRules()
{
    PreferenceFileRules rules;
    rules.fileName = QStringLiteral("interface-motion.json");
    rules.sizeCap = 256;
    rules.textCap = 256;
    rules.lookupTimeoutMs = 3000;
    // Never shown: the service drops a failed write.
    rules.unavailableMessage = QStringLiteral(QV_AS_WRITTEN("Préférence indisponible."));
    return rules;
}

} // namespace

QString appMotionPreferenceName(AppMotionPreference preference)
{
    for (const auto& [value, name] : kNames)
        if (value == preference)
            return QString::fromLatin1(name);
    // Reached only for a value outside the table.
    return QStringLiteral("system");
}

std::optional<AppMotionPreference> appMotionPreferenceFromName(const QString& name)
{
    for (const auto& [value, text] : kNames)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

QString toString(AppMotionPreference preference)
{
    return QStringLiteral("AppMotionPreference.") + appMotionPreferenceName(preference);
}

namespace {
// Kept outside instance() so that dispose() can recognise the process-wide object without creating
// it.
AppMotionService* s_appMotion = nullptr;
}

AppMotionService::AppMotionService(AppSupportFolder& folder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _file(motionRules(), folder, clock)
{
}

AppMotionService& AppMotionService::instance()
{
    if (!s_appMotion)
        s_appMotion = new AppMotionService(AppSupportFolder::standard(), qv::Clock::system());
    return *s_appMotion;
}

QCoro::Task<void> AppMotionService::initialize()
{
    // The future stays in _loading after the load ends, so a later call finds it finished and does
    // not read again.
    if (!_loading)
        _loading.emplace(load());
    const qv::SharedFuture<void> loading = *_loading;
    co_await loading;
}

QCoro::Task<void> AppMotionService::load()
{
    const qv::StaleGuard alive(this);
    const std::optional<qv::Json> document = co_await _file.readDocument();
    // The guard is asked first because the object may have gone during the read, and the other
    // tests touch its members.
    if (!alive.stillCurrent() || _disposed || _changed || !document)
        co_return;
    if (!isVersionOne(*document))
        co_return;
    const auto motion = document->find("motion");
    if (motion == document->end() || !motion->is_string())
        co_return;
    const auto value = appMotionPreferenceFromName(qv::toQString(*motion));
    // An unknown name leaves the preference as it was.
    if (!value)
        co_return;
    _preference = *value;
    emit changed();
}

QCoro::Task<void> AppMotionService::setPreference(AppMotionPreference preference)
{
    if (_disposed)
        co_return;
    // Set even when the value is unchanged: choosing `system` while a file holding "off" is still
    // loading must keep `system`.
    _changed = true;
    if (preference != _preference) {
        _preference = preference;
        emit changed();
    }
    qv::Json document = qv::Json::object();
    document["version"] = 1;
    // The document is built now, so each queued write carries the value of its own call, not a
    // later one.
    document["motion"] = qv::toStd(appMotionPreferenceName(preference));
    const qv::StaleGuard alive(this);
    // Built before the co_await: g++ 12 mishandles temporaries inside a co_await expression.
    std::function<QCoro::Task<void>()> job = [alive, this, document]() -> QCoro::Task<void> {
        if (!alive.stillCurrent())
            co_return;
        // The load must finish reading before the file is replaced.
        co_await initialize();
        if (!alive.stillCurrent() || _disposed)
            co_return;
        QCoro::Task<void> write = _file.write(document);
        co_await std::move(write);
    };
    QCoro::Task<void> queued = _writes.run(std::move(job));
    // After a failed write the new value stays in memory and the file is not retried here.
    try {
        co_await std::move(queued);
    } catch (...) {
    }
}

void AppMotionService::dispose()
{
    if (this == s_appMotion)
        return;
    _disposed = true;
}
