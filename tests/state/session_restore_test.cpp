// Start-up session restore, its retry schedule, sign-in and sign-out, and the message display file.
#include "controller_fixture.h"

#include "support/await_task.h"
#include "support/scripted_game_channel.h"

using namespace qv::test;
using qv::Json;

namespace {

class SessionRestoreTest : public ControllerFixture
{
};

TEST_F(SessionRestoreTest, RestoredSessionSignsInLoadsTheRoomsAndStartsTheTimers)
{
    int notifications = 0;
    QObject::connect(controller.get(), &AppController::changed, [&] { ++notifications; });
    EXPECT_EQ(controller->phase(), AppPhase::starting);
    EXPECT_EQ(toString(controller->phase()), "AppPhase.starting");

    signIn();

    ASSERT_TRUE(controller->user());
    EXPECT_EQ(controller->user()->username(), "alice");
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 1);
    EXPECT_FALSE(controller->sessionRestoring());
    EXPECT_EQ(controller->refreshTimerPeriodMs(), 8000);
    EXPECT_EQ(controller->callRefreshTimerPeriodMs(), 3000);
    EXPECT_EQ(controller->callManager().currentUserId(), 7);
    EXPECT_TRUE(controller->callManager().incomingPollingActive());
    EXPECT_EQ(push.syncCount(), 1);
    EXPECT_GT(notifications, 0);
}

TEST_F(SessionRestoreTest, StartWithoutSavedSessionSignsOutWithoutMessage)
{
    api->setDefault(QStringLiteral("me"), Reply::of(Json::object()));
    start(controller->bootstrap());

    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->sessionRetryPending());
    EXPECT_TRUE(controller->refreshTimersStarted());
    EXPECT_EQ(api->count("rooms"), 0);
}

TEST_F(SessionRestoreTest, TheRestorePageShowsOnlyWhileASavedSessionIsChecked)
{
    // A brand-new profile neither asks "me" (no cookie: the server could only refuse it) nor raises the flag
    // that draws the restore page.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        api->setSavedSession(saved);
        bool raised = false;
        const QMetaObject::Connection watch = QObject::connect(controller.get(), &AppController::changed, [&] {
            raised = raised || controller->sessionRestoring();
        });
        const int asked = api->count("me");
        if (saved)
            api->queue(QStringLiteral("me"), Reply::held());
        start(controller->bootstrap());
        EXPECT_EQ(api->count("me"), asked + (saved ? 1 : 0));
        EXPECT_EQ(controller->sessionRestoring(), saved);
        if (saved)
            api->release(QStringLiteral("me"), Json::object());
        settle();
        QObject::disconnect(watch);
        EXPECT_EQ(raised, saved);
        EXPECT_EQ(controller->phase(), AppPhase::signedOut);
        EXPECT_FALSE(controller->sessionRestoring());
        EXPECT_FALSE(controller->error());
    }
}

TEST_F(SessionRestoreTest, UnreachableServerKeepsOnlyASavedSessionWaiting)
{
    // A brand-new profile has no saved connection to keep: the sign-in page, as without a saved session.
    api->setSavedSession(false);
    api->setDefault(QStringLiteral("me"), Reply::failWithoutStatus());
    start(controller->bootstrap());
    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(controller->sessionRestoreNoticeText(), "");
    EXPECT_FALSE(controller->sessionRetryPending());
    EXPECT_FALSE(controller->sessionRestoring());

    // With a saved session the start-up page waits to reconnect and says the connection is kept.
    api->setSavedSession(true);
    start(controller->bootstrap());
    EXPECT_EQ(controller->phase(), AppPhase::starting);
    EXPECT_EQ(controller->sessionRestoreNoticeText(),
              "Connexion au serveur indisponible. Votre connexion enregistrée est conservée ; nouvelle tentative "
              "automatique.");
    EXPECT_TRUE(controller->sessionRetryPending());
}

TEST_F(SessionRestoreTest, TransientFailuresRetryOnTheScheduleAndA429WaitsAMinute)
{
    // Each failure and the delay before the next "me".
    struct Step
    {
        Reply reply;
        qint64 delayMs;
    };
    const std::vector<Step> steps = {
        {Reply::failWithoutStatus(), 2000}, {Reply::fail(500), 4000}, {Reply::fail(429), 60000},
        {Reply::fail(408), 16000},          {Reply::fail(425), 30000}, {Reply::fail(503), 60000},
        {Reply::fail(502), 60000},
    };
    for (const Step& step : steps)
        api->queue(QStringLiteral("me"), step.reply);

    start(controller->bootstrap());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controller->phase(), AppPhase::starting);
        EXPECT_EQ(controller->sessionRestoreNotice(), AppController::sessionRestoreNoticeMessage);
        EXPECT_TRUE(controller->error());
        EXPECT_FALSE(controller->sessionRestoring());
        const int before = api->count("me");
        clock.advance(steps[i].delayMs - 1);
        EXPECT_EQ(api->count("me"), before);
        clock.advance(1);
        settle();
        EXPECT_EQ(api->count("me"), before + 1);
    }
    // The last retry found the session (the default "me").
    EXPECT_EQ(controller->phase(), AppPhase::signedIn);
    EXPECT_FALSE(controller->sessionRestoreNotice());
}

