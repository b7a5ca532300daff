#pragma once
// The two short activity lists of the home page: group calls going on in the member's group conversations
// and the next community events of their servers. Pure functions of the controller's lists and the time.
#include "core/json.h"
#include "models/group_call_presence.h"
#include "models/qv_room.h"

#include <QDateTime>
#include <optional>
#include <utility>
#include <vector>

struct QvHomeGroupCall
{
    QvRoom room;
    qint64 callId = 0;
    std::vector<qv::Json> participants;
    bool ringing = false;
    // "2 membres en appel" in French; the screens translate GroupCallPresence::countKey.
    QString label() const;
};

struct QvHomeEvent
{
    qv::Json event;
    QDateTime startsAt;
    QString serverName; // defaultServerName() for a server without a name
    bool live = false;
    // The name of a server without one: a French key the screens translate.
    static QString defaultServerName();
};

// Presence entries keyed by conversation id, in the order they were received.
using QvGroupCallPresences = std::vector<std::pair<qint64, GroupCallPresence>>;

bool qvHomeGroupCallsFresh(const std::optional<QDateTime>& fetchedAt, const QDateTime& now);
std::vector<QvHomeGroupCall> qvHomeActiveGroupCalls(const QvGroupCallPresences& presences,
                                                    const std::optional<QDateTime>& fetchedAt, const QDateTime& now,
                                                    const std::vector<QvRoom>& privateConversations);
std::vector<QvHomeEvent> qvHomeUpcomingEvents(const std::vector<qv::Json>& events, const QDateTime& now,
                                              const std::vector<qv::Json>& servers,
                                              const std::vector<qv::Json>& voiceChannels);
// Strict reader of the server's event times.
std::optional<QDateTime> qvHomeEventDate(const qv::Json& value);
