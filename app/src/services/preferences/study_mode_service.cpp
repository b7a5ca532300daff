/*
 * Holds one flag for the bound account and stores it in a file per account. Binding another
 * account resets the flag, signals, then reads the file; setting the flag signals and queues a
 * write. A counter rises whenever a bind, set, release or dispose takes effect, and a read applies
 * its result only if the counter has not moved since it began.
 */
#include "services/preferences/study_mode_service.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/shared_future.h"
#include "core/stale_guard.h"

namespace {

constexpr qint64 kStudyTimeoutMs = 8000;
constexpr qint64 kCap = 256;

} // namespace

StudyModeService::StudyModeService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent)
    : QObject(parent), _folder(folder), _clock(clock)
{
}

StudyModeService& StudyModeService::instance()
{
    // Made once, on the first call, and never deleted; _singleton makes dispose a no-op for it.
    static StudyModeService* service = [] {
        auto* made = new StudyModeService(qv::prefs::AppSupportFolder::standard(), qv::Clock::system());
        made->_singleton = true;
        return made;
    }();
    return *service;
}

QString StudyModeService::fileName(qint64 accountId)
{
    return QStringLiteral("study-mode-%1.json").arg(accountId);
}

qv::prefs::PreferenceFileRules StudyModeService::rules(qint64 accountId) const
{
    qv::prefs::PreferenceFileRules rules;
    rules.fileName = fileName(accountId);
    rules.sizeCap = kCap;
    rules.textCap = kCap;
    rules.lookupTimeoutMs = kStudyTimeoutMs;
    rules.readTimeoutMs = kStudyTimeoutMs;
    return rules;
}

QCoro::Task<void> StudyModeService::setAccount(std::optional<qint64> accountId)
{
    // 0 or a negative id is cleared before the comparison, so that it equals the unbound state.
    if (accountId && *accountId < 1)
        accountId.reset();
    if (_disposed || accountId == _account)
        co_return;
    // Binding 5 and then 7 on a new service takes the counter to 1 and 2; the read for 5 still
    // holds 1 and is dropped.
    const qint64 generation = ++_generation;
    _account = accountId;
    _enabled = false;
    emit changed();
    if (!accountId)
        co_return;
    qv::StaleGuard guard(this);
    guard.require([this, generation] { return !_disposed && _generation == generation; });
    // The file is looked up and read within 8 s; a later bind, release or change makes the result stale.
    auto file = std::make_shared<qv::prefs::PreferenceFile>(rules(*accountId), _folder, _clock);
    std::optional<qv::Json> document = co_await file->readDocument();
    if (!guard.stillCurrent() || !document)
        co_return;
    const qv::Json& read = *document;
    // contains must come before the index, because read is const and operator[] cannot add a
    // missing key. Anything but a stored true gives false.
    _enabled = read.is_object() && qv::prefs::isVersionOne(read) && read.contains("enabled") &&
               read["enabled"].is_boolean() && read["enabled"].get<bool>();
    emit changed();
}

QCoro::Task<void> StudyModeService::setEnabled(bool value)
{
    if (_disposed || !_account)
        co_return;
    // Makes a read in progress stale, so the stored flag cannot replace this value.
    ++_generation;
    _enabled = value;
    // Copied now, since another account may be bound by the time the job runs.
    const qint64 accountId = *_account;
    auto job = [this, accountId, value] { return write(accountId, value); };
    // The write runs even when nobody awaits it; callers may await the chain up to this write.
    const qv::SharedFuture<void> written(_writes.run(job));
    emit changed();
    co_await written;
}

QCoro::Task<void> StudyModeService::write(qint64 accountId, bool value)
{
    qv::Json document = qv::Json::object();
    document["version"] = 1;
    document["enabled"] = value;
    qv::prefs::PreferenceFile file(rules(accountId), _folder, _clock);
    try {
        co_await file.write(std::move(document));
    } catch (const std::exception& error) {
        // A failed write leaves the file as it was; later writes still run.
        qCWarning(lcState) << "study mode preference not stored:" << error.what();
    }
}

void StudyModeService::releaseAccount(qint64 accountId)
{
    if (_disposed || _account != accountId)
        return;
    ++_generation;
    _account.reset();
    _enabled = false;
}

void StudyModeService::dispose()
{
    if (_disposed || _singleton)
        return;
    _disposed = true;
    ++_generation;
}
