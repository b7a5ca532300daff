#pragma once
// The community sections the home screens show: the member directory, server posts, advertisements, events,
// stories, teams and the gallery, each loaded by the full refresh.
#include "core/json.h"

#include <vector>

class ControllerApi;

namespace qv {

class RefreshScheduler;
class SessionHost;

struct CommunityFeedStore
{
    std::vector<Json> directory;
    std::vector<Json> serverPosts;
    std::vector<Json> advertisements;
    std::vector<Json> communityEvents;
    std::vector<Json> stories;
    Json communityTeams = Json::object();
    std::vector<Json> gallery;

    // One section per list, in the order above.
    void registerSections(RefreshScheduler& scheduler, ControllerApi& api, SessionHost& host);
};

} // namespace qv
