// The polling of the signed-in controller: periods, full refresh order, coalesced and stale message
// refreshes, read marks, new-message alerts, the incoming-call notification, voice presence and local sign-out.
#include "controller_fixture.h"

#include "support/await_task.h"
#include "state/alerts/message_alerts.h"

#include <QScopeGuard>
#include <QSignalSpy>

using namespace qv::test;
using qv::Json;

namespace {

// Names handed to api->actions(), which leaves them out of the list it returns. These are calls
// the timers may make by themselves, so a test can compare the rest with an exact list.
const QStringList kBackground = {QStringLiteral("call_incoming"), QStringLiteral("voice_channels"),
                                 QStringLiteral("group_call_presence")};

// Adds to the controller fixture a view of the recorded calls by time. The times are compared with
// values read from clock.monotonicMs(), so a period can be checked exactly, as t0 + 8000, and not
// merely counted.
class RefreshLoopsTest : public ControllerFixture
{
protected:
    // The times at which `action` was called since `fromMs`.
    std::vector<qint64> timesOf(const QString& action, qint64 fromMs = 0) const
    {
        std::vector<qint64> out;
        for (const auto& call : api->calls()) {
            // The lower bound is inclusive: a call made exactly at fromMs counts. Matches keep the
            // order in which the calls were recorded, which lets callers compare the result with
            // an ordered list or take its front as the earliest.
            if (call.action == action && call.atMs >= fromMs)
                out.push_back(call.atMs);
        }
        return out;
    }
};

TEST_F(RefreshLoopsTest, FullRefreshAsksInOrder)
{
    signIn();
    const QStringList expected = {"me", "rooms", "messages", "typing_members", "directory", "server_posts",
                                  "advertisements", "community_events", "stories", "community_teams", "gallery"};
    // The comparison is exact, so a section added, dropped or moved fails here. The four names
    // left out are the call polls, the voice channels and the read mark; the order of the group
    // calls and voice channels is checked separately below.
    EXPECT_EQ(api->actions({"call_incoming", "group_call_presence", "voice_channels", "mark_room_read"}), expected);
    // Voice channels are the first secondary section; group calls start before it.
    const QStringList all = api->actions({"call_incoming"});
    // indexOf gives -1 for a name that is not there, and no index is below -1. A refresh that
    // never asked for voice_channels would therefore fail here, and one without directory would
    // fail on the next line.
    EXPECT_LT(all.indexOf("group_call_presence"), all.indexOf("voice_channels"));
    EXPECT_LT(all.indexOf("voice_channels"), all.indexOf("directory"));
}

TEST_F(RefreshLoopsTest, VisiblePeriodsMessagesEveryTickFullRefreshEvery16Seconds)
{
    signIn();
    // Drops the requests of the sign-in itself, so that the lists below hold only what the timers
    // caused from t0 on.
    api->clearCalls();
    const qint64 t0 = clock.monotonicMs();
    // In 40 s the 3 s call timer fires 13 times, at 3, 6, up to 39 s, which is what the integer
    // division 40000 / 3000 gives. The three full refreshes each ask for the voice channels once
    // more, 16 in all.
    pass(40000);
    // The last tick falls exactly at the end of the 40 s, so its requests must be let through
    // before they are counted.
    settle();
    // Ticks at 8, 16, 24, 32, 40 s: the first is a full refresh (none automatic yet), then one every 16 s.
    EXPECT_EQ(timesOf("rooms"), (std::vector<qint64>{t0 + 8000, t0 + 24000, t0 + 40000}));
    // One request for each of the five ticks: a tick that runs a full refresh loads the messages
    // as part of it and does not run a second message refresh beside it.
    EXPECT_EQ(timesOf("messages").size(), 5u);
    // Every call tick, and each full refresh as its first section.
    EXPECT_EQ(timesOf("voice_channels").size(), 40000u / 3000u + 3u);
}

TEST_F(RefreshLoopsTest, HiddenWithSavingOnSlowsDownAndShowingRefreshesAtOnce)
{
    signIn();
    // Going to the background changes both timers at once, from 8 s to 30 s and from 3 s to 60 s,
    // because resource saving is on in this fixture unless a test turns it off.
    controller->setForeground(false);
    EXPECT_EQ(controller->refreshTimerPeriodMs(), 30000);
    EXPECT_EQ(controller->callRefreshTimerPeriodMs(), 60000);
    EXPECT_TRUE(controller->backgroundResourceSavingActive());
    api->clearCalls();
    const qint64 t0 = clock.monotonicMs();
    // 240 s holds eight refresh ticks, at 30, 60, up to 240 s, and four call ticks, at 60, 120,
    // 180 and 240 s.
    pass(240000);
    settle();
    // Ticks every 30 s; full refresh at most every 120 s.
    EXPECT_EQ(timesOf("messages").size(), 8u);
    // The tick at 30 s is a full refresh. Those at 60, 90 and 120 s come too soon after it, and
    // the one at 150 s comes exactly 120 s later, which is enough. The next would be at 270 s,
    // past the end.
    EXPECT_EQ(timesOf("rooms"), (std::vector<qint64>{t0 + 30000, t0 + 150000}));
    // Four call ticks plus the two full refreshes, which ask for the voice channels too.
    EXPECT_EQ(timesOf("voice_channels").size(), 4u + 2u);

    api->clearCalls();
    controller->setForeground(true);
    settle();
    // The clock has not moved since the window was shown, so this one request comes from showing
    // it and not from a tick.
    EXPECT_EQ(api->count("rooms"), 1);
    EXPECT_EQ(controller->refreshTimerPeriodMs(), 8000);
    EXPECT_EQ(controller->callRefreshTimerPeriodMs(), 3000);
}

TEST_F(RefreshLoopsTest, HiddenWithSavingOffKeepsFastTicksAndAMinuteFullRefresh)
{
    signIn();
    // Must come before the window is hidden here: with saving off, hiding leaves both timer
    // periods as they were and only the spacing of the full refreshes grows.
    start(resourceSaving.setEnabled(false));
    controller->setForeground(false);
    EXPECT_EQ(controller->refreshTimerPeriodMs(), 8000);
    EXPECT_EQ(controller->callRefreshTimerPeriodMs(), 3000);
    api->clearCalls();
    const qint64 t0 = clock.monotonicMs();
    pass(120000);
    settle();
    // A full refresh needs 60 s since the last one but can only start on an 8 s tick. After the
    // one at 8 s, the tick at 64 s is 56 s later and too soon; the one at 72 s is 64 s later and
    // runs. The next would be at 136 s.
    EXPECT_EQ(timesOf("rooms"), (std::vector<qint64>{t0 + 8000, t0 + 72000}));
}

TEST_F(RefreshLoopsTest, SignedOutTheTimersSleepAndASignInKeepsTheirSchedule)
{
    // No saved session: the sign-in page, where nothing may wake the process.
    api->setDefault(QStringLiteral("me"), Reply::of(Json::object()));
    // Taken before the bootstrap, because the schedule counts from the moment the timers are
    // started there and not from the later sign-in.
    const qint64 t0 = clock.monotonicMs();
    start(controller->bootstrap());
    ASSERT_EQ(controller->phase(), AppPhase::signedOut);
    // Started and awake are two different things: while signed out the controller reports its
    // timers as started, with their normal period, yet the clock has no active timer.
    EXPECT_TRUE(controller->refreshTimersStarted());
    EXPECT_EQ(controller->refreshTimerPeriodMs(), 8000);
    EXPECT_EQ(clock.activeTimerCount(), 0);

    // Signed in between ticks, the ticks come when they would have had the timers run all along.
    pass(5000);
    // A queued reply is used once and comes before the default one, so only this login gets it.
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson()}}));
    start(controller->login(QStringLiteral("alice@example.org"), QStringLiteral("secret-pass"), false));
    ASSERT_EQ(controller->phase(), AppPhase::signedIn);
    // The sign-in loads messages and voice channels by itself; without this they would stand in
    // front of the tick times compared below.
    api->clearCalls();
    // Covers t0 + 5 s to t0 + 25 s. Had the sign-in restarted the timers, the first message tick
    // would come at 13 s and not at 8 s.
    pass(20000);
    EXPECT_EQ(timesOf("messages"), (std::vector<qint64>{t0 + 8000, t0 + 16000, t0 + 24000}));
    // Call ticks at 6, 9, …, 24 s, and the full refreshes at 8 and 24 s.
    EXPECT_EQ(timesOf("voice_channels").size(), 7u + 2u);
    // One second after the sign-in, where a call timer restarted at 5 s would first fire at 8 s.
    EXPECT_EQ(timesOf("voice_channels").front(), t0 + 6000);

    // Signed out again, they sleep again.
    start(controller->logout());
    ASSERT_EQ(controller->phase(), AppPhase::signedOut);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(RefreshLoopsTest, AWallClockSetBackDoesNotStopFullRefreshes)
{
    signIn();
    pass(8000); // first automatic full refresh
    settle();
    // Only the wall clock goes back a day; the ticks run on monotonic time. If the spacing of full
    // refreshes were measured on the wall clock, the time since the last one would be negative for
    // a day and none would be due.
    clock.setNowUtc(clock.nowUtc().addDays(-1));
    api->clearCalls();
    // The ticks come 16, 24, 32 and 40 s after the sign-in. With the last full refresh at 8 s,
    // those at 24 and 40 s are due, hence two room list requests.
    pass(32000);
    settle();
    EXPECT_EQ(api->count("rooms"), 2);
}

