#pragma once
// The member's servers as the "rooms" reply describes them: the workspace flags, each server with its text
// and voice channels, the selected server, and the voice channels with who is in them.
#include "core/json.h"
#include "core/stale_guard.h"
#include "models/qv_room.h"
#include "models/server_workspace.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class CallsApi;

namespace qv {

class RefreshScheduler;
class SessionHost;

struct ServerWorkspaceStore
{
    ServerWorkspaceStore(CallsApi& calls, SessionHost& host) : _calls(calls), _host(host) {}

    std::vector<Json> servers;
    bool workspacesEnabled = false;
    bool contentAudiencesEnabled = false;
    bool channelThemesEnabled = false;
    bool managementEnabled = false;
    bool profilesEnabled = false;
    std::optional<qint64> selectedServerId;
    std::vector<Json> voiceChannels;
    // The member maps of one server, as its member list loaded them; shown while that server is selected.
    std::optional<qint64> membersServerId;
    std::vector<Json> members;

    // Takes the flags and, when the workspace is on, its servers (keeping the selected one when it is still
    // there, else the first); when it is off, no server is kept.
    void apply(const QvServerWorkspace& workspace);
    bool knows(qint64 serverId) const;
    // The servers' text channels as public rooms, in order; a channel that cannot be read is left out.
    std::vector<QvRoom> textRooms() const;
    // Merges the presence of the "voice_channels" reply into the servers' voice channels.
    void mergeVoicePresence(const std::vector<Json>& reply);
    void setMembers(qint64 serverId, std::vector<Json> list);
    // The selected server's members, or none when they were loaded for another server.
    const std::vector<Json>& selectedServerMembers() const;

    // Loads the voice channels with who is in them and stores them while `current` (a guard over the session
    // that owns this store) holds; a server failure is reported then. One load at a time.
    QCoro::Task<void> refreshVoiceChannels(StaleGuard current);

    // The voice channels section of the full refresh.
    void registerSections(RefreshScheduler& scheduler);

private:
    CallsApi& _calls;
    SessionHost& _host;
    bool _voiceChannelsRefreshing = false;
};

} // namespace qv
