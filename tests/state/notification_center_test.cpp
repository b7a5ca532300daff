// The notification centre: which server items become entries, loads and marks through the member's bound
// client against a scripted server on loopback, and the refresh cadence on a fake clock.
#include "scripted_server.h"

#include "services/api/transport/account_binding.h"
#include "state/notifications/notification_center_controller.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;
using Reply = qv::test::ScriptedServer::Reply;

// Builds an item that passes the rules, then lets a test spoil part of it. The id and the
// destination are derived from the same message id, because the parser requires them to agree.
Json mention(qint64 messageId, bool read = false, Json extra = Json::object())
{
    Json item = {{"id", "m:" + std::to_string(messageId)},
                 {"kind", "mention"},
                 {"destination", {{"type", "message"}, {"room_type", "public"}, {"room_id", 3}, {"message_id", messageId}}},
                 {"created_at", "2026-04-30T10:00:00Z"},
                 {"title", "Noah vous a mentionné"},
                 {"body", "Bonjour"},
                 {"read", read}};
    // Replaces whole top-level fields without merging: a case that changes the room type must
    // repeat the complete destination.
    for (const auto& [key, value] : extra.items())
        item[key] = value;
    return item;
}

// Leaves out title, body and read, which also shows that an entry is valid without them.
Json event(const char* id, Json destination)
{
    return Json{{"id", id}, {"kind", "event_reminder"}, {"destination", std::move(destination)},
                {"created_at", "2026-04-30T10:00:00Z"}};
}

// The middle part of the id is a user and must equal userId: "f:12:9" passes with 12 and fails
// with 13.
Json friendRequest(const char* id, Json userId)
{
    return Json{{"id", id}, {"kind", "friend_request"},
                {"destination", {{"type", "friend_request"}, {"user_id", std::move(userId)}}},
                {"created_at", "2026-04-30T10:00:00Z"}};
}

TEST(NotificationEntry, KeepsOnlyItemsThatPassEveryRule)
{
    struct Case
    {
        const char* name;
        Json item;
        bool kept;
    };
    // The cases vary a valid item, so a wrong result points to the rule in its name. Digits in a
    // string are accepted, but not 12345678901234567890, which exceeds a signed 64-bit integer. A
    // null server_id is refused while a null voice_channel_id is allowed. Dates must exist in the
    // calendar, so 31 April fails.
    const Case cases[] = {
        {"mention", mention(41), true},
        {"message id as digits", mention(41, false, {{"destination", {{"type", "message"}, {"room_type", "private"}, {"room_id", "3"}, {"message_id", "41"}}}}), true},
        {"twenty digits", mention(41, false, {{"destination", {{"type", "message"}, {"room_type", "public"}, {"room_id", "12345678901234567890"}, {"message_id", 41}}}}), false},
        {"leading zero", mention(41, false, {{"id", "m:041"}}), false},
        {"other message", mention(41, false, {{"id", "m:42"}}), false},
        {"message id 0", mention(0), false},
        {"unknown kind", mention(41, false, {{"kind", "like"}}), false},
        {"room type", mention(41, false, {{"destination", {{"type", "message"}, {"room_type", "group"}, {"room_id", 3}, {"message_id", 41}}}}), false},
        {"long id", mention(41, false, {{"id", std::string("m:") + std::string(95, '1')}}), false},
        {"friend request", friendRequest("f:12:9", 12), true},
        {"friend request of another user", friendRequest("f:12:9", 13), false},
        {"lead time 10", event("e:5:2:10", {{"type", "event"}, {"event_id", 5}}), false},
        {"lead time 1440", event("e:5:2:1440", {{"type", "event"}, {"event_id", 5}}), true},
        {"server id null", event("e:5:2:15", {{"type", "event"}, {"event_id", 5}, {"server_id", nullptr}}), false},
        {"server id zero", event("e:5:2:15", {{"type", "event"}, {"event_id", 5}, {"server_id", 0}}), false},
        {"voice channel null", event("e:5:2:15", {{"type", "event"}, {"event_id", 5}, {"voice_channel_id", nullptr}}), true},
        {"other event", event("e:6:2:15", {{"type", "event"}, {"event_id", 5}}), false},
        {"30 February", mention(41, false, {{"created_at", "2026-02-30T10:00:00Z"}}), false},
        {"31 April", mention(41, false, {{"created_at", "2026-04-31T10:00:00Z"}}), false},
        {"blank for T", mention(41, false, {{"created_at", "2026-04-30 10:00:00Z"}}), false},
        {"without Z", mention(41, false, {{"created_at", "2026-04-30T10:00:00"}}), false},
        {"before 1970", mention(41, false, {{"created_at", "1969-12-31T23:59:59Z"}}), false},
        {"1970", mention(41, false, {{"created_at", "1970-01-01T00:00:00Z"}}), true},
        {"not a map", Json::array({mention(41)}), false},
    };
    // The name is printed on failure, as the loop would otherwise not tell which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(QvNotificationEntry::tryParse(c.item).has_value(), c.kept) << c.name;
}

