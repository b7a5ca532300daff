#pragma once
// An ongoing group call of a private group conversation, with the members who took part in it.
#include "core/json.h"

#include <QString>
#include <vector>

struct GroupCallPresence
{
    qint64 id = 0;
    qint64 conversationId = 0;
    QString status; // "ringing" or "active"
    std::vector<qv::Json> participants;

    static GroupCallPresence fromJson(const qv::Json& map); // never throws
    bool operator==(const GroupCallPresence&) const = default;
    // The count line as a French key with its {count} ("{count} membres en appel"), for the screens to
    // translate; label() is that line in French.
    QString labelKey() const;
    QString label() const;
    // The same line for any number of members (the home page's call cards count their own).
    static QString countKey(std::size_t count);
    static QString countLabel(std::size_t count);
};
