#pragma once
// The community sections the home screens show: the member directory, server posts, advertisements, events,
// stories, teams and the gallery, each loaded by the full refresh.
#include "core/json.h"

#include <vector>

class CommunityApi;
class ServersApi;

namespace qv {

class RefreshScheduler;
class SessionHost;

struct CommunityFeedStore
{
    CommunityFeedStore(CommunityApi& community, ServersApi& servers) : _community(community), _servers(servers) {}

    std::vector<Json> directory;
    std::vector<Json> serverPosts;
    std::vector<Json> advertisements;
    std::vector<Json> communityEvents;
    std::vector<Json> stories;
    Json communityTeams = Json::object();
    std::vector<Json> gallery;

    // One section per list, in the order above.
    void registerSections(RefreshScheduler& scheduler, SessionHost& host);

private:
    CommunityApi& _community;
    ServersApi& _servers;
};

} // namespace qv