TEST(NotificationEntry, NormalisesDestinationAndCutsTexts)
{
    const auto message = QvNotificationEntry::tryParse(mention(41, false, {
        {"destination", {{"type", "message"}, {"room_type", "private"}, {"room_id", "3"}, {"message_id", "41"}, {"extra", 1}}},
        {"title", std::string(199, 'a') + "\xF0\x9F\x98\x80"},
        {"body", nullptr},
        {"read", "true"}}));
    ASSERT_TRUE(message);
    // The destination is rebuilt from known fields: digit strings become numbers and "extra" is
    // dropped.
    EXPECT_EQ(message->destination(), (Json{{"type", "message"}, {"room_type", "private"}, {"room_id", 3}, {"message_id", 41}}));
    // 199 letters and an emoji are cut to the first 180 characters.
    EXPECT_EQ(message->title(), QString(180, QLatin1Char('a')));
    EXPECT_EQ(message->body(), QString());
    // The string "true" does not count as read; the flag has to be a JSON boolean.
    EXPECT_FALSE(message->read());
    // asRead returns a changed copy and leaves the entry itself as it was.
    EXPECT_TRUE(message->asRead().read());
    EXPECT_EQ(message->asRead().title(), message->title());

    // The emoji is character 180 but takes two UTF-16 units in a QString. Cutting by units would
    // split the pair; the limit counts whole characters, so the emoji stays and the "b" goes.
    const auto emoji = QvNotificationEntry::tryParse(mention(41, false, {{"title", std::string(179, 'a') + "\xF0\x9F\x98\x80" + "b"}}));
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->title(), QString(179, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));

    const auto reminder = QvNotificationEntry::tryParse(
        event("e:5:2:60", {{"type", "event"}, {"event_id", "5"}, {"voice_channel_id", nullptr}}));
    ASSERT_TRUE(reminder);
    // The null voice channel is left out of the result and does not stay as a null field.
    EXPECT_EQ(reminder->destination(), (Json{{"type", "event"}, {"event_id", 5}}));
    EXPECT_FALSE(reminder->destination().contains("server_id"));
}

// Connects a controller for member 7 to the scripted server. Replies are queued by action name,
// and time passes just when a test advances the clock.
class NotificationCenter : public ::testing::Test
{
protected:
    NotificationCenter()
    {
        client = server.makeClient();
        // The same flag answers both validity checks, so setting valid to false acts as a sign-out
        // for the binding and the controller together.
        controller = std::make_unique<NotificationCenterController>(
            std::make_shared<AccountBinding>(client->transport(), 7, [this] { return valid; }), [this] { return valid; },
            7, clock);
        QObject::connect(controller.get(), &NotificationCenterController::changed, [this] { ++told; });
    }

    // Another userId imitates a reply that belongs to a different member.
    static Json page(std::vector<Json> items, bool hasMore = false, qint64 userId = 7)
    {
        Json list = Json::array();
        for (auto& item : items)
            list.push_back(std::move(item));
        return Json{{"available", true}, {"user_id", userId}, {"items", list}, {"has_more", hasMore}};
    }
    // The count must match the number of ids sent for the marks to be accepted.
    static Json marked(int count) { return Json{{"available", true}, {"user_id", 7}, {"marked_count", count}}; }

    void load(Json reply)
    {
        // The reply is queued before the refresh so that it is ready when the request arrives.
        server.queue(QStringLiteral("notification_center"), Reply::of(std::move(reply)));
        awaitTask(controller->refresh());
    }
    // Appends a check mark to read entries, so one comparison covers order and read state.
    QStringList ids() const
    {
        QStringList list;
        for (const auto& entry : controller->entries())
            list << entry.id() + (entry.read() ? QStringLiteral("✓") : QString());
        return list;
    }