TEST_F(RefreshLoopsTest, CoalescedMessageRefreshesShareOneRequestAndStaleRepliesAreDropped)
{
    signIn();
    // A held reply leaves its request open until release() answers it, so the test decides which
    // requests overlap and when each one ends.
    api->setDefault(QStringLiteral("messages"), Reply::held());
    start(controller->refreshMessages(true));
    start(controller->refreshMessages(true));
    // With true, the second call joins the request already under way and sends none of its own.
    EXPECT_EQ(api->heldCount("messages"), 1);

    // A newer refresh of the same room makes the older reply stale.
    start(controller->refreshMessages(false));
    // With false, a refresh does not join: it sends its own request and becomes the one whose
    // reply counts.
    EXPECT_EQ(api->heldCount("messages"), 2);
    // release() answers the request held longest, here the shared one from the start. Its message
    // 5 must not show, even though the newer request has not been answered yet.
    api->release(QStringLiteral("messages"), messagesReply({messageJson(5, "bob", "ancien")}));
    settle();
    EXPECT_TRUE(controller->messages().empty());
    api->release(QStringLiteral("messages"), messagesReply({messageJson(6, "bob", "récent")}));
    settle();
    ASSERT_EQ(controller->messages().size(), 1u);
    EXPECT_EQ(controller->messages()[0].body(), "récent");

    // A reply answered after the member switched rooms changes nothing.
    start(controller->refreshMessages(false));
    // Selecting a room sends its own message request, so two are held now: the old room's,
    // answered with message 7, and room 2's, answered with message 8.
    start(controller->selectRoom(QvRoom::fromJson(roomJson(2, "Autre"), QStringLiteral("private"))));
    api->release(QStringLiteral("messages"), messagesReply({messageJson(7, "bob", "périmé")}));
    settle();
    // Empty for two reasons: the switch cleared message 6 of the room left, and the late reply
    // with message 7 was not put into room 2.
    EXPECT_TRUE(controller->messages().empty());
    EXPECT_EQ(controller->currentRoom()->id(), 2);
    api->release(QStringLiteral("messages"), messagesReply({messageJson(8, "bea", "ici")}));
    settle();
    EXPECT_EQ(controller->messages().size(), 1u);
}

