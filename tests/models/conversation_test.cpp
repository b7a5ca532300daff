/*
 * Checks how rooms, messages and group calls are built from loosely typed JSON. Numbers and flags
 * may arrive as text, absent fields get defaults, and some wrongly shaped values are ignored while
 * others throw `QvTypeError`. Where that line runs matters to callers: a thrown error loses the
 * whole message or room, an ignored value only itself. The file also fixes the order of private
 * conversations and the French texts shown for calls.
 */
#include "models/conversation_order.h"
#include "models/group_call_presence.h"
#include "models/model_errors.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {
}

TEST(Room, ReadsFlagsAndPermissions)
{
    // The access mode is compared with its exact case, so `WHITELIST` does not make a whitelist
    // room. A text id of "5" becomes 5, the missing name falls back to a default, and
    // `canPostForum` is true although `can_post_forum` is false.
    const auto r = QvRoom::fromJson(j(R"({"id": "5", "access_mode": "WHITELIST", "can_post_forum": false,
        "permissions": {"can_create_threads": "1"}, "server_id": 2, "channel_kind": "forum"})"), "public");
    EXPECT_EQ(r.id(), 5);
    EXPECT_EQ(r.name(), "Discussion");
    EXPECT_FALSE(r.isWhitelist());
    EXPECT_TRUE(r.canPostForum());
    EXPECT_TRUE(r.isForum());
    EXPECT_FALSE(r.canSend());
    EXPECT_TRUE(QvRoom::fromJson(j(R"({"access_mode": "whitelist"})"), "public").isWhitelist());
    EXPECT_TRUE(QvRoom::fromJson(j(R"({"permissions": [1]})"), "public").permissions().empty());

    // The second argument changes the reading: for a private room, neither the forum kind nor the
    // denied `can_send` permission takes effect.
    const auto dm = QvRoom::fromJson(j(R"({"channel_kind": "forum", "permissions": {"can_send": false}})"), "private");
    EXPECT_FALSE(dm.isForum());
    EXPECT_TRUE(dm.canSend());
    EXPECT_EQ(dm.copyWith(7).unreadCount(), 7);
    EXPECT_THROW(QvRoom::fromJson(j(R"({"icon": 3})"), "public"), QvTypeError);
}

TEST(Room, PrivateConversationOrder)
{
    // A null pointer leaves the date field out altogether, which is how a room without that date
    // is made.
    const auto room = [](qint64 id, const char* last, const char* created, qint64 lastId) {
        Json m{{"id", id}, {"last_message_id", lastId}};
        if (last) m["last_message_at"] = last;
        if (created) m["created_at"] = created;
        return QvRoom::fromJson(m, "private");
    };
    const std::vector<QvRoom> rooms{
        room(1, nullptr, nullptr, 3), room(2, nullptr, nullptr, 3), room(3, nullptr, nullptr, 9),
        room(4, "2024-01-01 10:00:00", nullptr, 0), room(5, nullptr, "2024-01-02 10:00:00", 0),
        room(6, "2024-01-01 10:00:00.0009", nullptr, 0),
    };
    // Rooms without a date follow the dated ones, ordered by last message id: 3 comes first with
    // 9, then 1 and 2 tie at 3 and the higher room id, 2, wins. The .0009 s of room 6 is under a
    // millisecond and does not count.
    std::vector<qint64> ids;
    for (const auto& r : sortPrivateConversations(rooms))
        ids.push_back(r.id());
    // 5 (created later than 4's last message), then 4 and 6 tie to the millisecond (6 has the higher id).
    EXPECT_EQ(ids, (std::vector<qint64>{5, 6, 4, 3, 2, 1}));
    EXPECT_EQ(rooms[0].id(), 1); // the input is untouched
}

