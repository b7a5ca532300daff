// Message times and grouping read the local day: each test sets its zone first.
#include "models/message_grouping.h"
#include "ui/conversations/conversation_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using qv::Json;

namespace {

// Sets the zone for the whole process: the 1 replaces a TZ already present, and tzset makes the C
// library read it again. The zone stays after the test ends, so a test that relied on the previous
// one would depend on the order of the run.
void useZone(const char* tz)
{
    ::setenv("TZ", tz, 1);
    ::tzset();
}

// A member message of `author` at `time`, with extra fields.
QvMessage message(qint64 author, const char* time, Json extra = Json::object())
{
    // The counter is shared by all calls, so no two messages built here have the same id.
    static qint64 nextId = 1;
    Json map = {{"id", nextId++}, {"author", "Ana"}, {"author_id", author}, {"body", "Bonjour"}, {"created_at", time}};
    // Extras are written last and so replace the defaults: {"body", ""} turns "Bonjour" into an
    // empty body.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        map[it.key()] = it.value();
    return QvMessage::fromJson(map);
}

} // namespace

// Each row is a pair of neighbouring messages and says whether the second joins the block of the
// first. Most rows start from a pair that would group, the same author a few seconds apart in a
// channel, and change one thing, so a failure points to one rule.
TEST(MessageGrouping, EveryRuleInOrder)
{
    // The sign in a POSIX zone is what is added to local time to reach UTC, hence the minus for a
    // zone to the east.
    useZone("UTC-1"); // one hour east of UTC, no daylight saving
    const Json none = Json::object();
    const Json empty = {{"body", ""}};
    struct Case
    {
        const char* name;
        // A negative author means that the pair is built without any author fields.
        qint64 previousAuthor;
        const char* previousTime;
        Json previousExtra;
        qint64 author;
        const char* time;
        Json extra;
        // The flag matters for empty bodies: the same kind of pair groups in a channel but not in
        // a private room.
        bool privateRoom;
        bool grouped;
    };
    const Case cases[] = {
        {"300 s apart", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:05:00", none, false, true},
        {"301 s apart", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:05:01", none, false, false},
        {"same second", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:00:00", none, false, true},
        {"older than the previous", 7, "2024-03-05 08:00:10", none, 7, "2024-03-05 08:00:00", none, false, false},
        {"other author", 7, "2024-03-05 08:00:00", none, 8, "2024-03-05 08:00:10", none, false, false},
        {"author 0", 0, "2024-03-05 08:00:00", none, 0, "2024-03-05 08:00:10", none, false, false},
        {"author missing", -1, "2024-03-05 08:00:00", none, -1, "2024-03-05 08:00:10", none, false, false},
        // 22:59:30 and 23:00:10 UTC are 23:59:30 and 00:00:10 one hour east: another local day.
        {"across local midnight", 7, "2024-03-05 22:59:30", none, 7, "2024-03-05 23:00:10", none, false, false},
        {"across UTC midnight, same local day", 7, "2024-03-05 23:59:30", none, 7, "2024-03-06 00:00:10", none, false, true},
        {"reply", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:00:10", {{"reply_to", {{"author", "Ben"}}}}, false, false},
        {"after a reply", 7, "2024-03-05 08:00:00", {{"reply_to", {{"author", "Ben"}}}}, 7, "2024-03-05 08:00:10", none, false, true},
        {"current pinned", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:00:10", {{"pinned", true}}, false, false},
        {"previous pinned", 7, "2024-03-05 08:00:00", {{"pinned", true}}, 7, "2024-03-05 08:00:10", none, false, false},
        {"system kind", 7, "2024-03-05 08:00:00", {{"message_kind", "system"}}, 7, "2024-03-05 08:00:10", none, false, false},
        {"call event", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:00:10", {{"call_event", "ended"}}, false, false},
        {"empty in a channel", 7, "2024-03-05 08:00:00", empty, 7, "2024-03-05 08:00:10", empty, false, true},
        {"empty in a private room", 7, "2024-03-05 08:00:00", empty, 7, "2024-03-05 08:00:10", none, true, false},
        {"text in a private room", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05 08:00:10", none, true, true},
        {"unreadable time", 7, "hier", none, 7, "2024-03-05 08:00:10", none, false, false},
        // A time with its own zone is read with it: 10:04:00+02:00 is 08:04:00 UTC.
        {"own offset", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05T10:04:00+02:00", none, false, true},
        {"own Z", 7, "2024-03-05 08:00:00", none, 7, "2024-03-05T08:06:00Z", none, false, false},
    };
    for (const Case& c : cases) {
        Json previousExtra = c.previousExtra;
        Json extra = c.extra;
        // message() always writes an author and an author_id, so the pair without them is built by
        // hand. This branch does not use the row's extras.
        if (c.previousAuthor < 0) {
            const QvMessage previous = QvMessage::fromJson({{"id", 1}, {"body", "a"}, {"created_at", c.previousTime}});
            const QvMessage current = QvMessage::fromJson({{"id", 2}, {"body", "b"}, {"created_at", c.time}});
            EXPECT_EQ(messagesShareIdentity(&previous, current, c.privateRoom), c.grouped) << c.name;
            continue;
        }
        // The previous message is passed by pointer, so it needs a named object that outlives the
        // call.
        const QvMessage previous = message(c.previousAuthor, c.previousTime, previousExtra);
        const QvMessage current = message(c.author, c.time, extra);
        EXPECT_EQ(messagesShareIdentity(&previous, current, c.privateRoom), c.grouped) << c.name;
    }
    // With no previous message there is nothing to join, so the first message of a list starts its
    // own block.
    EXPECT_FALSE(messagesShareIdentity(nullptr, message(7, "2024-03-05 08:00:00"), false));
}

// A time without a zone is read as UTC, then shown in the local zone with the seconds dropped:
// 08:07:09 becomes 09:07. An offset in the text is applied first: 08:07:09+03:00 is 05:07:09 UTC,
// shown as 06:07.
TEST(MessageTime, ServerTimesInTheMembersZone)
{
    useZone("UTC-1");
    const struct
    {
        const char* server;
        // Empty when the server's text is not accepted as a time.
        const char* label;
    } cases[] = {
        {"2024-03-05 08:07:09", "05/03/2024 09:07"},
        {"2024-12-31 23:30:00", "01/01/2025 00:30"},
        {"2024-03-05T08:07:09Z", "05/03/2024 09:07"},
        {"2024-03-05T08:07:09+03:00", "05/03/2024 06:07"},
        {"0999-01-02 03:04:05", "02/01/999 04:04"},
        {"pas une date", ""},
        {"", ""},
        {"2024-13-05 08:07:09", ""},
        {"2024-02-30 08:07:09", ""},
        {"2023-02-29 08:07:09", ""},
        {"2024-02-29 08:07:09", "29/02/2024 09:07"},
        {"2024-03-05 08:60:09", ""},
        {"2024-03-05 08:07:60", ""},
        {"2024-03-05 08:07:09 ", ""},
        {"2024-03-05 8:07:09", ""},
    };
    // Fields out of range are refused, not carried over: 2024-02-30 gives an empty label rather
    // than 1 March. The shape is strict too, so a trailing space or a one-digit hour is enough to
    // refuse the text.
    for (const auto& c : cases)
        EXPECT_EQ(qv::conversations::messageTime(QString::fromUtf8(c.server)), QString::fromUtf8(c.label)) << c.server;
}

// The local day and clock follow the zone's daylight-saving rules, for each message's own date.
TEST(MessageTime, DaylightSavingChangesTheLocalClockNotTheGrouping)
{
    // Both changes fall at 01:00 UTC: in March the clock jumps from 02:00 to 03:00, in October it
    // goes back from 03:00 to 02:00.
    useZone("CET-1CEST,M3.5.0,M10.5.0/3"); // central Europe: summer time from the last Sunday of March
    const struct
    {
        const char* server;
        const char* label;
    } labels[] = {
        {"2024-03-31 00:59:30", "31/03/2024 01:59"},
        {"2024-03-31 01:00:10", "31/03/2024 03:00"},
        {"2024-10-27 00:59:59", "27/10/2024 02:59"},
        {"2024-10-27 01:00:00", "27/10/2024 02:00"},
        {"2024-07-01 22:30:00", "02/07/2024 00:30"},
        {"2024-12-01 22:30:00", "01/12/2024 23:30"},
    };
    // In March the labels go from 01:59 to 03:00 within 40 seconds. In October 02:59 is followed
    // by 02:00, so a later message can show an earlier clock time.
    for (const auto& c : labels)
        EXPECT_EQ(qv::conversations::messageTime(QString::fromUtf8(c.server)), QString::fromUtf8(c.label)) << c.server;
    // Every pair has the same author and is at most 120 s apart, within the 300 s limit, so only
    // the local day can separate it. In July 21:59 and 22:01 UTC are 23:59 and 00:01, on two days;
    // in December they are 22:59 and 23:01, on one.
    const struct
    {
        const char* previous;
        const char* current;
        bool grouped;
    } blocks[] = {
        // 40 s apart across the change to summer time: the same local day.
        {"2024-03-31 00:59:30", "2024-03-31 01:00:10", true},
        // 22:00 UTC is already the next local day in summer, not in winter.
        {"2024-07-01 21:59:00", "2024-07-01 22:01:00", false},
        {"2024-12-01 21:59:00", "2024-12-01 22:01:00", true},
    };
    for (const auto& c : blocks) {
        const QvMessage previous = message(7, c.previous);
        EXPECT_EQ(messagesShareIdentity(&previous, message(7, c.current), false), c.grouped) << c.previous;
    }
}