TEST_F(RefreshLoopsTest, RoomListReplyAfterARoomOperationIsDropped)
{
    signIn();
    api->queue(QStringLiteral("rooms"), Reply::held());
    start(controller->refreshAll());
    // Stands for a room operation that finishes while the list is being fetched. The reply was
    // asked for under the earlier revision, so applying it could undo what the operation changed.
    controller->bumpRoomListRevision();
    api->release(QStringLiteral("rooms"), Json{{"public", Json::array({roomJson(3, "Nouveau")})},
                                              {"private", Json::array()}});
    settle();
    ASSERT_EQ(controller->publicRooms().size(), 1u);
    EXPECT_EQ(controller->publicRooms()[0].id(), 1);
    // Dropping the reply must still end the refresh, or the controller would go on showing itself
    // as refreshing.
    EXPECT_FALSE(controller->refreshing());
}

TEST_F(RefreshLoopsTest, OpenRoomIsRepickedFromTheLists)
{
    api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array()},
                                                            {"private", Json::array({roomJson(4, "Bea")})}}));
    signIn();
    // With no public room in the reply, the sign-in opens the first private one.
    EXPECT_EQ(controller->currentRoom()->id(), 4);
    EXPECT_EQ(controller->currentRoom()->type(), "private");

    api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})},
                                                            {"private", Json::array()}}));
    // Room 4 is gone from both lists, so the refresh moves to one that is listed. The type follows
    // the list the room was found in, since the room's JSON is the same in both.
    start(controller->refreshAll());
    EXPECT_EQ(controller->currentRoom()->id(), 1);
    EXPECT_EQ(controller->currentRoom()->type(), "public");
}

