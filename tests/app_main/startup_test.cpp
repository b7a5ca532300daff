// The start-up order, the bound on optional services, the update check that ends start-up, and the call
// state mirrored into the rich presence.
#include "startup.h"

#include "scripted_server.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/notifications/notification_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "support/fake_audio_player.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "support/temp_app_folder.h"
#include "l10n/app_language.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include "services/calls/call_engine_fixture.h"
#include <gtest/gtest.h>

using namespace qv::test;
using qv::Json;

namespace {

// The start-up check as start-up sees it: the installation outcome is scripted, the rest is the service's.
class RecordingUpdates : public NativeUpdateService
{
public:
    // The base is built from a fake clock and the given folder. The log is held by reference, so
    // the list must outlive this object.
    RecordingUpdates(qv::FakeClock& clock, qv::prefs::AppSupportFolder& folder, QStringList& log)
        : NativeUpdateService(environment(clock, folder)), _log(log)
    {
    }
    // Answers in three ways: an update start goes to the real service and logs nothing, a set
    // answer holds the check open until the test completes it, and otherwise installs is returned
    // at once. The missing log entry is how the acknowledgement test knows that no check was made.
    QCoro::Task<bool> checkAndInstallAtStartup() override
    {
        // An update start checks nothing; the service decides that.
        if (updateStart()) {
            const bool result = co_await NativeUpdateService::checkAndInstallAtStartup();
            co_return result;
        }
        _log << "update check";
        if (answer) {
            const bool result = co_await *answer;
            co_return result;
        }
        co_return installs;
    }
    void startAutomaticChecks() override
    {
        // The flag is set before the real method runs, so the tests can see the call without
        // depending on what a check would do.
        automaticChecksStarted = true;
        NativeUpdateService::startAutomaticChecks();
    }

    // True tells start-up that an installation is under way, which ends it before the session is
    // restored.
    bool installs = false;
    // When set, the check answers only once this is set.
    std::optional<qv::SharedFuture<bool>> answer;
    bool automaticChecksStarted = false;

private:
    // Static because it runs while the base class is still being constructed, when no member of
    // this class exists yet.
    static NativeUpdateEnvironment environment(qv::FakeClock& clock, qv::prefs::AppSupportFolder& folder)
    {
        NativeUpdateEnvironment environment;
        environment.clock = &clock;
        environment.supportFolder = &folder;
        environment.processId = 4242;
        environment.executablePath = QStringLiteral("/opt/quorvane/quorvane_native");
        return environment;
    }
    QStringList& _log;
};

// A start-up environment whose steps append their names to one log, so the order of the entries is
// the order in which start-up called them. The services are real objects on a fake clock, and the
// server is scripted.
class RecordingStartup : public StartupEnvironment
{
public:
    using Reply = ScriptedServer::Reply;

    // Declared first because the services and the scripted server below are constructed with it,
    // and members are initialised in order of declaration.
    qv::FakeClock clock_;

    RecordingStartup()
        : folder(temp.path()), resourceSaving(folder, clock_), streamer(folder, clock_),
          sound(temp.path(), [] { return false; }, qv::test::silentAudioPlayers()), presenceService(clock_),
          updateService(clock_, folder, log)
    {
    }

