/*
 * Filters and ranks the home page's group calls and upcoming events, cutting both lists to three
 * entries. The two builders follow the same path: index by id what the member has (group rooms, or
 * viewable servers and voice channels), walk the received entries, drop those that fail a check,
 * then sort and trim. Event times go through qvHomeEventDate, which refuses a malformed text, so a
 * bad entry costs only itself. Nothing is kept between calls, and the caller supplies the current
 * time.
 */
#include "models/windows_home_overview.h"

#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using qv::Json;
using qv::models::field;

QString QvHomeGroupCall::label() const
{
    return GroupCallPresence::countLabel(participants.size());
}

QString QvHomeEvent::defaultServerName()
{
    return QStringLiteral(QV_TR_KEY("Serveur"));
}

// The age is counted in milliseconds and 30 s is still fresh: 30'000 passes, 30'001 does not. A
// missing time or one later than now is not fresh, and the home page then gets no calls at all.
bool qvHomeGroupCallsFresh(const std::optional<QDateTime>& fetchedAt, const QDateTime& now)
{
    if (!fetchedAt)
        return false;
    const qint64 age = fetchedAt->toUTC().msecsTo(now.toUTC());
    return age >= 0 && age <= 30'000;
}

std::vector<QvHomeGroupCall> qvHomeActiveGroupCalls(const QvGroupCallPresences& presences,
                                                    const std::optional<QDateTime>& fetchedAt, const QDateTime& now,
                                                    const std::vector<QvRoom>& privateConversations)
{
    std::vector<QvHomeGroupCall> calls;
    if (!qvHomeGroupCallsFresh(fetchedAt, now))
        return calls;
    // Holds pointers into privateConversations, so the map must not outlive that list; the rooms
    // are copied only into the result.
    QHash<qint64, const QvRoom*> rooms;
    for (const auto& room : privateConversations)
        if (room.id() >= 1 && room.type() == u"private" && room.isGroup())
            rooms.insert(room.id(), &room);
    for (const auto& [conversationId, presence] : presences) {
        const QvRoom* room = rooms.value(conversationId, nullptr);
        if (!room || presence.id <= 0 || presence.conversationId != room->id())
            continue;
        if (presence.status != u"active" && presence.status != u"ringing")
            continue;
        std::vector<Json> participants;
        std::vector<qint64> userIds;
        for (const auto& p : presence.participants) {
            const auto userId = qvNullableInt(field(p, "user_id"));
            if (!userId || *userId <= 0 || field(p, "status") != "accepted")
                continue;
            // A user listed twice keeps the first position but takes the latest accepted entry:
            // users 5, 8, 5 give 5 (third entry) then 8. userIds and participants grow together,
            // so an index in one is valid in the other.
            const auto at = std::find(userIds.begin(), userIds.end(), *userId);
            if (at == userIds.end()) {
                userIds.push_back(*userId);
                participants.push_back(p);
            } else {
                participants[size_t(at - userIds.begin())] = p;
            }
        }
        if (participants.empty())
            continue;
        calls.push_back({*room, presence.id, std::move(participants), presence.status == u"ringing"});
    }
    // The highest call id comes first, and the cut to three must follow the sort or it would keep
    // the first received instead.
    std::stable_sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.callId > b.callId; });
    if (calls.size() > 3)
        calls.resize(3);
    return calls;
}

namespace {
// Only a permissions object whose can_view is the boolean false hides an entry; without that
// explicit refusal it stays viewable.
bool viewable(const Json& entry)
{
    const Json& permissions = field(entry, "permissions");
    const Json& canView = field(permissions, "can_view");
    return !(permissions.is_object() && canView.is_boolean() && !canView.get<bool>());
}
} // namespace