TEST_F(RefreshLoopsTest, SignedOutStatusFromAnyLoopSignsOutLocally)
{
    // One way to meet an ended session: the action that fails, the status it fails with, 401 or
    // 419, and whether the call timer or a full refresh sends it.
    struct Case
    {
        const char* action;
        int status;
        bool callTick;
    };
    const std::vector<Case> cases = {
        {"rooms", 419, false},         {"messages", 401, false},           {"typing_members", 401, false},
        {"directory", 419, false},     {"voice_channels", 401, true},      {"group_call_presence", 419, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each case ends signed out, so the next needs a new controller and a new list of calls.
        remake();
        signIn();

        const qint64 generation = api->sessionGeneration();
        api->setDefault(QString::fromLatin1(c.action), Reply::fail(c.status, QStringLiteral("Session expirée.")));
        if (c.callTick) {
            // Exactly one period of the call timer, which polls the voice channels and the group
            // calls.
            pass(3000);
        } else {
            start(controller->refreshAll());
            // The room list is asked three times, 550 ms apart, before its failure counts.
            pass(1100);
        }
        EXPECT_EQ(controller->phase(), AppPhase::signedOut);
        EXPECT_FALSE(controller->user());
        EXPECT_TRUE(controller->publicRooms().empty());
        // The server's message must outlive the clearing of the session, as it tells the member
        // why the sign-in page is back.
        EXPECT_EQ(controller->error(), QStringLiteral("Session expirée."));
        // The generation rises on a local sign-out, which sets the ended session apart from the
        // next one.
        EXPECT_GT(api->sessionGeneration(), generation);
    }
}

TEST_F(RefreshLoopsTest, RoomListServerErrorKeepsTheListsAndStillLoadsTheSections)
{
    signIn();
    // Each of the three attempts at the room list fails.
    for (int attempt = 0; attempt < 3; ++attempt)
        api->queue(QStringLiteral("rooms"), Reply::fail(500, QStringLiteral("Erreur interne.")));
    // One member, so that a directory of size 1 further down proves the sections were loaded after
    // the room list had failed.
    api->setDefault(QStringLiteral("directory"), Reply::of(Json{{"members", Json::array({Json{{"id", 3}}})}}));
    api->queue(QStringLiteral("stories"), Reply::fail(503, QStringLiteral("Histoires indisponibles.")));
    start(controller->refreshAll());
    // The three attempts have two waits of 550 ms between them, hence 1100 ms before the refresh
    // gives up on the list and goes on.
    pass(1100);
    EXPECT_EQ(controller->phase(), AppPhase::signedIn);
    // refreshError() keeps the room list's failure to itself, while error() is overwritten by
    // whichever section fails later.
    EXPECT_EQ(controller->refreshError(), QStringLiteral("Erreur interne."));
    EXPECT_EQ(controller->publicRooms().size(), 1u);
    EXPECT_EQ(controller->directory().size(), 1u);
    // The last failure's message is the one shown.
    EXPECT_EQ(controller->error(), QStringLiteral("Histoires indisponibles."));
}

TEST_F(RefreshLoopsTest, NewMessagesRaiseAtMostThreeAlertsInListOrder)
{
    // Message 1 is what the room holds at sign-in. It is learnt without a sound and gives the next
    // refresh something to compare with.
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(1, "bob", "avant")})));
    signIn();
    EXPECT_TRUE(sounds.empty()); // the first load of a room after sign-in never alerts

    api->setDefault(QStringLiteral("messages"),
                    Reply::of(messagesReply({
                        messageJson(1, "bob", "avant"),
                        messageJson(2, "alice", "le mien", Json{{"own", true}}),
                        messageJson(3, "bob", "appel", Json{{"call_event", "missed"}}),
                        messageJson(4, "bob", "bonjour @alice"),
                        messageJson(5, "carl", "deux"),
                        messageJson(6, "dora", "trois"),
                        messageJson(7, "eve", "quatre"),
                        messageJson(8, "finn", "cinq"),
                    })));
    start(controller->refreshMessages());
    // Of the eight messages, 1 is known, 2 is the member's own and 3 is a call event. That leaves
    // 4 to 8, of which the first three are announced; 4 names @alice, the signed-in member, and so
    // gets the mention sound.
    EXPECT_EQ(sounds, (std::vector<QvSound>{QvSound::mention, QvSound::message, QvSound::message}));
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_EQ(toasts[0].title, "bob");
    EXPECT_EQ(toasts[0].body, "bonjour @alice");
    EXPECT_EQ(toasts[0].id, 4);
    EXPECT_EQ(toasts[0].subtitle, "Général");
    EXPECT_EQ(toasts[2].id, 6);

    // The two not announced are known now.
    start(controller->refreshMessages());
    EXPECT_EQ(toasts.size(), 3u);
    // Read marks are sent on every refresh of the visible room.
    EXPECT_EQ(api->calls().back().action, "typing_members");
    EXPECT_GE(api->count("mark_room_read"), 3);
}

TEST_F(RefreshLoopsTest, AFullRefreshWhoseDirectoryAndVoiceChannelsComeBackTheSameTellsNobodyOfThem)
{
    // Every notification rebuilds the conversation lists of a thousand rooms: a full refresh tells of the
    // directory and the voice channels only when they changed. Counted against the same refresh's own
    // notifications (its start, its room list, its end).
    signIn();
    QSignalSpy changed(controller.get(), &AppController::changed);
    // Gives the number of changed() signals of one full refresh. The spy is emptied first, so each
    // result stands alone.
    const auto notificationsOfAFullRefresh = [&] {
        changed.clear();
        start(controller->refreshAll());
        return changed.count();
    };
    // The exact number does not matter; the later refreshes are measured against it, so the test
    // holds if a refresh gains a notification of its own.
    const int same = notificationsOfAFullRefresh();
    EXPECT_EQ(notificationsOfAFullRefresh(), same);
    api->setDefault(QStringLiteral("directory"),
                    Reply::of(Json{{"members", Json::array({Json{{"id", 31}, {"username", "zoe"}}})}}));
    EXPECT_EQ(notificationsOfAFullRefresh(), same + 1) << "a changed directory shows at once";
    api->setDefault(QStringLiteral("voice_channels"),
                    Reply::of(Json{{"channels", Json::array({Json{{"id", 3}, {"slug", "salon"}}})}}));
    EXPECT_EQ(notificationsOfAFullRefresh(), same + 1) << "changed voice channels (the directory the same again)";
    EXPECT_EQ(controller->voiceChannels().size(), 1u);
    EXPECT_EQ(controller->directory().size(), 1u);
}

