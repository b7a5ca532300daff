#pragma once

#include "services/api/session_cookie.h"

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qv {
class Clock;
}
class PersistentSessionStorage;

// A cookie found for a request, with where the jar keeps it.
struct JarCookie
{
    StoredCookie stored;
    QString path;    // the path it is kept under
    QString domain;  // the domain (no leading dot) for a domain cookie, empty for a host-only cookie
};

// A cookie jar kept in memory and written through a storage object: host-only cookies per host (one
// file each, listed in ".index") and domain cookies (".domains"). Session cookies reach the disk only
// when the jar is built to keep them there. Files are read lazily: ".index" and ".domains" at the first
// operation, a host's file at the first request to that host. Synchronous; callers order its use.
class PersistentCookieJar
{
public:
    PersistentCookieJar(std::shared_ptr<PersistentSessionStorage> storage, bool persistSession, qv::Clock& clock);

    // The cookies for a request to the address: host-only cookies of exactly its host and domain cookies
    // matching it, on a matching path, not expired, Secure ones only over https.
    std::vector<JarCookie> load(const QUrl& url);
    // Stores the cookies a response to the address set (an expired one removes its stored twin) and
    // writes the files that changed. A Domain that does not match the address's host is refused.
    void save(const QUrl& url, const std::vector<SessionCookie>& cookies);
    // Empties the memory and deletes every host file listed in ".index", then ".index" and ".domains".
    void deleteAll();
    // Removes the host's host-only cookies and the domain cookies matching the host, memory and files.
    void deleteForHost(const QString& host);
    // Forgets the host's host-only cookies and every domain cookie held in memory, then reads the
    // store's files again (failures of that reading are ignored).
    void rollBack(const QString& host);
    // Forgets everything held in memory; the files are read again at the next operation.
    void reload();

private:
    using PathMap = std::map<QString, std::map<QString, StoredCookie>>;  // path → name → cookie

    void ensureInit();
    void readIndexAndDomains();
    void ensureHostLoaded(const QString& host);
    void writeIndex();
    void writeDomains();
    void writeHost(const QString& host);
    bool keepOnDisk(const StoredCookie& cookie, qint64 now) const;
    qint64 nowSeconds() const;

    std::shared_ptr<PersistentSessionStorage> _storage;
    bool _persistSession;
    qv::Clock& _clock;
    bool _initialized = false;
    std::set<QString> _index;
    std::set<QString> _loadedHosts;
    std::map<QString, PathMap> _hostCookies;
    std::map<QString, PathMap> _domainCookies;
};