    qv::Clock& clock() override { return fakeClock(); }
    qv::FakeClock& fakeClock() { return clock_; }
    void initializeToolkitBinding() override { log << "toolkit"; }
    NativeUpdateService& updates() override
    {
        // Logged on every call, so the single "updates" in the expected list also proves that
        // start-up asks for the service once.
        log << "updates";
        return updateService;
    }
    QCoro::Task<void> initializeLanguage() override
    {
        log << "language";
        co_return;
    }
    QCoro::Task<void> initializeMotion() override
    {
        log << "motion";
        co_return;
    }
    QCoro::Task<std::unique_ptr<ServerClient>> createApi() override
    {
        log << "api";
        // Stays null until start-up creates the client, so a test may read it only after that step
        // has run.
        api = &server;
        // With this default reply a restore finds a user, which is what brings the controller to
        // signedIn.
        server.setDefault(QStringLiteral("me"), Reply::of(Json{{"user", Json{{"id", 7}, {"username", "alice"}}}}));
        server.setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array()}, {"private", Json::array()}}));
        co_return server.makeClient();
    }
    AppControllerEnvironment controllerEnvironment() override
    {
        return AppControllerEnvironment{clock_, resourceSaving, streamer, sound, notifications, push, folder};
    }
    QUrl baseUri(ServerClient&) override { return QUrl(QStringLiteral("https://chat.example/")); }
    DiscordPresenceService& presence() override { return presenceService; }
    void startUserInterface(StartedApplication& application) override
    {
        log << "interface";
        // These checks run at the moment the interface is started: the controller and its
        // companions must exist already, while the phase is still starting because no session has
        // been restored.
        EXPECT_TRUE(application.controller);
        EXPECT_TRUE(application.releaseNotes);
        EXPECT_TRUE(application.callWindowObserver);
        EXPECT_EQ(application.controller->phase(), AppPhase::starting);
    }
    std::vector<Operation> optionalServices(AppController&) override
    {
        std::vector<Operation> services;
        for (int i = 1; i <= 9; ++i) {
            // The captures of a coroutine lambda live in the closure and not in the coroutine's
            // frame, so the returned vector has to stay alive as long as its services run.
            services.push_back([this, i]() -> QCoro::Task<void> {
                log << QStringLiteral("optional %1").arg(i);
                if (i == neverCompletes) {
                    qv::SharedFuture<void> never;
                    keepAlive.push_back(never);
                    co_await never;
                }
                // Thrown after the log entry, so the failing service still appears in the expected
                // order.
                if (i == fails)
                    throw std::runtime_error("broken");
            });
        }
        return services;
    }
    QCoro::Task<void> initializeStreamerMode() override
    {
        log << "streamer mode";
        co_return;
    }

    TempAppFolder temp;
    qv::prefs::FixedFolder folder;
    ResourceSavingService resourceSaving;
    StreamerModeService streamer;
    SoundService sound;
    NotificationService notifications;
    NativePushService push;
    DiscordPresenceService presenceService;
    // Has to be declared before updateService, which takes a reference to it in the constructor.
    QStringList log;
    RecordingUpdates updateService;
    ScriptedServer server{clock_};
    ScriptedServer* api = nullptr;
    // Number of the optional service that hangs, from 1 to 9. The default 0 matches none, and the
    // same holds for fails.
    int neverCompletes = 0;
    int fails = 0;
    // Holds a copy of each unfinished future, so that its shared state lasts as long as the
    // environment.
    std::vector<qv::SharedFuture<void>> keepAlive;
};

struct Outcome
{
    bool done = false;
    bool failed = false;
};

// Turns a task into two flags that a test can read without waiting. done is set on success and on
// failure alike, so a normal end is done without failed. The callers drop the returned task, so
// the exception is caught here, and the shared outcome lets a coroutine that is still suspended
// write to it later.
QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await task;
    } catch (...) {
        outcome->failed = true;
    }
    outcome->done = true;
}

void settle(RecordingStartup& environment)
{
    environment.server.settle();
}

TEST(StartupTest, RunsItsStepsInOrderAndAnOptionalServiceThatNeverEndsDelaysNothing)
{
    RecordingStartup environment;
    environment.neverCompletes = 3;
    environment.fails = 5;
    // Declared after the environment, so it is destroyed first, while the services given to its
    // controller still exist.
    StartedApplication application;
    auto outcome = std::make_shared<Outcome>();
    (void)track(startup::run({QStringLiteral("quorvane")}, environment, application), outcome);
    settle(environment);

    // The clock was not advanced, so start-up finished without waiting for service 3 to hang until
    // its time limit.
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->failed);
    // Services 4 to 9 appear although 3 never ends and 5 throws: each is started without waiting
    // for the one before it.
    const QStringList expected = {"toolkit", "updates", "update check", "language", "motion", "api", "interface",
                                  "optional 1", "optional 2", "optional 3", "optional 4", "optional 5",
                                  "optional 6", "optional 7", "optional 8", "optional 9",
                                  "streamer mode"};
    EXPECT_EQ(environment.log, expected);
    EXPECT_EQ(application.controller->phase(), AppPhase::signedIn);
    EXPECT_EQ(environment.api->count("me"), 1);
    EXPECT_TRUE(environment.updateService.automaticChecksStarted);
    EXPECT_EQ(application.releaseNotes->baseUri(), QUrl(QStringLiteral("https://chat.example/")));
    EXPECT_EQ(application.callWindowController->callManager(), &application.controller->callManager());
    application.controller->dispose();
}