TEST_F(SessionRestoreTest, OtherStatusesSignOutLocallyWithTheServersMessage)
{
    for (int status : {400, 403, 404, 422}) {
        SCOPED_TRACE(status);
        api->queue(QStringLiteral("me"), Reply::fail(status, QStringLiteral("Compte suspendu.")));
        start(controller->bootstrap());
        EXPECT_EQ(controller->phase(), AppPhase::signedOut);
        EXPECT_EQ(controller->error(), QStringLiteral("Compte suspendu."));
        EXPECT_FALSE(controller->sessionRetryPending());
        EXPECT_FALSE(controller->sessionRestoreNotice());
    }
}

TEST_F(SessionRestoreTest, SignInDuringAPendingRetryCancelsTheRetry)
{
    api->queue(QStringLiteral("me"), Reply::fail(503));
    start(controller->bootstrap());
    ASSERT_TRUE(controller->sessionRetryPending());

    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), true));
    EXPECT_EQ(controller->phase(), AppPhase::signedIn);
    EXPECT_FALSE(controller->sessionRestoreNotice());

    pass(5 * 60 * 1000);
    settle();
    EXPECT_EQ(api->count("me"), 1);
    EXPECT_EQ(controller->user()->id(), 9);
}

TEST_F(SessionRestoreTest, RetryNowDuringAPendingRetryRunsOneAttemptAndCancelsTheTimer)
{
    api->queue(QStringLiteral("me"), Reply::fail(503));
    start(controller->bootstrap());
    api->queue(QStringLiteral("me"), Reply::held());
    start(controller->bootstrap());
    start(controller->bootstrap()); // joins the running attempt
    EXPECT_EQ(api->count("me"), 2);
    EXPECT_FALSE(controller->sessionRetryPending());
    EXPECT_TRUE(controller->sessionRestoring());

    api->release(QStringLiteral("me"), Json{{"user", userJson()}});
    settle();
    EXPECT_EQ(controller->phase(), AppPhase::signedIn);
    pass(60000);
    EXPECT_EQ(api->count("me"), 2);
}

TEST_F(SessionRestoreTest, ARestoreAnsweredAfterASignInChangesNothing)
{
    api->queue(QStringLiteral("me"), Reply::held());
    start(controller->bootstrap());
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), false));

    api->releaseFailure(QStringLiteral("me"), 503);
    settle();
    EXPECT_EQ(controller->phase(), AppPhase::signedIn);
    EXPECT_EQ(controller->user()->id(), 9);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->sessionRetryPending());
}

TEST_F(SessionRestoreTest, PasskeySignInWhileSignedInFailsAndChangesNothing)
{
    signIn();
    const qint64 generation = api->sessionGeneration();
    bool failed = false;
    auto attempt = [&]() -> QCoro::Task<void> {
        Json reply = Json::object();
        reply["user"] = userJson(9, "bea");
        try {
            co_await controller->loginWithPasskey(reply);
        } catch (const QvApiException& error) {
            failed = error.message() == QStringLiteral("Cette connexion n’est plus active.") && !error.statusCode();
        }
    };
    start(attempt());
    EXPECT_TRUE(failed);
    EXPECT_EQ(controller->user()->id(), 7);
    EXPECT_EQ(api->sessionGeneration(), generation);
}

TEST_F(SessionRestoreTest, LoginFailureShowsTheMessageAndKeepsThePhase)
{
    api->setDefault(QStringLiteral("me"), Reply::of(Json::object()));
    start(controller->bootstrap());
    api->queue(QStringLiteral("login"), Reply::fail(422, QStringLiteral("Identifiants invalides.")));
    start(controller->login(QStringLiteral("a@example.org"), QStringLiteral("wrong-pass"), false));
    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
    EXPECT_EQ(controller->error(), QStringLiteral("Identifiants invalides."));
}

TEST_F(SessionRestoreTest, LogoutEmptiesTheStateEvenWhenTheServerFails)
{
    signIn();
    api->queue(QStringLiteral("logout"), Reply::fail(500));
    start(controller->logout());
    EXPECT_EQ(controller->phase(), AppPhase::signedOut);
    EXPECT_FALSE(controller->user());
    EXPECT_TRUE(controller->publicRooms().empty());
    EXPECT_FALSE(controller->currentRoom());
    EXPECT_FALSE(controller->callManager().incomingPollingActive());
    EXPECT_EQ(push.unsubscribeCount(), 1);
    EXPECT_EQ(api->count("logout"), 1);
    // The timers keep running; their ticks do nothing while signed out.
    const int rooms = api->count("rooms");
    pass(60000);
    EXPECT_EQ(api->count("rooms"), rooms);
}