TEST_F(RefreshLoopsTest, TheSameReplyAsTheOneAnnouncedIsNotGoneThroughAgain)
{
    // The open room's refresh reads a large room again every few seconds: a reply with the digest of the one
    // last announced for the room is known, however long; another digest, or none, is gone through.
    qv::MessageAlerts alerts(sound, notifications, streamer);
    const qv::StaleGuard guard(controller.get());
    // Agrees at every call, so this condition is never what holds an alert back here.
    const auto always = [] { return true; };
    const QvRoom room = QvRoom::fromJson(roomJson(1, "Général"), QStringLiteral("public"));
    const QvMessage first = QvMessage::fromJson(messageJson(1, "bob", "avant"));
    const QvMessage second = QvMessage::fromJson(messageJson(2, "bob", "après"));
    const QvMessage third = QvMessage::fromJson(messageJson(3, "bob", "encore"));
    // The first announcement for a room only learns its ids: message 1 makes no sound.
    start(alerts.announce(guard, always, room, {first}, QStringLiteral("alice"), QByteArray("digest-1")));
    // The list has a new message under the old digest on purpose. Message 2 is neither announced
    // nor learnt here, which is why it can still sound when the same list comes with digest-2.
    start(alerts.announce(guard, always, room, {first, second}, QStringLiteral("alice"), QByteArray("digest-1")));
    EXPECT_TRUE(sounds.empty()) << "the reply announced already was not gone through";
    start(alerts.announce(guard, always, room, {first, second}, QStringLiteral("alice"), QByteArray("digest-2")));
    EXPECT_EQ(sounds.size(), 1u);
    // Only message 3 sounds, as 1 and 2 were learnt by the calls before. The digest argument is
    // left out, so there is nothing to match against the last one.
    start(alerts.announce(guard, always, room, {first, second, third}, QStringLiteral("alice")));
    EXPECT_EQ(sounds.size(), 2u) << "a reply without a digest is always gone through";
    // A room forgotten learns its messages again without an alert, whatever the digest.
    alerts.forgetRoom(QStringLiteral("public"), 1);
    start(alerts.announce(guard, always, room, {first, second, third}, QStringLiteral("alice"), QByteArray("digest-2")));
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(RefreshLoopsTest, MutedRoomOrStreamerModeGivesNoAlertButLearnsTheIds)
{
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array()},
                                   {"private", Json::array({roomJson(4, "Bea", Json{{"notifications_muted", true}}),
                                                            roomJson(5, "Carl")})}}));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({})));
    signIn();
    // Takes the room from the controller's own list, so that it carries the notifications_muted
    // flag of the reply. An id that is not listed throws and fails the test, where a default room
    // would let it run on with the wrong one.
    const auto room = [&](qint64 id) {
        for (const QvRoom& candidate : controller->privateRooms()) {
            if (candidate.id() == id)
                return candidate;
        }
        throw std::logic_error("room missing");
    };
    // Opened while the message list is still empty, so that message 1 is new to the room
    // afterwards and only the mute can explain the silence.
    start(controller->selectRoom(room(4)));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(1, "bea", "chut")})));
    start(controller->refreshMessages());
    EXPECT_TRUE(sounds.empty()); // muted room

    start(controller->selectRoom(room(5)));
    sounds.clear(); // whatever reached room 5 since sign-in
    toasts.clear();
    start(streamer.update(StreamerModeConfig::Changes{.enabled = true}));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(1, "carl", "un"),
                                                                         messageJson(2, "carl", "deux")})));
    start(controller->refreshMessages());
    EXPECT_TRUE(sounds.empty()); // streamer mode muting notifications
    start(streamer.update(StreamerModeConfig::Changes{.enabled = false}));
    // The same list again with streamer mode off: if the ids had not been recorded during the
    // silent refresh, message 2 would sound now.
    start(controller->refreshMessages());
    EXPECT_TRUE(sounds.empty()); // message 2 was learnt while muted
    EXPECT_TRUE(toasts.empty());

    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(1, "carl", "un"),
                                                                         messageJson(2, "carl", "deux"),
                                                                         messageJson(3, "carl", "trois")})));
    start(controller->refreshMessages());
    // One sound, for message 3 alone, and the private kind because room 5 is a private
    // conversation.
    EXPECT_EQ(sounds, std::vector<QvSound>{QvSound::privateMessage});
}

