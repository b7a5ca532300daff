/*
 * Reads a group call without refusing odd input and builds its member-count line. The count is the
 * number of participants kept while reading, and {count} stays in the French key until a label
 * fills it in.
 */
#include "models/group_call_presence.h"

#include "l10n/translation_key.h"
#include "models/qv_readers.h"

using qv::Json;
using qv::models::field;

GroupCallPresence GroupCallPresence::fromJson(const Json& map)
{
    GroupCallPresence p;
    p.id = qvInt(field(map, "id"));
    p.conversationId = qvInt(field(map, "conversation_id"));
    // Any value other than "ringing" reads as active.
    p.status = field(map, "status") == "ringing" ? QStringLiteral("ringing") : QStringLiteral("active");
    const Json& list = field(map, "participants");
    if (list.is_array())
        for (const auto& e : list)
            if (e.is_object() && qvInt(field(e, "user_id")) >= 1 && field(e, "status") == "accepted")
                p.participants.push_back(e);
    return p;
}

QString GroupCallPresence::countKey(std::size_t count)
{
    // Zero takes the singular, as French does: 0 gives "0 membre en appel".
    return count >= 2 ? QStringLiteral(QV_TR_KEY("{count} membres en appel"))
                      : QStringLiteral(QV_TR_KEY("{count} membre en appel"));
}

QString GroupCallPresence::countLabel(std::size_t count)
{
    return countKey(count).replace(QStringLiteral("{count}"), QString::number(count));
}

QString GroupCallPresence::labelKey() const
{
    return countKey(participants.size());
}

QString GroupCallPresence::label() const
{
    return countLabel(participants.size());
}
