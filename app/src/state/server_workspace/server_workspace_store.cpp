#include "state/server_workspace/server_workspace_store.h"

#include "models/qv_readers.h"
#include "services/api/calls/calls_api.h"
#include "state/session/refresh_scheduler.h"
#include "state/session/session_host.h"

#include <algorithm>
#include <map>

namespace qv {

namespace {

// Each channel map of the servers' `list`, in order, as a copy naming its server ("server_id", "server_name").
template<class Visit>
void forEachChannel(const std::vector<Json>& servers, const char* list, Visit visit)
{
    for (const Json& server : servers) {
        const Json channels = server.value(list, Json());
        if (!channels.is_array())
            continue;
        for (const Json& channel : channels) {
            if (!channel.is_object())
                continue;
            Json copy = channel;
            copy["server_id"] = server.value("id", Json());
            copy["server_name"] = server.value("name", Json());
            visit(std::move(copy));
        }
    }
}

std::vector<Json> serverVoiceChannels(const std::vector<Json>& servers)
{
    std::vector<Json> out;
    forEachChannel(servers, "voice_channels", [&out](Json channel) { out.push_back(std::move(channel)); });
    return out;
}

QCoro::Task<bool> loadVoiceChannelsSection(StaleGuard guard, ServerWorkspaceStore* store, CallsApi* calls,
                                           SessionHost* host)
{
    std::function<QCoro::Task<std::vector<Json>>()> loader = [calls] { return calls->voiceChannels(); };
    const std::vector<Json> voice = co_await loadSection<std::vector<Json>>(guard, *host, loader, store->voiceChannels);
    if (!guard.stillCurrent())
        co_return false;
    const std::vector<Json> channelsBefore = store->voiceChannels;
    const std::vector<Json> serversBefore = store->servers;
    store->voiceChannels = voice;
    store->mergeVoicePresence(voice);
    // As on the call tick: the same channels and presence as before change nothing shown.
    if (store->voiceChannels != channelsBefore || store->servers != serversBefore)
        host->sessionChanged();
    co_return true;
}

} // namespace

void ServerWorkspaceStore::apply(const QvServerWorkspace& workspace)
{
    workspacesEnabled = workspace.enabled();
    contentAudiencesEnabled = workspace.contentAudiences();
    channelThemesEnabled = workspace.channelThemes();
    managementEnabled = workspace.management();
    profilesEnabled = workspace.profiles();
    servers.clear();
    if (!workspace.enabled()) {
        selectedServerId.reset();
        return;
    }
    for (const Json& server : workspace.servers()) {
        if (server.is_object())
            servers.push_back(server);
    }
    voiceChannels = serverVoiceChannels(servers);
    if (!selectedServerId || !knows(*selectedServerId)) {
        if (servers.empty())
            selectedServerId.reset();
        else
            selectedServerId = qvInt(servers.front().value("id", Json()));
    }
}

bool ServerWorkspaceStore::knows(qint64 serverId) const
{
    return std::any_of(servers.begin(), servers.end(),
                       [serverId](const Json& server) { return qvInt(server.value("id", Json())) == serverId; });
}

std::vector<QvRoom> ServerWorkspaceStore::textRooms() const
{
    std::vector<QvRoom> out;
    forEachChannel(servers, "text_channels", [&out](Json channel) {
        try {
            QvRoom room = QvRoom::fromJson(channel, QStringLiteral("public"));
            if (room.id() >= 1)
                out.push_back(std::move(room));
        } catch (const std::exception&) {
            // A channel whose text fields have the wrong type is left out.
        }
    });
    return out;
}

void ServerWorkspaceStore::mergeVoicePresence(const std::vector<Json>& reply)
{
    if (!workspacesEnabled)
        return;
    std::map<qint64, Json> byId;
    for (const Json& channel : reply) {
        if (channel.is_object())
            byId.emplace(qvNullableInt(channel.value("id", Json())).value_or(0), channel);
    }
    std::vector<Json> merged;
    merged.reserve(servers.size());
    for (const Json& server : servers) {
        Json copy = server;
        Json channels = Json::array();
        const Json old = server.value("voice_channels", Json());
        if (old.is_array()) {
            for (const Json& entry : old) {
                if (!entry.is_object())
                    continue;
                Json channel = entry;
                const auto presence = byId.find(qvInt(entry.value("id", Json())));
                // A live record naming another server, or no server (a channel of the site's own list that
                // shares the id), is not this channel: its name and presence stay out.
                const Json liveServer = presence != byId.end() ? presence->second.value("server_id", Json()) : Json();
                const bool sameServer = liveServer.is_null() || qvInt(liveServer) == qvInt(server.value("id", Json()));
                if (presence != byId.end() && sameServer) {
                    for (const auto& [name, value] : presence->second.items())
                        channel[name] = value;
                }
                channel["server_id"] = server.value("id", Json());
                channels.push_back(std::move(channel));
            }
        }
        copy["voice_channels"] = std::move(channels);
        merged.push_back(std::move(copy));
    }
    servers = std::move(merged);
    voiceChannels = serverVoiceChannels(servers);
}

void ServerWorkspaceStore::setMembers(qint64 serverId, std::vector<Json> list)
{
    membersServerId = serverId;
    members = std::move(list);
}

const std::vector<Json>& ServerWorkspaceStore::selectedServerMembers() const
{
    static const std::vector<Json> none;
    return membersServerId && membersServerId == selectedServerId ? members : none;
}

QCoro::Task<void> ServerWorkspaceStore::refreshVoiceChannels(StaleGuard current)
{
    if (_voiceChannelsRefreshing)
        co_return;
    _voiceChannelsRefreshing = true;
    // The session owns this store: after the wait, the store is used only while the session exists.
    SessionHost& host = _host;
    std::exception_ptr otherFailure;
    try {
        const std::vector<Json> list = co_await _calls.voiceChannels();
        if (current.stillCurrent()) {
            const std::vector<Json> channelsBefore = voiceChannels;
            const std::vector<Json> serversBefore = servers;
            voiceChannels = list;
            mergeVoicePresence(list);
            // The same channels and presence as before change nothing shown.
            if (voiceChannels != channelsBefore || servers != serversBefore)
                host.sessionChanged();
        }
    } catch (const QvApiException& failure) {
        if (current.stillCurrent())
            host.reportError(failure);
        if (current.owner())
            host.sessionChanged();
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (current.owner())
        _voiceChannelsRefreshing = false;
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

void ServerWorkspaceStore::registerSections(RefreshScheduler& scheduler)
{
    scheduler.add(QStringLiteral("voice_channels"), [store = this, calls = &_calls, owner = &_host](StaleGuard run) {
        return loadVoiceChannelsSection(std::move(run), store, calls, owner);
    });
}

} // namespace qv