TEST_F(RefreshLoopsTest, ReadMarkClearsTheUnreadCountOnlyWhileVisible)
{
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array({roomJson(1, "Général", Json{{"unread_count", 4}})})},
                                   {"private", Json::array()}}));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(9, "bob", "x")})));
    // Set before the sign-in, since the room opened there would otherwise be marked read at once
    // and its count of 4 lost.
    controller->setMessageViewVisible(false);
    signIn();
    EXPECT_EQ(controller->publicRooms()[0].unreadCount(), 4);
    EXPECT_EQ(api->count("mark_room_read"), 0);

    // Showing the view is enough to send the mark; no message refresh is asked for here.
    controller->setMessageViewVisible(true);
    settle();
    // The count is held twice, in the room list and in the open room, and both must drop to 0 or
    // the two would disagree on screen.
    EXPECT_EQ(controller->publicRooms()[0].unreadCount(), 0);
    EXPECT_EQ(controller->currentRoom()->unreadCount(), 0);
    ASSERT_EQ(api->count("mark_room_read"), 1);
    // The mark names the last message loaded, 9, so the server knows how far the member has read.
    EXPECT_EQ(api->calls().back().fields["last_message_id"], 9);
}

TEST_F(RefreshLoopsTest, VoicePresenceIsMergedIntoTheServersChannels)
{
    const Json server = {
        {"id", 11},
        {"name", "Club"},
        {"text_channels", Json::array({Json{{"id", 21}, {"name", "général"}}})},
        {"voice_channels", Json::array({Json{{"id", 31}, {"name", "Vocal"}}})},
    };
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array()},
                                   {"private", Json::array()},
                                   {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                                   {"servers", Json::array({server})}}));
    signIn();
    ASSERT_TRUE(controller->serverWorkspacesEnabled());
    EXPECT_EQ(controller->selectedServerId(), 11);
    // The reply's public list is empty: with workspaces on, the public rooms are made from the
    // servers' text channels, each given the id of its server.
    ASSERT_EQ(controller->publicRooms().size(), 1u);
    EXPECT_EQ(controller->publicRooms()[0].serverId(), 11);

    // The live record of the same id is merged when it names this server or none; one that says it belongs
    // to another server, or to no server (the site's own channel list sharing the id), is not this channel.
    const struct
    {
        Json live;
        bool merged;
    } cases[] = {
        {Json{{"id", 31}, {"name", "Vocal"}, {"participants", Json::array({1, 2})}}, true},
        {Json{{"id", 31}, {"name", "Vocal"}, {"server_id", "11"}, {"participants", Json::array({1, 2})}}, true},
        {Json{{"id", 31}, {"name", "Salon du site"}, {"server_id", 0}, {"participants", Json::array({1, 2})}}, false},
        {Json{{"id", 31}, {"name", "Ailleurs"}, {"server_id", 12}, {"participants", Json::array({1, 2})}}, false},
    };
    for (const auto& c : cases) {
        api->setDefault(QStringLiteral("voice_channels"), Reply::of(Json{{"channels", Json::array({c.live})}}));
        // One call tick, which fetches the live records and merges them into the channels that
        // came with the server.
        pass(3000);
        settle();
        // Also holds for the records that are not merged: they are dropped and not added as a
        // second channel 31.
        ASSERT_EQ(controller->voiceChannels().size(), 1u);
        const Json& channel = controller->voiceChannels()[0];
        EXPECT_EQ(channel.value("participants", Json::array()).size(), c.merged ? 2u : 0u) << c.live.dump();
        // Shows that a refused record leaves nothing behind. Merging the third case would have
        // renamed the channel to "Salon du site".
        EXPECT_EQ(channel["name"], "Vocal") << c.live.dump();
        // Stays the number 11 in each case, whether the live record gives the text "11", 0, 12 or
        // no server at all.
        EXPECT_EQ(channel["server_id"], 11);
        EXPECT_EQ(channel["server_name"], "Club");
        EXPECT_EQ(controller->servers()[0]["voice_channels"].size(), 1u);
        // The next case starts from the server's own entry again.
        api->setDefault(QStringLiteral("voice_channels"), Reply::of(Json{{"channels", Json::array()}}));
        // The room list brings the server's entry without participants, which clears those merged
        // in this round. Without it, a record wrongly refused or accepted in the next case could
        // be hidden by what was left over.
        awaitTask(controller->refreshAll());
        settle();
    }
}

