#pragma once

#include "services/api/session_cookie.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace qv {
class Clock;
class SerialQueue;
}
class PersistentCookieJar;
class PersistentSessionStorage;
class SessionSecretBox;

// The member's cookie jar: persistent cookies on disk under "<root>/ie0_ps0", session cookies in memory.
// Every operation runs in one serial queue; a generation counter moved by deleteAll lets replies of
// requests sent earlier be told apart; cookies of the older layout ("ie0_ps1", which also kept session
// cookies on disk) are migrated once per host at its first https request.
class PersistentSessionCookieJar
{
public:
    explicit PersistentSessionCookieJar(QString root, qv::Clock* clock = nullptr,
                                        std::shared_ptr<SessionSecretBox> box = nullptr);
    ~PersistentSessionCookieJar();

    QCoro::Task<std::vector<SessionCookie>> loadForRequest(QUrl url);
    QCoro::Task<void> saveFromResponse(QUrl url, std::vector<SessionCookie> cookies);
    // Advances the generation at once, then (queued) empties both stores and disables the older one.
    QCoro::Task<void> deleteAll();
    qint64 quorvaneCookieGeneration() const { return _generation; }

    QString root() const { return _root; }

private:
    QCoro::Task<std::vector<SessionCookie>> loadStep(QUrl url);
    QCoro::Task<void> saveStep(QUrl url, std::vector<SessionCookie> cookies);
    QCoro::Task<void> deleteAllStep();
    void _prepare(const QUrl& url);
    void _migrateLegacy(const QUrl& url);
    static QString _migrationMarker(const QUrl& url);

    QString _root;
    qv::Clock& _clock;
    std::shared_ptr<SessionSecretBox> _box;
    std::shared_ptr<PersistentSessionStorage> _storage;
    std::unique_ptr<PersistentCookieJar> _current;
    std::shared_ptr<PersistentSessionStorage> _legacyStorage;
    std::unique_ptr<PersistentCookieJar> _legacy;
    qint64 _generation = 0;
    QSet<QString> _migratedHosts;
    std::unique_ptr<qv::SerialQueue> _queue;
};