TEST(Message, ReadsNestedRecords)
{
    // The shapes are wrong on purpose. A poll that is a list counts as no poll, an empty reply
    // still exists with its defaults, and of the three images the one object is kept. `call_event`
    // makes the message a call although its kind is `user`.
    const auto m = QvMessage::fromJson(j(R"({"team_id": 12, "poll": [1], "reply_to": {},
        "images": [{"a": 1}, 2, null], "server_tag": "x", "message_kind": "user", "call_event": "missed"})"));
    EXPECT_EQ(m.teamId(), "12");
    EXPECT_FALSE(m.poll());
    ASSERT_TRUE(m.replyTo());
    EXPECT_EQ(m.replyTo()->author, "Message supprimé");
    EXPECT_EQ(m.replyTo()->body, "");
    EXPECT_EQ(m.replyTo()->kind, "user");
    EXPECT_EQ(m.images().size(), 1u);
    EXPECT_FALSE(m.serverTag());
    EXPECT_TRUE(m.isCall());
    EXPECT_FALSE(QvMessage::fromJson(j(R"({"team_id": null})")).teamId());

    // Totals given as text and flags given as 1 are converted, and the option that is not an
    // object is dropped.
    const auto poll = QvMessage::fromJson(j(R"({"poll": {"options": [{"id": 1, "label": "A", "total": "3",
        "voted_by_me": 1}, "x"]}})")).poll();
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->question, "Sondage");
    ASSERT_EQ(poll->options.size(), 1u);
    EXPECT_EQ(poll->options[0].total, 3);
    EXPECT_TRUE(poll->options[0].votedByMe);
}

TEST(Message, TypeErrorsReachTheWholeMessage)
{
    // Unlike the tolerated shapes above, a field of the wrong type inside an otherwise usable
    // record throws, and the error passes through the nested record to fail the whole message.
    for (const char* text : {R"({"body": 1})", R"({"created_at": 5})", R"({"poll": {"options": {}}})",
                             R"({"poll": {"question": 1}})", R"({"poll": {"options": [{"label": 2}]}})",
                             R"({"reply_to": {"author": false}})", R"({"call_event": []})"})
        EXPECT_THROW(QvMessage::fromJson(j(text)), QvTypeError) << text;
}

TEST(Message, LegacyCallAndCallTexts)
{
    // An empty string counts as no content, but a single space is a body and an empty attachment
    // object is an attachment, so neither of these is a legacy call.
    EXPECT_TRUE(QvMessage::fromJson(j(R"({"gif_path": ""})")).isEmptyLegacyCall());
    EXPECT_FALSE(QvMessage::fromJson(j(R"({"body": " "})")).isEmptyLegacyCall());
    EXPECT_FALSE(QvMessage::fromJson(j(R"({"attachments": [{}]})")).isEmptyLegacyCall());

    struct Case { const char* event; const char* title; const char* detail; };
    // The null row leaves `call_event` out, and such a message reads the same as an ended call.
    const Case cases[] = {
        {"started", "Appel en cours", "Léa a démarré un appel."},
        {"missed", "Appel manqué de Léa", "Aucun membre n’a répondu à temps."},
        {"ended", "Appel terminé", "Appel initié par Léa."},
        {nullptr, "Appel terminé", "Appel initié par Léa."},
    };
    for (const auto& c : cases) {
        Json map{{"author", "Léa"}};
        if (c.event)
            map["call_event"] = c.event;
        const auto m = QvMessage::fromJson(map);
        EXPECT_EQ(m.callTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(m.callDetail(), QString::fromUtf8(c.detail));
    }
}

TEST(GroupCall, KeepsAcceptedParticipantsOnly)
{
    // Members 1 and 3 remain: id 0 is not a member and the ringing one has not accepted. The
    // unexpected status `ended` reads as `active`, while `ringing` is kept as it is.
    const auto p = GroupCallPresence::fromJson(j(R"({"id": 4, "conversation_id": "9", "status": "ended",
        "participants": [{"user_id": 1, "status": "accepted"}, {"user_id": 0, "status": "accepted"},
                         {"user_id": 2, "status": "ringing"}, {"user_id": "3", "status": "accepted"}]})"));
    EXPECT_EQ(p.status, "active");
    EXPECT_EQ(p.conversationId, 9);
    EXPECT_EQ(p.participants.size(), 2u);
    EXPECT_EQ(p.label(), "2 membres en appel");
    EXPECT_EQ(GroupCallPresence::fromJson(j(R"({"status": "ringing", "participants": 3})")).status, "ringing");
    // Participants that are not a list count as none, and zero takes the singular, as French
    // requires.
    EXPECT_EQ(GroupCallPresence::fromJson(j(R"({"participants": 3})")).label(), "0 membre en appel");
}