TEST_F(RefreshLoopsTest, SelectingAServerOpensItsFirstChannelAndTheOverviewLeavesAPrivateConversation)
{
    const Json club = {{"id", 11},
                       {"name", "Club"},
                       {"text_channels", Json::array({roomJson(21, "général")})},
                       {"voice_channels", Json::array()}};
    const Json atelier = {{"id", 12},
                          {"name", "Atelier"},
                          {"text_channels", Json::array({roomJson(22, "outils"), roomJson(23, "bois")})},
                          {"voice_channels", Json::array()}};
    const Json empty = {
        {"id", 13}, {"name", "Vide"}, {"text_channels", Json::array()}, {"voice_channels", Json::array()}};
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array()},
                                   {"private", Json::array({roomJson(5, "Bea")})},
                                   {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                                   {"servers", Json::array({club, atelier, empty})}}));
    signIn();
    // The sign-in selects the first server of the list and opens its first text channel.
    ASSERT_EQ(controller->currentRoom()->id(), 21);

    start(controller->selectServer(12));
    EXPECT_EQ(controller->selectedServerId(), 12);
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 22);
    // The member stops typing in the channel left.
    const auto typing = std::find_if(api->calls().begin(), api->calls().end(),
                                     [](const auto& call) { return call.action == "set_typing"; });
    // The search starts at the sign-in and stops at the first set_typing call, which must
    // therefore be the one for channel 21, left on the way to 22.
    ASSERT_NE(typing, api->calls().end());
    EXPECT_EQ(typing->fields["room_id"], 21);
    EXPECT_EQ(typing->fields["typing"], false);

    // A server without text channels closes the open room; an unknown server changes nothing.
    start(controller->selectServer(13));
    EXPECT_EQ(controller->selectedServerId(), 13);
    // The selection moves to server 13 although it has nothing to open; keeping channel 22 open
    // would show a room of another server.
    EXPECT_FALSE(controller->currentRoom());
    EXPECT_TRUE(controller->messages().empty());
    start(controller->selectServer(99));
    EXPECT_EQ(controller->selectedServerId(), 13);

    // The overview leaves a private conversation only.
    start(controller->selectRoom(QvRoom::fromJson(roomJson(5, "Bea"), QStringLiteral("private"))));
    ASSERT_TRUE(controller->currentRoom());
    settle();
    // Leaving a room sends set_typing, so the calls of the earlier switches must be gone before
    // the single one below can be checked.
    api->clearCalls();
    controller->showServerOverview();
    settle();
    EXPECT_FALSE(controller->currentRoom());
    // Apart from the polls in kBackground, leaving for the overview sends one request: the end of
    // typing in room 5. No room is opened in its place, so no messages are loaded.
    ASSERT_EQ(api->actions(kBackground), QStringList{"set_typing"});
    EXPECT_EQ(api->calls().back().fields["room_id"], 5);
}

TEST_F(RefreshLoopsTest, ARoomOutsideTheServersStaysOpenAcrossRefreshesWhileTheReplyListsIt)
{
    // The workspace lists the servers' channels; "Médias" belongs to no server and is opened from search.
    const Json club = {{"id", 11},
                       {"name", "Club"},
                       {"text_channels", Json::array({roomJson(21, "général")})},
                       {"voice_channels", Json::array()}};
    // Builds a room list reply in which only the public rooms vary and the server stays the same,
    // so that the presence of room 40 alone decides the outcome.
    const auto reply = [&club](Json publicRooms) {
        return Reply::of(Json{{"public", std::move(publicRooms)},
                              {"private", Json::array()},
                              {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                              {"servers", Json::array({club})}});
    };
    api->setDefault(QStringLiteral("rooms"), reply(Json::array({roomJson(40, "Médias")})));
    signIn();
    ASSERT_EQ(controller->currentRoom()->id(), 21);
    start(controller->selectRoom(QvRoom::fromJson(roomJson(40, "Médias"), QStringLiteral("public"))));
    ASSERT_EQ(controller->currentRoom()->id(), 40);

    start(controller->refreshAll());
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 40);
    // Opening a room that belongs to no server leaves the selected server as it was.
    EXPECT_EQ(controller->selectedServerId(), 11);
    // It is listed nowhere: the public rooms stay the servers' channels.
    ASSERT_EQ(controller->publicRooms().size(), 1u);
    EXPECT_EQ(controller->publicRooms()[0].id(), 21);

    // A server operation's list keeps it open too.
    api->setDefault(QStringLiteral("reorder_server_channels"), Reply::of(Json{{"servers", Json::array({club})}}));
    // This reply has servers and no public list. Room 40 must not be taken for removed just
    // because it is absent from a reply that could not name it.
    start(controller->reorderServerChannels(11, {21}, QStringLiteral("text")));
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 40);

    // Once the reply no longer lists it, the refresh falls back to the workspace's first channel.
    api->setDefault(QStringLiteral("rooms"), reply(Json::array()));
    start(controller->refreshAll());
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 21);
}