// The start-up check goes out before the interface is made, so that its round trip runs meanwhile; the
// session is restored only once it has answered that nothing is being installed.
TEST(StartupTest, TheUpdateCheckGoesOutFirstAndTheSessionRestoreWaitsForItsAnswer)
{
    RecordingStartup environment;
    qv::SharedFuture<bool> answer;
    // Both copies share one state, so setting the value on the local one later completes the check
    // that start-up is waiting for.
    environment.updateService.answer = answer;
    StartedApplication application;
    auto outcome = std::make_shared<Outcome>();
    (void)track(startup::run({QStringLiteral("quorvane")}, environment, application), outcome);
    settle(environment);

    EXPECT_FALSE(outcome->done);
    EXPECT_LT(environment.log.indexOf("update check"), environment.log.indexOf("interface"));
    // Even the last logged step was reached with the answer still open; what waits is the session
    // restore, seen in the count of zero below.
    EXPECT_TRUE(environment.log.contains("streamer mode"));
    EXPECT_EQ(environment.api->count("me"), 0);
    EXPECT_EQ(application.controller->phase(), AppPhase::starting);
    EXPECT_FALSE(environment.updateService.automaticChecksStarted);

    // False means that nothing is being installed, which lets the restore and the automatic checks
    // begin.
    answer.setValue(false);
    settle(environment);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(environment.api->count("me"), 1);
    EXPECT_EQ(application.controller->phase(), AppPhase::signedIn);
    EXPECT_TRUE(environment.updateService.automaticChecksStarted);
    application.controller->dispose();
}

TEST(StartupTest, OptionalServicesAreEachBoundedBySixSeconds)
{
    // Uses its own clock without an environment, because the function under test needs just a
    // clock and a list of services.
    qv::FakeClock clock;
    qv::SharedFuture<void> never;
    int finished = 0;
    std::vector<StartupEnvironment::Operation> services = {
        [never]() -> QCoro::Task<void> { co_await never; },
        []() -> QCoro::Task<void> { throw std::runtime_error("broken"); co_return; },
        [&clock, &finished]() -> QCoro::Task<void> {
            co_await clock.sleep(2000);
            ++finished;
        },
    };
    auto outcome = std::make_shared<Outcome>();
    (void)track(startup::_initializeOptionalServices(clock, services), outcome);
    // One millisecond before the limit the 2000 ms service has finished and the throwing one has
    // ended, so the hanging one alone keeps the outcome open. The next millisecond reaches 6000
    // and releases it.
    clock.advance(5999);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(outcome->done);
    clock.advance(1);
    EXPECT_TRUE(outcome->done);
    // Neither the exception of the second service nor the timeout of the first reaches the caller.
    EXPECT_FALSE(outcome->failed);
    // A late completion of the abandoned one is dropped.
    never.setValue();
    EXPECT_TRUE(outcome->done);
}

