// The bell of the notification centre and the centre's life in the home window: enabled only while the
// centre is current, its badge, the cadence that follows background resource saving, and a new centre for
// each account or session.
#include "scripted_server.h"

#include "core/fake_clock.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/notifications/notification_center_controller.h"
#include "support/await_task.h"
#include "ui/notifications/home_notifications.h"
#include "ui/notifications/notification_bell_model.h"
#include "ui/shell/fake_shell_session.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/navigator_fixture.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;
using Reply = qv::test::ScriptedServer::Reply;

// Builds a reply with `count` mentions, ids "m:1" up to "m:count", each pointing at the message of
// the same number in public room 1. None carries a "read" field, and the tests expect each to
// count as unread. `userId` has to name the account the centre was made for: 7 by default, 9 once
// a test changes member.
Json unreadPage(int count, qint64 userId = 7)
{
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back(Json{{"id", "m:" + std::to_string(i)}, {"kind", "mention"},
                             {"destination", {{"type", "message"}, {"room_type", "public"}, {"room_id", 1}, {"message_id", i}}},
                             {"created_at", "2026-04-30T10:00:00Z"}});
    return Json{{"available", true}, {"user_id", userId}, {"items", items}, {"has_more", false}};
}

TEST(NotificationBell, BadgeFollowsTheUnreadCountAndStreamerMode)
{
    qv::FakeClock clock;
    qv::test::ScriptedServer server(clock);
    auto client = server.makeClient();
    bool valid = true;
    bool streamer = false;
    // The binding and the centre each get a callback that reads the same `valid`, so clearing that
    // one local later ends the account for both without a signal.
    NotificationCenterController centre(std::make_shared<AccountBinding>(client->transport(), 7, [&] { return valid; }),
                                        [&] { return valid; }, 7, clock);
    NotificationBellModel bell([&] { return streamer; });
    int opened = 0;
    QObject::connect(&bell, &NotificationBellModel::openRequested, [&] { ++opened; });
    // Opened with no controller yet: this must emit nothing, which shows further down, where
    // `opened` is 1 after the next call and not 2.
    bell.open();
    EXPECT_FALSE(bell.enabled());
    bell.setController(&centre);
    EXPECT_TRUE(bell.enabled());
    EXPECT_FALSE(bell.badgeVisible());

    // 99 is the last count written out and 100 the first shown as "99+". Zero comes last so that
    // the badge has to clear after having shown something.
    const std::pair<int, const char*> counts[] = {{1, "1"}, {99, "99"}, {100, "99+"}, {0, ""}};
    for (const auto& [count, text] : counts) {
        server.queue(QStringLiteral("notification_center"), Reply::of(unreadPage(count)));
        awaitTask(centre.refresh());
        EXPECT_EQ(bell.badgeVisible(), count > 0) << count;
        EXPECT_EQ(bell.badgeText(), QString::fromLatin1(text)) << count;
    }
    server.queue(QStringLiteral("notification_center"), Reply::of(unreadPage(3)));
    awaitTask(centre.refresh());
    // The bell asks for streamer mode through its callback, and `refresh()` makes it look again.
    // Three entries are unread at this point, so a hidden badge can only come from the mode; the
    // bell itself still opens the centre.
    streamer = true;
    bell.refresh();
    EXPECT_FALSE(bell.badgeVisible());
    EXPECT_TRUE(bell.enabled());
    bell.open();
    EXPECT_EQ(opened, 1);

    // No `refresh()` follows, so `enabled()` and `open()` have to check the account at the moment
    // they are called.
    valid = false;
    EXPECT_FALSE(bell.enabled());
    EXPECT_FALSE(bell.badgeVisible());
    bell.open();
    EXPECT_EQ(opened, 1);
}

// Members are built in the order declared and destroyed in reverse: the server needs the clock,
// the client needs the server, and the home uses all of them, so it is last and goes first.
class HomeCentre : public ::testing::Test {
public:
    qv::FakeClock clock;
    qv::test::ScriptedServer server{clock};
    std::unique_ptr<ServerClient> client = server.makeClient();
    qv::test::FakeShellSession session;
    qv::test::ManualFrames frames;
    std::unique_ptr<qv::shell::HomePageModel> home;

