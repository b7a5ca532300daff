#pragma once
// The validated snapshot of the servers part of the "rooms" reply: the feature flags the server announces and
// the member's servers with their channels. One bad server or channel rejects the whole reply.
#include "core/json.h"

#include <QString>
#include <vector>

class QvServerWorkspace
{
public:
    // The empty workspace: every flag off, no server.
    QvServerWorkspace() = default;
    // Throws QvFormatError with an English text the member never sees.
    static QvServerWorkspace fromRooms(const qv::Json& reply);

    bool enabled() const { return _enabled; }
    bool contentAudiences() const { return _contentAudiences; }
    bool channelThemes() const { return _channelThemes; }
    bool management() const { return _management; }
    bool profiles() const { return _profiles; }
    bool moderation() const { return _moderation; }
    const std::vector<qv::Json>& servers() const { return _servers; }
    // The same flags with another server list (a server action's reply), checked as a "rooms" reply's is.
    QvServerWorkspace withServers(const std::vector<qv::Json>& servers) const;

private:
    bool _enabled = false;
    bool _contentAudiences = false;
    bool _channelThemes = false;
    bool _management = false;
    bool _profiles = false;
    bool _moderation = false;
    std::vector<qv::Json> _servers;
};

// True when the server entry's `permissions` grants the key (read leniently).
bool qvServerPermission(const qv::Json& server, const QString& key);