TEST_F(RefreshLoopsTest, GroupCallsKeepOnlyGroupConversationsAndFailSilently)
{
    // Room 4 is a group and room 5 is not; conversation 9, used by the third call below, is in
    // neither list. Only the first of the three calls may be kept.
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array()},
                                   {"private", Json::array({roomJson(4, "Groupe", Json{{"is_group", true}}),
                                                            roomJson(5, "Bea")})}}));
    api->setDefault(QStringLiteral("group_call_presence"),
                    Reply::of(Json{{"calls", Json::array({
                                                 Json{{"id", 1}, {"conversation_id", 4}, {"status", "active"},
                                                      {"participants", Json::array({Json{{"user_id", 7}, {"status", "accepted"}}})}},
                                                 Json{{"id", 2}, {"conversation_id", 5}, {"status", "active"},
                                                      {"participants", Json::array({Json{{"user_id", 7}, {"status", "accepted"}}})}},
                                                 Json{{"id", 3}, {"conversation_id", 9}, {"status", "active"},
                                                      {"participants", Json::array({Json{{"user_id", 7}, {"status", "accepted"}}})}},
                                             })}}));
    signIn();
    ASSERT_EQ(controller->groupCalls().size(), 1u);
    // The calls are keyed by conversation, so the key is 4 and not the call's own id, 1.
    EXPECT_EQ(controller->groupCalls().begin()->first, 4);
    EXPECT_TRUE(controller->groupCallsUpdatedAt());

    api->setDefault(QStringLiteral("group_call_presence"), Reply::fail(500, QStringLiteral("Panne.")));
    pass(3000);
    settle();
    EXPECT_FALSE(controller->error());
    // A failed poll says nothing about the calls, so the one known is kept. Only a reply that
    // succeeds with an empty list removes it.
    EXPECT_EQ(controller->groupCalls().size(), 1u);

    // A poll without any call ends the one kept.
    api->setDefault(QStringLiteral("group_call_presence"), Reply::of(Json{{"calls", Json::array()}}));
    pass(3000);
    settle();
    EXPECT_TRUE(controller->groupCalls().empty());
}

TEST_F(RefreshLoopsTest, CallNotificationThatChangesNothingDoesNotNotify)
{
    signIn();
    int notifications = 0;
    QObject::connect(controller.get(), &AppController::changed, [&] { ++notifications; });
    emit controller->callManager().changed();
    // The first signal may still bring something to tell, so its count is the starting point; the
    // second finds the same state and must add nothing.
    const int first = notifications;
    emit controller->callManager().changed();
    EXPECT_EQ(notifications, first);
}

// A call that starts ringing reaches the desktop as a call notification, in every session: the next member's
// too, after a sign-out and a sign-in.
TEST_F(RefreshLoopsTest, ACallThatStartsRingingRaisesACallNotificationInEachSession)
{
    // Stands in for the desktop's notifier: it says it is ready and keeps each toast it is asked
    // to show, so the test can read their kind and payload.
    struct RecordingNotifier final : ToastNotifier
    {
        QCoro::Task<bool> initialize(WindowsNotificationSettings) override { co_return true; }
        // The toast is taken by value, so the coroutine has its own copy even if it runs on after
        // the caller's is gone.
        QCoro::Task<void> show(ToastRequest toast) override
        {
            shown.push_back(toast);
            co_return;
        }
        std::vector<ToastRequest> shown;
    };
    auto notifier = std::make_shared<RecordingNotifier>();
    NotificationService::Setup setup;
    setup.folder = &folder;
    setup.clock = &clock;
    setup.notifier = notifier;
    setup.notificationsMuted = [] { return false; };
    NotificationService desktop(setup);
    awaitTask(desktop.initialize());
    remake(nullptr, {}, &desktop);
    // The fixture's controller would outlive desktop, a local of this test to which it was given a
    // pointer. Declared after desktop, the guard runs before it is destroyed, also when a failed
    // ASSERT returns early.
    const auto dropController = qScopeGuard([this] { controller.reset(); });
    const auto ringing = [](qint64 id) {
        return Reply::of(Json{{"calls", Json::array({Json{{"id", id}, {"status", "ringing"}, {"media_type", "audio"}}})}});
    };

    signIn();
    api->setDefault(QStringLiteral("call_incoming"), ringing(31));
    // One poll period is enough for the controller to see the ringing call and raise the toast.
    pass(CallManager::incomingPollMs);
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0].kind, ToastKind::call);
    EXPECT_EQ(notifier->shown[0].payload, QStringLiteral("call:31"));

    // The first call has to stop ringing before the change of member, or the next session could
    // meet call 31 again and add a toast of its own.
    api->setDefault(QStringLiteral("call_incoming"), Reply::of(Json{{"calls", Json::array()}}));
    start(controller->logout());
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), false));
    ASSERT_EQ(controller->phase(), AppPhase::signedIn);
    api->setDefault(QStringLiteral("call_incoming"), ringing(32));
    pass(CallManager::incomingPollMs);
    // The notifier is the same in both sessions, so its list goes on growing: 2 means the second
    // session added exactly one.
    ASSERT_EQ(notifier->shown.size(), 2u);
    EXPECT_EQ(notifier->shown[1].payload, QStringLiteral("call:32"));
}

} // namespace