    void SetUp() override
    {
        // The client and the signed-in member are set before the home is made, so the home has a
        // centre from its construction; the first test finds one before any frame has run.
        session.client = client.get();
        session.signIn(7, QStringLiteral("Camille"));
        server.setDefault(QStringLiteral("notification_center"), Reply::of(unreadPage(2)));
        home = std::make_unique<qv::shell::HomePageModel>(&session, nullptr, frames.scheduler(), clock);
    }
    HomeNotifications& notifications() { return *home->notifications(); }
    // Counts the loads the server received, which is how the tests measure the cadence.
    int loads() const { return server.count(QStringLiteral("notification_center")); }
};

TEST_F(HomeCentre, StartsAfterTheFirstFrameAndFollowsBackgroundSaving)
{
    NotificationCenterController* centre = notifications().centre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(loads(), 0);
    frames.next();
    server.settle();
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(server.calls().back().fields.value("expected_user_id", 0), 7);
    EXPECT_EQ(notifications().bell()->badgeText(), QStringLiteral("2"));
    EXPECT_TRUE(notifications().bell()->enabled());

    // While the home is visible the centre reloads every 45 seconds: one load from the first
    // frame, a second after this step.
    clock.advance(45'000);
    server.settle();
    EXPECT_EQ(loads(), 2);

    // Hidden with resource saving on: every 120 seconds, one timer; other changes leave the timer alone.
    session.resourceSavingHidden = true;
    emit session.changed();
    emit session.changed();
    EXPECT_EQ(clock.activeTimerCount(), 1);
    // The two steps bracket the 120 second period: still 2 loads after 119 seconds, then 3 at 120.
    clock.advance(119'000);
    server.settle();
    EXPECT_EQ(loads(), 2);
    clock.advance(1'000);
    server.settle();
    EXPECT_EQ(loads(), 3);
    session.resourceSavingHidden = false;
    emit session.changed();
    clock.advance(45'000);
    server.settle();
    EXPECT_EQ(loads(), 4);

    // Opening the centre refreshes it and hides the message list; at most one dialog.
    notifications().bell()->open();
    // The bell has already opened the centre, so this second call must neither load again (5
    // loads, not 6) nor add a second dialog.
    notifications().openCentre();
    server.settle();
    EXPECT_EQ(loads(), 5);
    EXPECT_TRUE(notifications().centreOpen());
    EXPECT_EQ(home->contextDialogCount(), 1);
    notifications().closeCentre();
    EXPECT_EQ(home->contextDialogCount(), 0);
}

TEST_F(HomeCentre, AnotherAccountGetsANewCentreAndTheOldOneIsDisposed)
{
    frames.next();
    server.settle();
    // A QPointer turns null when its object is deleted, so the later check accepts an old centre
    // that is either gone or still there but disposed.
    QPointer<NotificationCenterController> first = notifications().centre();
    notifications().openCentre();
    ASSERT_TRUE(notifications().centreOpen());

    // A change that keeps the account and the session keeps the centre.
    emit session.changed();
    EXPECT_EQ(notifications().centre(), first.data());

    // The reply for member 9 is in place before the sign-in, so the new centre's first load
    // already finds its own account's page.
    server.setDefault(QStringLiteral("notification_center"), Reply::of(unreadPage(1, 9)));
    session.signIn(9, QStringLiteral("Noah"));
    EXPECT_FALSE(notifications().centreOpen());
    // If the old centre has been deleted, `first.data()` is null and this line demands that a new
    // one exists; otherwise it demands a different object.
    ASSERT_NE(notifications().centre(), first.data());
    EXPECT_TRUE(!first || first->disposed());
    EXPECT_EQ(notifications().centre()->expectedUserId(), 9);
    frames.next();
    server.settle();
    EXPECT_EQ(server.calls().back().fields.value("expected_user_id", 0), 9);
    EXPECT_EQ(notifications().bell()->badgeText(), QStringLiteral("1"));

    // Signed out: the bell is off; a new session of the same member is a new centre again.
    session.signOut();
    EXPECT_FALSE(notifications().bell()->enabled());
    session.signIn(9, QStringLiteral("Noah"));
    QPointer<NotificationCenterController> second = notifications().centre();
    // The member stays 9 and only the generation moves, so a centre belongs to the account and the
    // session generation together.
    ++session.generation;
    emit session.changed();
    EXPECT_NE(notifications().centre(), second.data());

    // The home goes: the centre is disposed and its timer stopped.
    QPointer<NotificationCenterController> last = notifications().centre();
    // The home is destroyed here and not in the fixture's teardown, so that the clock can still be
    // asked for timers left running.
    home.reset();
    EXPECT_TRUE(!last || last->disposed());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
