#include "services/api/persistent_session_cookie_jar.h"

#include "core/clock.h"
#include "core/serial_queue.h"
#include "l10n/translation_key.h"
#include "services/api/persistent_cookie_jar.h"
#include "services/api/persistent_session_storage.h"
#include "services/api/session_secret_box.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString legacyDisabledKey = QStringLiteral(".legacy-disabled-v2");

}  // namespace

PersistentSessionCookieJar::PersistentSessionCookieJar(QString root, qv::Clock* clock,
                                                       std::shared_ptr<SessionSecretBox> box)
    : _root(std::move(root)),
      _clock(clock ? *clock : qv::Clock::system()),
      _box(box ? std::move(box) : std::shared_ptr<SessionSecretBox>(makePlatformSecretBox())),
      _storage(std::make_shared<PersistentSessionStorage>(_root, _box)),
      _current(std::make_unique<PersistentCookieJar>(_storage, false, _clock)),
      _legacyStorage(std::make_shared<PersistentSessionStorage>(_root, _box)),
      _legacy(std::make_unique<PersistentCookieJar>(_legacyStorage, true, _clock)),
      _queue(std::make_unique<qv::SerialQueue>())
{
}

PersistentSessionCookieJar::~PersistentSessionCookieJar() = default;

QCoro::Task<std::vector<SessionCookie>> PersistentSessionCookieJar::loadForRequest(QUrl url)
{
    auto job = [this, url]() { return loadStep(url); };
    return _queue->run(job);
}

QCoro::Task<void> PersistentSessionCookieJar::saveFromResponse(QUrl url, std::vector<SessionCookie> cookies)
{
    auto job = [this, url, cookies]() { return saveStep(url, cookies); };
    return _queue->run(job);
}

QCoro::Task<void> PersistentSessionCookieJar::deleteAll()
{
    ++_generation;
    auto job = [this]() { return deleteAllStep(); };
    return _queue->run(job);
}

QCoro::Task<std::vector<SessionCookie>> PersistentSessionCookieJar::loadStep(QUrl url)
{
    _prepare(url);
    std::vector<SessionCookie> cookies;
    for (const JarCookie& found : _current->load(url))
        cookies.push_back(found.stored.cookie);
    co_return cookies;
}

QCoro::Task<void> PersistentSessionCookieJar::saveStep(QUrl url, std::vector<SessionCookie> cookies)
{
    _prepare(url);
    _current->save(url, cookies);
    co_return;
}

QCoro::Task<void> PersistentSessionCookieJar::deleteAllStep()
{
    // The current store is emptied even when an earlier step fails: a sign-out must not leave the
    // session on disk. The first failure is reported afterwards.
    std::exception_ptr failure;
    try {
        _current->reload();
        _storage->write(legacyDisabledKey, QStringLiteral("1"));
        _legacy->deleteAll();
    } catch (...) {
        failure = std::current_exception();
    }
    _current->deleteAll();
    if (failure)
        std::rethrow_exception(failure);
    co_return;
}

void PersistentSessionCookieJar::_prepare(const QUrl& url)
{
    if (url.scheme() != QLatin1String("https"))
        return;
    try {
        _migrateLegacy(url);
    } catch (...) {
        _current->rollBack(url.host());
        throw;
    }
}

QString PersistentSessionCookieJar::_migrationMarker(const QUrl& url)
{
    const QByteArray digest =
        QCryptographicHash::hash(url.host().toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral(".migrated-v2-") + QString::fromLatin1(digest);
}

void PersistentSessionCookieJar::_migrateLegacy(const QUrl& url)
{
    const QString host = url.host();
    if (_migratedHosts.contains(host))
        return;
    const std::vector<JarCookie> live = _current->load(url);
    const QString marker = _migrationMarker(url);
    if (_storage->read(legacyDisabledKey) == QStringLiteral("1") || _storage->read(marker) == QStringLiteral("1")) {
        _migratedHosts.insert(host);
        return;
    }

    const std::vector<JarCookie> older = _legacy->load(url);
    if (older.empty()) {
        // Nothing to copy and nothing to delete: no marker, so a fresh profile's first request writes no
        // file (the marker's synced write sat between the start-up check and the sign-in page). Nothing
        // writes the older store any more, so a later start finds it empty again at the price of a read.
        _migratedHosts.insert(host);
        return;
    }
    const qint64 now = _clock.nowUtc().toSecsSinceEpoch();
    const bool https = url.scheme() == QLatin1String("https");
    std::vector<SessionCookie> copies;
    for (const JarCookie& old : older) {
        const SessionCookie& cookie = old.stored.cookie;
        if (!cookie.isPersistent())
            continue;  // session cookies never outlive the process that received them
        if (cookie.secure && !https)
            continue;
        const bool shadowed = std::any_of(live.begin(), live.end(), [&](const JarCookie& current) {
            return current.stored.cookie.name == cookie.name && current.path == old.path && current.domain == old.domain;
        });
        if (shadowed)
            continue;
        auto copy = SessionCookie::parse(cookie.toSetCookie());
        if (!copy)
            continue;
        if (copy->maxAge) {
            const QDateTime expiry = QDateTime::fromSecsSinceEpoch(old.stored.creationSeconds, QTimeZone::utc())
                                         .addSecs(*copy->maxAge);
            if (!expiry.isValid())
                throw SessionStorageError(QStringLiteral(QV_TR_KEY("Expiration de session invalide.")));
            if (!copy->expires || expiry < *copy->expires)
                copy->expires = expiry;
            copy->maxAge.reset();
        }
        if (!copy->expires || copy->expires->toSecsSinceEpoch() <= now)
            continue;
        // Keep the place it had: a path left implicit would otherwise follow this request's path.
        copy->path = old.path;
        copies.push_back(*copy);
    }

    if (!copies.empty()) {
        _current->save(url, copies);
        PersistentCookieJar reread(_storage, false, _clock);
        const std::vector<JarCookie> stored = reread.load(url);
        for (const SessionCookie& copy : copies) {
            const QString domain = copy.hasDomain() ? copy.bareDomain() : QString();
            const bool found = std::any_of(stored.begin(), stored.end(), [&](const JarCookie& candidate) {
                return candidate.stored.cookie.name == copy.name && candidate.stored.cookie.value == copy.value
                    && candidate.path == copy.path && candidate.domain == domain;
            });
            if (!found)
                throw SessionStorageError(QStringLiteral(QV_TR_KEY("La connexion n’a pas pu être conservée.")));
        }
    }

    _storage->write(marker, QStringLiteral("1"));
    _migratedHosts.insert(host);
    _legacy->deleteForHost(host);
}
