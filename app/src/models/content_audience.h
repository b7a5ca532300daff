#pragma once
// Who may see a story, a gallery image or an advertisement: friends, members of chosen servers, or both.
#include "core/json.h"

#include <QString>
#include <vector>

struct QvContentAudience
{
    QString visibility = QStringLiteral("friends"); // "friends", "servers" or "friends_and_servers"
    std::vector<qint64> serverIds;

    bool requiresServers() const { return visibility != u"friends"; }
    bool isValid() const;
    qv::Json toJson() const;
    // Never throws: anything unreadable gives "friends" with no server.
    static QvContentAudience fromJson(const qv::Json& map);
};