TEST(StartupTest, AnUpdateInstallationEndsStartUpWithoutRestoringTheSession)
{
    RecordingStartup environment;
    environment.updateService.installs = true;
    StartedApplication application;
    auto outcome = std::make_shared<Outcome>();
    (void)track(startup::run({}, environment, application), outcome);
    settle(environment);
    // Ten minutes, 600000 ms, give a delayed restore or a refresh timer time to show itself in the
    // checks below.
    environment.clock_.advance(10 * 60 * 1000);

    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(application.installingUpdate);
    EXPECT_EQ(environment.api->count("me"), 0);
    // The client was created, as the non-null pointer shows, yet not a single request was sent
    // through it.
    EXPECT_TRUE(environment.api->calls().empty());
    EXPECT_EQ(application.controller->phase(), AppPhase::starting);
    EXPECT_FALSE(application.controller->refreshTimersStarted());
    EXPECT_FALSE(environment.updateService.automaticChecksStarted);
    application.controller->dispose();
}

TEST(StartupTest, AnUpdateAcknowledgementSkipsTheInstallationAndRestores)
{
    for (const char* flag : {"--quorvane-update-recovery", "--quorvane-update-ack=2.4.0"}) {
        SCOPED_TRACE(flag);
        RecordingStartup environment;
        // Set so that a check which did run would end start-up; the restored session below shows
        // that this value was not used.
        environment.updateService.installs = true;
        StartedApplication application;
        auto outcome = std::make_shared<Outcome>();
        (void)track(startup::run({QStringLiteral("quorvane"), QString::fromLatin1(flag)}, environment, application),
                    outcome);
        settle(environment);
        ASSERT_TRUE(outcome->done);
        EXPECT_FALSE(environment.log.contains("update check"));
        EXPECT_EQ(environment.api->count("me"), 1);
        EXPECT_TRUE(environment.updateService.automaticChecksStarted);
        application.controller->dispose();
    }
}

TEST(StartupTest, CallStateMirrorCountsARingingCallAsNotInCall)
{
    qv::test::CallEngineHarness engine;
    DiscordPresenceService presence(engine.clock);
    startup::addCallStateMirror(*engine.calls, presence);

    const Json participants = Json::array({Json{{"id", 7}}, Json{{"id", 9}}});
    // Two participants are counted while the call is still ringing, although inCall stays false.
    // The call has no name of its own, so the general French one is shown.
    engine.enter(Json{{"id", 4}, {"status", "ringing"}, {"participants", participants}}, false);
    EXPECT_FALSE(presence.callState().inCall);
    EXPECT_EQ(presence.callState().partySize, 2);
    EXPECT_EQ(presence.callState().name, "Appel Quorvane");

    // The same call id is entered again with a new status, and the mirror follows without being
    // attached a second time.
    engine.enter(Json{{"id", 4}, {"status", "active"}, {"participants", participants}}, false);
    EXPECT_TRUE(presence.callState().inCall);

    // The true argument enters a voice channel, whose own name is shown behind the "Vocal" prefix.
    engine.enter(Json{{"id", 8}, {"name", "Salon du soir"}}, true);
    EXPECT_TRUE(presence.callState().isVoiceChannel);
    EXPECT_EQ(presence.callState().name, "Vocal · Salon du soir");

    awaitTask(engine.calls->leave(false));
    EXPECT_FALSE(presence.callState().inCall);
}

// The outside presence shows the call's name as it gets it: a new interface language gives it again.
TEST(StartupTest, CallStateMirrorGivesTheCallsNameAgainInANewLanguage)
{
    qv::test::CallEngineHarness engine;
    TempAppFolder folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, engine.clock};
    AppLanguage::setQmlInstance(&language);
    // The instance pointer is static and refers to a local object. The guard is declared after
    // that object, so it clears the pointer before the object is destroyed.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    DiscordPresenceService presence(engine.clock);
    startup::addCallStateMirror(*engine.calls, presence);

    engine.enter(Json{{"id", 8}, {"name", "Salon du soir"}}, true);
    EXPECT_EQ(presence.callState().name, "Vocal · Salon du soir");
    // The channel is not entered again, so the changed prefix comes from the language change
    // alone.
    awaitTask(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(presence.callState().name, "Voice · Salon du soir");
    // Puts back French, the language in which the other mirror test expects its names.
    awaitTask(language.setLanguage(QStringLiteral("fr")));
}

} // namespace
