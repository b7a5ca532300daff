#include "services/api/persistent_cookie_jar.h"

#include "core/clock.h"
#include "core/json.h"
#include "l10n/translation_key.h"
#include "services/api/persistent_session_storage.h"

namespace {

const QString indexKey = QStringLiteral(".index");
const QString domainsKey = QStringLiteral(".domains");

// path → name → stored text; none when the value does not have that shape.
std::optional<std::map<QString, std::map<QString, StoredCookie>>> readPathMap(const qv::Json& value, qint64 nowSeconds)
{
    if (!value.is_object())
        return std::nullopt;
    std::map<QString, std::map<QString, StoredCookie>> paths;
    for (const auto& [path, names] : value.items()) {
        if (!names.is_object())
            return std::nullopt;
        auto& byName = paths[QString::fromStdString(path)];
        for (const auto& [name, text] : names.items()) {
            if (!text.is_string())
                return std::nullopt;
            // A single unreadable cookie is dropped; the rest of the file stays usable.
            if (auto stored = StoredCookie::fromStored(QString::fromStdString(text.get<std::string>()), nowSeconds))
                byName[QString::fromStdString(name)] = *stored;
        }
    }
    return paths;
}

}  // namespace

PersistentCookieJar::PersistentCookieJar(std::shared_ptr<PersistentSessionStorage> storage, bool persistSession,
                                         qv::Clock& clock)
    : _storage(std::move(storage)), _persistSession(persistSession), _clock(clock)
{
}

qint64 PersistentCookieJar::nowSeconds() const
{
    return _clock.nowUtc().toSecsSinceEpoch();
}

bool PersistentCookieJar::keepOnDisk(const StoredCookie& cookie, qint64 now) const
{
    return !cookie.expired(now) && (_persistSession || cookie.cookie.isPersistent());
}

void PersistentCookieJar::ensureInit()
{
    if (_initialized)
        return;
    _storage->init(_persistSession, false);
    readIndexAndDomains();
    _initialized = true;
}

void PersistentCookieJar::readIndexAndDomains()
{
    _index.clear();
    if (auto text = _storage->read(indexKey)) {
        const auto json = qv::tryParseJson(text->toUtf8());
        bool valid = json && json->is_array();
        if (valid) {
            for (const auto& host : *json) {
                if (!host.is_string()) {
                    valid = false;
                    break;
                }
                // A name that cannot be a storage key never had a file: leave it out.
                const QString name = QString::fromStdString(host.get<std::string>());
                if (PersistentSessionStorage::isValidKey(name))
                    _index.insert(name);
            }
        }
        if (!valid) {
            _index.clear();
            _storage->remove(indexKey);
        }
    }
    _domainCookies.clear();
    if (auto text = _storage->read(domainsKey)) {
        const auto json = qv::tryParseJson(text->toUtf8());
        bool valid = json && json->is_object();
        if (valid) {
            for (const auto& [domain, paths] : json->items()) {
                auto read = readPathMap(paths, nowSeconds());
                if (!read) {
                    valid = false;
                    break;
                }
                _domainCookies[QString::fromStdString(domain)] = std::move(*read);
            }
        }
        if (!valid) {
            _domainCookies.clear();
            _storage->remove(domainsKey);
        }
    }
}

void PersistentCookieJar::ensureHostLoaded(const QString& host)
{
    if (_loadedHosts.contains(host))
        return;
    if (_index.contains(host)) {
        if (auto text = _storage->read(host)) {
            const auto json = qv::tryParseJson(text->toUtf8());
            auto read = json ? readPathMap(*json, nowSeconds()) : std::nullopt;
            if (!read) {
                // A damaged host file is dropped; the request that found it fails this once.
                _storage->remove(host);
                _loadedHosts.insert(host);
                throw SessionStorageError(QStringLiteral(QV_TR_KEY("Session illisible.")));
            }
            // Cookies set in this process before the file was read win over the file's.
            auto& memory = _hostCookies[host];
            for (auto& [path, names] : *read) {
                for (auto& [name, cookie] : names)
                    memory[path].try_emplace(name, cookie);
            }
        }
    }
    _loadedHosts.insert(host);
}

std::vector<JarCookie> PersistentCookieJar::load(const QUrl& url)
{
    ensureInit();
    const QString host = url.host();
    ensureHostLoaded(host);
    const QString requestPath = url.path(QUrl::FullyEncoded);
    const bool https = url.scheme() == QLatin1String("https");
    const qint64 now = nowSeconds();
    std::vector<JarCookie> found;
    auto consider = [&](const QString& path, const StoredCookie& cookie, const QString& domain) {
        if (!cookiePathMatches(requestPath, path))
            return;
        if (cookie.cookie.secure && !https)
            return;
        if (cookie.expired(now))
            return;
        found.push_back({cookie, path, domain});
    };
    if (auto it = _hostCookies.find(host); it != _hostCookies.end()) {
        for (const auto& [path, names] : it->second) {
            for (const auto& [name, cookie] : names)
                consider(path, cookie, QString());
        }
    }
    for (const auto& [domain, paths] : _domainCookies) {
        if (!cookieDomainMatches(host, domain))
            continue;
        for (const auto& [path, names] : paths) {
            for (const auto& [name, cookie] : names)
                consider(path, cookie, domain);
        }
    }
    return found;
}