TEST_F(SessionRestoreTest, MessageDisplayFileIsClampedOnReadAndWrittenWithAFraction)
{
    temp.write(QStringLiteral("message-display-7.json"), R"({"font_size":30,"font_family":"Papyrus"})");
    signIn();
    EXPECT_EQ(controller->messageFontSize(), 22.0);
    EXPECT_EQ(controller->messageFontFamily(), "system");

    start(controller->setMessageDisplayPreferences(QStringLiteral("Georgia"), 14));
    EXPECT_EQ(temp.read(QStringLiteral("message-display-7.json")), R"({"font_size":14.0,"font_family":"Georgia"})");

    // A broken file of the next account changes nothing.
    temp.write(QStringLiteral("message-display-9.json"), R"({"font_size":"big"})");
    start(controller->logout());
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), false));
    EXPECT_EQ(controller->messageFontSize(), 14.0);
    EXPECT_EQ(controller->messageFontFamily(), "Georgia");
}

} // namespace

namespace {

class GameMirrorTest : public ControllerFixture
{
protected:
    ScriptedGameChannel games;
};

TEST_F(GameMirrorTest, DetectedGameShowsOnTheOwnProfileAtOnce)
{
    // A controller whose detector finds a running game.
    // Sharing is on, and the host sees the game running in front.
    temp.write(QStringLiteral("game-activity.json"), R"({"version":3,"enabled":true})");
    Json celeste = ScriptedGameChannel::app(3, "celeste.exe", "Celeste");
    celeste["steamAppId"] = 504230;
    games.reply = ScriptedGameChannel::snapshotOf(3, {celeste});
    remake(&games);
    api->setDefault(QStringLiteral("set_game_activity"), Reply::held());
    signIn();

    ASSERT_TRUE(controller->user()->gameActivity());
    EXPECT_EQ(*controller->user()->gameActivity(), "Celeste");
    EXPECT_EQ(controller->user()->gameActivitySteamAppId(), 504230);
    EXPECT_TRUE(controller->hasLocalGameActivityControl());
    // Published once, bounded by 4 s: an unanswered publication is given up.
    EXPECT_EQ(api->count("set_game_activity"), 1);
    clock.advance(4000);
    EXPECT_EQ(*controller->user()->gameActivity(), "Celeste");
}

QCoro::Task<void> recordResult(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result)
{
    *result = co_await task;
}

TEST_F(GameMirrorTest, SendWithMediaIsGatedWhileASendIsInFlight)
{
    const auto sentResult = std::make_shared<std::optional<bool>>();
    const auto sent = [sentResult](QCoro::Task<bool> task) { return recordResult(std::move(task), sentResult); };
    signIn();
    api->setDefault(QStringLiteral("send_message"), Reply::held());
    const QvRoom room = *controller->currentRoom();
    start(sent(controller->sendMessageWithMedia({temp.write(QStringLiteral("note.ogg"), "OggS")}, std::nullopt)));
    EXPECT_TRUE(controller->sending());
    // A slow send shows on the composer's notice after 2 seconds.
    clock.advance(2000);
    EXPECT_TRUE(controller->composer().deliveryNotice().visibleFor(room));
    // The second send answers that nothing went out: its caller keeps the file.
    EXPECT_FALSE(awaitTask(controller->sendMessageWithMedia({temp.write(QStringLiteral("other.ogg"), "OggS")}, std::nullopt)));
    EXPECT_EQ(api->count("send_message"), 1);

    const qint64 revision = controller->ownSendRevision();
    api->release(QStringLiteral("send_message"));
    settle();
    EXPECT_FALSE(controller->sending());
    EXPECT_TRUE(*sentResult);
    EXPECT_FALSE(controller->composer().deliveryNotice().visibleFor(room));
    EXPECT_EQ(controller->ownSendRevision(), revision + 1);
    EXPECT_EQ(controller->ownSendScope(), controller->activeMessageScope());
}

TEST_F(GameMirrorTest, AccountDeletionSignsOutThroughStarting)
{
    signIn();
    std::vector<AppPhase> phases;
    QObject::connect(controller.get(), &AppController::changed, [&] {
        if (phases.empty() || phases.back() != controller->phase())
            phases.push_back(controller->phase());
    });
    api->setDefault(QStringLiteral("logout"), Reply::fail(500));
    start(controller->logout(true));
    EXPECT_EQ(phases, (std::vector<AppPhase>{AppPhase::starting, AppPhase::signedOut}));
    EXPECT_EQ(api->count("logout"), 0);
    EXPECT_FALSE(controller->accountDeletionPending());
}

} // namespace
