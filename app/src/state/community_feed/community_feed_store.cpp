/*
 * Registers seven sections with the refresh scheduler, each filling one field of the store from a
 * server API. A run awaits its loader through loadSection, then writes the field only while its
 * guard is still current. The sections differ just in field, loader and the announce flag, which
 * is set for the directory. Store, APIs and host are captured by pointer, so they must outlive the
 * registered sections.
 */
#include "state/community_feed/community_feed_store.h"

#include "services/api/community/community_api.h"
#include "services/api/servers/servers_api.h"
#include "state/session/refresh_scheduler.h"
#include "state/session/session_host.h"

namespace qv {

namespace {

// Loads one list into `field` of the store; a failed load keeps what was there.
template<class T>
QCoro::Task<bool> refreshInto(StaleGuard guard, CommunityFeedStore* store, T CommunityFeedStore::*field,
                              std::function<QCoro::Task<T>()> loader, SessionHost* host, bool announce)
{
    const T value = co_await loadSection<T>(guard, *host, loader, store->*field);
    if (!guard.stillCurrent())
        co_return false;
    // A list that comes back the same changes nothing shown: the end of the refresh tells the rest.
    const bool changed = !(store->*field == value);
    // No await stands between the guard check and this write, so a run that went stale while
    // loading leaves the field untouched.
    store->*field = value;
    if (announce && changed)
        host->sessionChanged();
    // True tells that the run stayed current to the end, whether or not the value changed.
    co_return true;
}

template<class T>
void addSection(RefreshScheduler& scheduler, const char* name, CommunityFeedStore* store,
                T CommunityFeedStore::*field, std::function<QCoro::Task<T>()> loader, SessionHost* host,
                bool announce = false)
{
    // Each run copies the loader into the coroutine's own parameter, so it stays alive across the
    // await.
    scheduler.add(QString::fromLatin1(name), [store, field, loader, host, announce](StaleGuard run) {
        return refreshInto<T>(std::move(run), store, field, loader, host, announce);
    });
}

} // namespace

void CommunityFeedStore::registerSections(RefreshScheduler& scheduler, SessionHost& host)
{
    using List = std::vector<Json>;
    CommunityApi* server = &_community;
    ServersApi* servers = &_servers;
    // The directory shows at once; the other lists with the end of the refresh.
    addSection<List>(scheduler, "directory", this, &CommunityFeedStore::directory,
                     [server] { return server->directory(); }, &host, true);
    addSection<List>(scheduler, "server_posts", this, &CommunityFeedStore::serverPosts,
                     [servers] { return servers->serverPosts(); }, &host);
    addSection<List>(scheduler, "advertisements", this, &CommunityFeedStore::advertisements,
                     [server] { return server->advertisements(); }, &host);
    addSection<List>(scheduler, "community_events", this, &CommunityFeedStore::communityEvents,
                     [server] { return server->communityEvents(); }, &host);
    addSection<List>(scheduler, "stories", this, &CommunityFeedStore::stories,
                     [server] { return server->stories(); }, &host);
    // A single Json value rather than a vector, so T is Json here.
    addSection<Json>(scheduler, "community_teams", this, &CommunityFeedStore::communityTeams,
                     [server] { return server->communityTeams(); }, &host);
    addSection<List>(scheduler, "gallery", this, &CommunityFeedStore::gallery,
                     [server] { return server->gallery(); }, &host);
}

} // namespace qv
