#include "models/windows_home_overview.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {
QDateTime at(int h, int m, int s = 0, int ms = 0) { return QDateTime(QDate(2026, 3, 10), QTime(h, m, s, ms), Qt::UTC); }

QvRoom room(qint64 id, bool group, const char* type = "private")
{
    return QvRoom::fromJson(Json{{"id", id}, {"is_group", group}}, type);
}

GroupCallPresence call(qint64 id, qint64 conversation, const char* participants, const char* status = "active")
{
    Json m{{"id", id}, {"conversation_id", conversation}, {"status", status}};
    m["participants"] = j(participants);
    return GroupCallPresence::fromJson(m);
}
} // namespace

TEST(HomeOverview, Freshness)
{
    const QDateTime now = at(12, 0, 30);
    EXPECT_TRUE(qvHomeGroupCallsFresh(at(12, 0, 0), now));
    EXPECT_FALSE(qvHomeGroupCallsFresh(at(11, 59, 59, 999), now));
    EXPECT_FALSE(qvHomeGroupCallsFresh(at(12, 0, 31), now));
    EXPECT_FALSE(qvHomeGroupCallsFresh(std::nullopt, now));
}

TEST(HomeOverview, ActiveGroupCalls)
{
    const char* two = R"([{"user_id": 1, "status": "accepted"}, {"user_id": 2, "status": "accepted"}])";
    const std::vector<QvRoom> rooms{room(1, true), room(2, false), room(3, true, "public"), room(4, true),
                                    room(5, true), room(6, true), room(7, true)};
    const QvGroupCallPresences presences{
        {1, call(10, 1, two)},
        {2, call(11, 2, two)},            // a direct conversation
        {3, call(12, 3, two)},            // a public room
        {4, call(13, 4, R"([{"user_id": 1, "status": "accepted"}, {"user_id": "1", "status": "accepted"}])", "ringing")},
        {5, call(14, 5, R"([{"user_id": 1, "status": "ringing"}])")},
        {6, call(15, 6, two)},
        {7, call(16, 7, two)},
        {8, call(17, 8, two)},            // no such conversation
    };
    const auto calls = qvHomeActiveGroupCalls(presences, at(12, 0), at(12, 0, 10), rooms);
    std::vector<qint64> ids;
    for (const auto& c : calls)
        ids.push_back(c.callId);
    EXPECT_EQ(ids, (std::vector<qint64>{16, 15, 13}));
    EXPECT_TRUE(calls[2].ringing);
    EXPECT_EQ(calls[2].participants.size(), 1u);
    EXPECT_EQ(calls[2].label(), "1 membre en appel");
    EXPECT_EQ(calls[0].label(), "2 membres en appel");
    EXPECT_TRUE(qvHomeActiveGroupCalls(presences, at(11, 0), at(12, 0), rooms).empty());
}

TEST(HomeOverview, UpcomingEvents)
{
    const std::vector<Json> servers{j(R"({"id": 1, "name": "  "})"), j(R"({"id": 2, "name": "Hidden",
        "permissions": {"can_view": false}})"), j(R"({"id": 3, "name": "Club", "permissions": {"can_view": null}})")};
    const std::vector<Json> voice{j(R"({"id": 20, "server_id": 1})"), j(R"({"id": 21, "server_id": 3})"),
                                  j(R"({"id": 22, "server_id": 1, "permissions": {"can_view": false}})")};
    const auto event = [](qint64 id, qint64 server, const char* start, const char* end, const char* extra = "{}") {
        Json e = j(extra);
        e["id"] = id;
        e["server_id"] = server;
        e["title"] = "T";
        e["starts_at"] = start;
        if (end)
            e["ends_at"] = end;
        return e;
    };
    const std::vector<Json> events{
        event(1, 1, "2026-03-10 13:00:00", nullptr),
        event(2, 1, "2026-03-10 10:00:00", "2026-03-10 12:00:00"),             // live
        event(3, 1, "2026-03-10 13:00:00", ""),                                // same start, higher id
        event(1, 3, "2026-03-10 09:00:00", nullptr),                           // repeated id
        event(4, 1, "2026-03-10 14:00:00", nullptr, R"({"status": "canceled"})"),
        event(5, 2, "2026-03-10 14:00:00", nullptr),                           // server not viewable
        event(6, 1, "2026-03-10 14:00:00", nullptr, R"({"voice_channel_id": 21})"),
        event(7, 1, "2026-03-10 14:00:00", nullptr, R"({"voice_channel_id": 22})"),
        event(8, 1, "2026-03-10 14:00:00", "soon"),
        event(9, 1, "2026-03-10 14:00:00", "2026-03-10 14:00:00"),
        event(10, 1, "2026-03-10 10:30:00", nullptr),                          // started, no end
        event(11, 3, "2026-03-10 15:00:00", nullptr, R"({"voice_channel_id": 21})"),
    };
    const auto shown = qvHomeUpcomingEvents(events, at(11, 0), servers, voice);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].event["id"], 2);
    EXPECT_TRUE(shown[0].live);
    EXPECT_EQ(shown[0].serverName, "Serveur");
    EXPECT_EQ(shown[1].event["id"], 1);
    EXPECT_EQ(shown[2].event["id"], 3);

    const auto atNoon = qvHomeUpcomingEvents({events[1]}, at(12, 0), servers, voice);
    EXPECT_TRUE(atNoon.empty());
    const auto later = qvHomeUpcomingEvents({events[11]}, at(11, 0), servers, voice);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].serverName, "Club");
    EXPECT_TRUE(qvHomeUpcomingEvents({event(12, 1, "2026-03-10 10:00:00", nullptr)}, at(10, 0, 0, 1), servers, voice).empty());
    EXPECT_EQ(qvHomeUpcomingEvents({event(12, 1, "2026-03-10 10:00:00", nullptr)}, at(10, 0), servers, voice).size(), 1u);
}

TEST(HomeOverview, StrictEventDate)
{
    struct Case { const char* text; std::optional<QDateTime> expected; };
    const auto utc = [](int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    const Case cases[] = {
        {"2024-02-29 10:00:00", utc(2024, 2, 29, 10, 0)},
        {"2023-02-29 10:00:00", std::nullopt},
        {"2023-04-31T10:00", std::nullopt},
        {"1969-12-31T23:59:59Z", std::nullopt},
        {"2024-05-01T10:00+15:00", std::nullopt},
        {"2024-05-01T10:00+14:30", std::nullopt},
        {"2024-05-01T10:00+14:00", utc(2024, 4, 30, 20, 0)},
        {"2024-05-01T10:00", utc(2024, 5, 1, 10, 0)},
        {"2024-05-01T10:00:05.123456z", utc(2024, 5, 1, 10, 0, 5, 123)},
        {"2024-05-01t10:00", std::nullopt},
        {"2024-05-01T24:00", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:00:00.1234567Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvHomeEventDate(Json(c.text)), c.expected) << c.text;
    EXPECT_FALSE(qvHomeEventDate(Json(5)));
}