void PersistentCookieJar::save(const QUrl& url, const std::vector<SessionCookie>& cookies)
{
    ensureInit();
    const QString host = url.host();
    ensureHostLoaded(host);
    const qint64 now = nowSeconds();
    bool hostTouched = false;
    bool domainTouched = false;
    for (const SessionCookie& cookie : cookies) {
        std::map<QString, StoredCookie>* target = nullptr;
        if (cookie.hasDomain()) {
            const QString domain = cookie.bareDomain();
            // A server may only set cookies for its own host or a domain that contains it.
            if (!cookieDomainMatches(host, domain))
                continue;
            target = &_domainCookies[domain][cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path];
            domainTouched = true;
        } else {
            target = &_hostCookies[host][cookie.path.isEmpty() ? defaultCookiePath(url) : cookie.path];
            hostTouched = true;
        }
        const StoredCookie stored{cookie, now};
        if (stored.expired(now))
            target->erase(cookie.name);
        else
            (*target)[cookie.name] = stored;
    }
    if (hostTouched) {
        if (!_index.contains(host)) {
            _index.insert(host);
            writeIndex();
        }
        writeHost(host);
    }
    if (domainTouched)
        writeDomains();
}

void PersistentCookieJar::writeIndex()
{
    qv::Json hosts = qv::Json::array();
    for (const QString& host : _index)
        hosts.push_back(host.toStdString());
    _storage->write(indexKey, QString::fromUtf8(qv::dumpJson(hosts)));
}

namespace {

qv::Json pathMapJson(const std::map<QString, std::map<QString, StoredCookie>>& paths,
                     const std::function<bool(const StoredCookie&)>& keep)
{
    qv::Json json = qv::Json::object();
    for (const auto& [path, names] : paths) {
        qv::Json byName = qv::Json::object();
        for (const auto& [name, cookie] : names) {
            if (keep(cookie))
                byName[name.toStdString()] = cookie.toStored().toStdString();
        }
        if (!byName.empty())
            json[path.toStdString()] = std::move(byName);
    }
    return json;
}

}  // namespace

void PersistentCookieJar::writeHost(const QString& host)
{
    const qint64 now = nowSeconds();
    const auto keep = [&](const StoredCookie& cookie) { return keepOnDisk(cookie, now); };
    _storage->write(host, QString::fromUtf8(qv::dumpJson(pathMapJson(_hostCookies[host], keep))));
}

void PersistentCookieJar::writeDomains()
{
    const qint64 now = nowSeconds();
    const auto keep = [&](const StoredCookie& cookie) { return keepOnDisk(cookie, now); };
    qv::Json json = qv::Json::object();
    for (const auto& [domain, paths] : _domainCookies) {
        qv::Json byPath = pathMapJson(paths, keep);
        if (!byPath.empty())
            json[domain.toStdString()] = std::move(byPath);
    }
    _storage->write(domainsKey, QString::fromUtf8(qv::dumpJson(json)));
}

void PersistentCookieJar::deleteAll()
{
    ensureInit();
    const std::set<QString> hosts = _index;
    _hostCookies.clear();
    _domainCookies.clear();
    _index.clear();
    _loadedHosts.clear();
    QStringList keys;
    for (const QString& host : hosts)
        keys.append(host);
    keys.append(indexKey);
    keys.append(domainsKey);
    _storage->removeAll(keys);
}

void PersistentCookieJar::deleteForHost(const QString& host)
{
    ensureInit();
    _hostCookies.erase(host);
    _loadedHosts.insert(host);
    bool domainsChanged = false;
    for (auto it = _domainCookies.begin(); it != _domainCookies.end();) {
        if (cookieDomainMatches(host, it->first)) {
            it = _domainCookies.erase(it);
            domainsChanged = true;
        } else {
            ++it;
        }
    }
    if (_index.erase(host) > 0) {
        _storage->remove(host);
        writeIndex();
    }
    if (domainsChanged)
        writeDomains();
}

void PersistentCookieJar::rollBack(const QString& host)
{
    _hostCookies.erase(host);
    _loadedHosts.erase(host);
    _domainCookies.clear();
    try {
        if (!_initialized)
            ensureInit();
        else
            readIndexAndDomains();
    } catch (const std::exception&) {
        // The files stay as they are; the next operation tries again.
    }
}

void PersistentCookieJar::reload()
{
    _initialized = false;
    _index.clear();
    _loadedHosts.clear();
    _hostCookies.clear();
    _domainCookies.clear();
    ensureInit();
}