    // The clock comes first because the server and the controller both refer to it. The controller
    // is declared after them and is destroyed before them.
    qv::FakeClock clock;
    qv::test::ScriptedServer server{clock};
    std::unique_ptr<ServerClient> client;
    bool valid = true;
    std::unique_ptr<NotificationCenterController> controller;
    int told = 0;
};

TEST_F(NotificationCenter, LoadKeepsValidItemsOnceAndAtMostAHundred)
{
    // 114 items in total, of which the first 100 are looked at: these 4 and then 10 to 105.
    std::vector<Json> items{mention(1), mention(2, true), mention(1, true), mention(0)};
    for (int i = 10; i < 120; ++i)
        items.push_back(mention(i));
    load(page(items, true));
    ASSERT_EQ(server.count(QStringLiteral("notification_center")), 1);
    EXPECT_EQ(server.calls().front().fields["limit"], 100);
    EXPECT_EQ(server.calls().front().fields["expected_user_id"], 7);
    EXPECT_EQ(controller->entries().size(), 98u);  // 100 items read: one repeat and one invalid dropped
    // The first m:1 wins, so it stays unread although its repeat says read.
    EXPECT_EQ(ids().mid(0, 3), (QStringList{"m:1", "m:2✓", "m:10"}));
    // Of the 98 entries, just m:2 is read.
    EXPECT_EQ(controller->unread(), 97);
    EXPECT_TRUE(controller->available());
    EXPECT_TRUE(controller->hasMore());
    EXPECT_FALSE(controller->loading());

    // A reply for member 8 is refused as a whole, and the earlier list is emptied too.
    load(page({mention(1)}, false, 8));
    EXPECT_TRUE(controller->entries().empty());
    EXPECT_EQ(controller->errorText(), NotificationCenterController::loadErrorText);

    // Here the centre is turned off on the server. This is a valid answer even without a user id,
    // so no error is shown.
    load(Json{{"available", false}});
    EXPECT_FALSE(controller->available());
    EXPECT_FALSE(controller->hasMore());
    EXPECT_EQ(controller->errorText(), QString());
}

TEST_F(NotificationCenter, OneLoadAtATime)
{
    server.queue(QStringLiteral("notification_center"), Reply::held());
    auto first = controller->refresh();
    // Called while the first load is still waiting: it sends no request of its own and completes
    // with the first.
    auto second = controller->refresh();
    // Lets the request reach the server, where it is held until release() answers it.
    server.settle();
    EXPECT_TRUE(controller->loading());
    EXPECT_EQ(server.heldCount(QStringLiteral("notification_center")), 1);
    ASSERT_TRUE(server.release(QStringLiteral("notification_center"), page({mention(4)})));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 1);
    EXPECT_EQ(ids(), QStringList{"m:4"});
}

TEST_F(NotificationCenter, MarksSendOneRequestAndShowOnlyConfirmedReads)
{
    // m:3 is already read and must not be part of the mark request.
    load(page({mention(1), mention(2), mention(3, true)}));
    // Drops the load's request, so the checks below see just the marks.
    server.clearCalls();

    // An entry no longer listed, and nothing unread, send nothing.
    const auto gone = *QvNotificationEntry::tryParse(mention(9));
    EXPECT_FALSE(awaitTask(controller->markRead(gone)));
    EXPECT_TRUE(server.calls().empty());

    server.queue(QStringLiteral("read_all_notifications"), Reply::of(marked(2)));
    EXPECT_TRUE(awaitTask(controller->markDisplayedRead()));
    ASSERT_EQ(server.actions(), QStringList{"read_all_notifications"});
    // The ids sent are those shown and unread; the confirmed count of 2 matches them.
    EXPECT_EQ(server.calls().front().fields["notification_ids"], (Json{"m:1", "m:2"}));
    EXPECT_EQ(controller->unread(), 0);
    // With nothing unread the result is false and the number of requests stays at 1.
    EXPECT_FALSE(awaitTask(controller->markDisplayedRead()));
    EXPECT_EQ(server.calls().size(), 1u);

    // A load that started before the server recorded the marks still says unread: the entries stay read.
    load(page({mention(1), mention(4)}));
    // The confirmed mark on m:1 is remembered and put over the older server state.
    EXPECT_EQ(ids(), (QStringList{"m:1✓", "m:4"}));
    // m:2 left the reply and is forgotten: when it comes back unread, it shows unread.
    load(page({mention(1), mention(2)}));
    EXPECT_EQ(ids(), (QStringList{"m:1✓", "m:2"}));

    server.clearCalls();
    server.queue(QStringLiteral("read_notification"), Reply::of(marked(1)));
    // A single mark goes through its own action with one id instead of a list.
    EXPECT_TRUE(awaitTask(controller->markRead(controller->entries()[1])));
    EXPECT_EQ(server.calls().front().fields["notification_id"], "m:2");
    EXPECT_EQ(controller->unread(), 0);
}

