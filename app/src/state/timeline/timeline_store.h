#pragma once
// The open room's conversation: its messages and who is typing, what they were loaded for, and the message
// refreshes under way (one per room, later callers of a coalesced refresh share the running one).
#include "core/json.h"
#include "core/shared_future.h"
#include "models/qv_message.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace qv {

struct TimelineStore
{
    struct Refresh
    {
        quint64 token = 0;
        SharedFuture<void> future;
    };

    std::vector<QvMessage> messages;
    std::vector<Json> typingMembers;
    // The message scope the shown messages were loaded for.
    std::optional<QString> loadedScope;
    // The scope of the member's own last acknowledged send.
    std::optional<QString> ownSendScope;

    std::map<QString, Refresh> refreshes;
    std::map<QString, qint64> refreshSequences;
    qint64 refreshCounter = 0;
    quint64 refreshTokens = 0;

    // Another room opens (or none): nothing of the one before stays shown.
    void clearShown()
    {
        messages.clear();
        typingMembers.clear();
    }
};

} // namespace qv