std::vector<QvHomeEvent> qvHomeUpcomingEvents(const std::vector<Json>& events, const QDateTime& nowAny,
                                              const std::vector<Json>& servers, const std::vector<Json>& voiceChannels)
{
    // An id that cannot be read becomes 0, which the tests for 1 or more reject. For an event's
    // voice channel, 0 simply means that it has none.
    const auto id = [](const Json& m, const char* key) { return qvNullableInt(field(m, key)).value_or(0); };
    QHash<qint64, const Json*> serverById;
    for (const auto& s : servers)
        if (id(s, "id") >= 1 && viewable(s))
            serverById.insert(id(s, "id"), &s);
    // Channels of servers left out above are left out too, so an event that names one is dropped
    // below.
    QHash<qint64, qint64> channelServer;
    for (const auto& c : voiceChannels)
        if (id(c, "id") >= 1 && serverById.contains(id(c, "server_id")) && viewable(c))
            channelServer.insert(id(c, "id"), id(c, "server_id"));

    const QDateTime now = nowAny.toUTC();
    QSet<qint64> accepted;
    std::vector<QvHomeEvent> out;
    for (const auto& e : events) {
        const qint64 eventId = id(e, "id");
        if (eventId < 1 || accepted.contains(eventId))
            continue;
        const qint64 serverId = id(e, "server_id");
        const Json& title = field(e, "title");
        if (!serverById.contains(serverId) || !title.is_string() || qv::toQString(title).trimmed().isEmpty())
            continue;
        const Json& status = field(e, "status");
        if (status == "cancelled" || status == "canceled" || status == "deleted" || status == "ended")
            continue;
        const qint64 channelId = id(e, "voice_channel_id");
        // The -1 stands for an unknown channel and can't equal serverId, which is at least 1 here.
        if (channelId >= 1 && channelServer.value(channelId, -1) != serverId)
            continue;
        const auto start = qvHomeEventDate(field(e, "starts_at"));
        if (!start)
            continue;
        const Json& endValue = field(e, "ends_at");
        std::optional<QDateTime> end;
        // A null or empty end leaves the event open-ended, while an end that is present but
        // unreadable drops it.
        if (!endValue.is_null() && endValue != "") {
            end = qvHomeEventDate(endValue);
            if (!end)
                continue;
        }
        if (end && *end <= *start)
            continue;
        // Being live needs an end: from 18:00 to 20:00 an event is live at 18:00 and no longer at
        // 20:00. An open-ended one disappears as soon as its start has passed.
        const bool live = end && *start <= now && now < *end;
        if (*start < now && !live)
            continue;
        // Recorded only after the last check, so a rejected entry does not block a later valid one
        // with the same id.
        accepted.insert(eventId);
        const Json& name = field(*serverById.value(serverId), "name");
        const QString serverName = name.is_string() && !qv::toQString(name).trimmed().isEmpty()
            ? qv::toQString(name)
            : QvHomeEvent::defaultServerName();
        out.push_back({e, *start, serverName, live});
    }
    std::stable_sort(out.begin(), out.end(), [](const QvHomeEvent& a, const QvHomeEvent& b) {
        if (a.live != b.live)
            return a.live;
        if (a.startsAt != b.startsAt)
            return a.startsAt < b.startsAt;
        return qvInt(field(a.event, "id")) < qvInt(field(b.event, "id"));
    });
    if (out.size() > 3)
        out.resize(3);
    return out;
}

std::optional<QDateTime> qvHomeEventDate(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    QString s = qv::toQString(value).trimmed();
    static const QRegularExpression shape(
        QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,6}))?)?(Z|[+-]\\d{2}:?\\d{2})?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = qv::wholeMatchResult(shape, s);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The day's upper limit depends on the month and is left to QDate, which refuses 30 February.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    if (!QDate(year, month, day).isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    // Offsets reach 14:00 in either direction: +14:00 passes, +14:30 fails. Without its colon,
    // +05:30 reads like +0530, hours at index 1 and minutes at index 3.
    if (!zone.isEmpty() && zone.compare(u"z", Qt::CaseInsensitive) != 0) {
        const QString digits = QString(zone).remove(u':');
        const int zh = digits.mid(1, 2).toInt(), zm = digits.mid(3, 2).toInt();
        if (zh > 14 || zm > 59 || (zh == 14 && zm != 0))
            return std::nullopt;
    }
    const auto blank = s.indexOf(u' ');
    if (blank >= 0)
        s[blank] = u'T';
    // A time without a zone is taken as UTC: "2030-05-01 18:00" becomes "2030-05-01T18:00Z".
    if (zone.isEmpty())
        s += u'Z';
    return qvParseIsoUtc(s);
}