// A mark that the server answers wrongly or forbids makes the list doubtful, so it is emptied.
// After a plain server error it is kept unread.
TEST_F(NotificationCenter, UnconfirmedOrRefusedMarksEmptyTheListUntilTheNextLoad)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool emptied;
    };
    // Two ids are sent in each case, so a count of 1 does not confirm them, and a count of 2 for
    // member 8 does not either.
    const Case cases[] = {
        {"short count", Reply::of(marked(1)), true},
        {"another member", Reply::of(Json{{"available", true}, {"user_id", 8}, {"marked_count", 2}}), true},
        {"403", Reply::fail(403), true},
        {"500", Reply::fail(500), false},
    };
    for (const auto& c : cases) {
        // Loading again restores two unread entries for each case. That works because an
        // unconfirmed mark is not remembered. has_more is true so that its clearing can be seen.
        load(page({mention(1), mention(2)}, true));
        server.queue(QStringLiteral("read_all_notifications"), c.reply);
        EXPECT_FALSE(awaitTask(controller->markDisplayedRead())) << c.name;
        EXPECT_EQ(controller->errorText(), NotificationCenterController::markErrorText) << c.name;
        EXPECT_FALSE(controller->marking()) << c.name;
        EXPECT_EQ(controller->entries().empty(), c.emptied) << c.name;
        EXPECT_EQ(controller->unread(), c.emptied ? 0 : 2) << c.name;
        EXPECT_EQ(controller->hasMore(), !c.emptied) << c.name;
    }
    // A good load brings the list back and clears the mark error.
    load(page({mention(1)}));
    EXPECT_EQ(ids(), QStringList{"m:1"});
    EXPECT_EQ(controller->errorText(), QString());
}

TEST_F(NotificationCenter, CadenceFollowsResourceSavingAndEndsWithDispose)
{
    // The default reply answers any load without a queued one, so timer loads need no setup.
    server.setDefault(QStringLiteral("notification_center"), Reply::of(page({mention(1)})));
    // Starting loads at once and then repeats every 45 seconds, tested at 44,999 ms and 1 ms
    // later.
    controller->start(false);
    server.settle();
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 1);
    clock.advance(44'999);
    server.settle();
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 1);
    clock.advance(1);
    server.settle();
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 2);

    // Resource saving stretches the interval to 120 seconds. Repeating the call must not leave a
    // second timer, and changing the cadence does not load by itself.
    controller->updateCadence(true);
    controller->updateCadence(true);
    EXPECT_EQ(clock.activeTimerCount(), 1);
    clock.advance(119'999);
    server.settle();
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 2);
    clock.advance(1);
    server.settle();
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 3);

    // Signed out: no timer, no load.
    valid = false;
    controller->updateCadence(false);
    EXPECT_FALSE(controller->timerActive());
    // The refresh still completes, but sends no request.
    awaitTask(controller->refresh());
    EXPECT_EQ(server.count(QStringLiteral("notification_center")), 3);
    // Restored, so that what follows is caused by dispose and not by the sign-out.
    valid = true;

    // A load answered after dispose changes nothing.
    controller->updateCadence(false);
    server.queue(QStringLiteral("notification_center"), Reply::held());
    // Started but not awaited: the reply has to arrive after dispose.
    auto late = controller->refresh();
    server.settle();
    controller->dispose();
    EXPECT_FALSE(controller->timerActive());
    EXPECT_FALSE(controller->current());
    // Reset after dispose, so that just a signal caused by the late reply would count.
    told = 0;
    server.release(QStringLiteral("notification_center"), page({mention(5), mention(6)}));
    awaitTask(std::move(late));
    server.settle();
    // The earlier m:1 is gone and the late m:5 and m:6 were not added.
    EXPECT_TRUE(controller->entries().empty());
    EXPECT_EQ(told, 0);
    // Dispose is final: a later start sets no timer.
    controller->start(false);
    EXPECT_FALSE(controller->timerActive());
}

} // namespace
