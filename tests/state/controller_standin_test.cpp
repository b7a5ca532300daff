// The controller over the real server client against the stand-in server on loopback: a restored session
// polls rooms and messages, and a message another member sends raises one alert.
#include "core/fake_clock.h"
#include "services/api/native_api.h"
#include "services/notifications/notification_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "state/native_api_controller_api.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using qv::Json;

namespace {

TEST(ControllerAgainstStandin, RestoredSessionPollsAndAnnouncesAnotherMembersMessage)
{
    QTemporaryDir data;
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();

    // Alice signs in once and stays signed in; a later client restores her session from the cookie folder.
    {
        auto first = NativeApi::createWith(base, aliceCookies.path());
        (void)awaitTask(first->registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"),
                                           QStringLiteral("correct horse 1"), QString()));
        awaitTask(first->logout());
        (void)awaitTask(first->login(QStringLiteral("alice@test.example"), QStringLiteral("correct horse 1"), true));
    }

    qv::FakeClock clock;
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder(temp.path());
    ResourceSavingService resourceSaving(folder, clock);
    StreamerModeService streamer(folder, clock);
    std::vector<QvSound> sounds;
    std::vector<NotificationService::MessageToast> toasts;
    SoundService sound(temp.path(), [] { return false; }, [&sounds](QvSound played, double) -> QCoro::Task<void> {
        sounds.push_back(played);
        co_return;
    });
    NotificationService notifications([&toasts](NotificationService::MessageToast toast) -> QCoro::Task<void> {
        toasts.push_back(toast);
        co_return;
    });
    NativePushService push;
    AppControllerEnvironment environment;
    environment.clock = &clock;
    environment.resourceSaving = &resourceSaving;
    environment.streamerMode = &streamer;
    environment.sound = &sound;
    environment.notifications = &notifications;
    environment.push = &push;
    environment.folder = &folder;
    AppController controller(
        std::make_unique<NativeApiControllerApi>(NativeApi::createWith(base, aliceCookies.path())), environment);

    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);
    EXPECT_EQ(controller.user()->username(), "alice");
    ASSERT_FALSE(controller.publicRooms().empty());
    ASSERT_TRUE(controller.currentRoom());
    const QvRoom room = *controller.currentRoom();
    EXPECT_EQ(room.type(), "public");
    EXPECT_FALSE(controller.error()) << controller.errorText().toStdString();

    auto bob = NativeApi::createWith(base, bobCookies.path());
    (void)awaitTask(bob->registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                     QStringLiteral("correct horse 2"), QString()));
    Json message = {{"type", "public"}, {"room_id", room.id()}, {"body", "Salut @alice !"}};
    (void)awaitTask(bob->action(QStringLiteral("send_message"), message));

    // The next tick refreshes and announces bob's message once.
    clock.advance(8000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toasts.empty() && !controller.refreshing(); }, 10000));
    clock.advance(8000);
    QTest::qWait(300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.refreshing(); }, 10000));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "bob");
    EXPECT_EQ(toasts[0].body, "Salut @alice !");
    EXPECT_EQ(toasts[0].subtitle, room.name());
    EXPECT_EQ(sounds, std::vector<QvSound>{QvSound::mention});
    ASSERT_FALSE(controller.messages().empty());
    EXPECT_EQ(controller.messages().back().body(), "Salut @alice !");
    controller.dispose();
}

} // namespace
