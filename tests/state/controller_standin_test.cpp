// The controller over the real server client against the stand-in server on loopback: a restored session
// polls rooms and messages, a message another member sends raises one alert, and the files of a send (images
// and attachments) reach the server.
#include "core/fake_clock.h"
#include "services/api/server_client.h"
#include "services/notifications/notification_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "support/fake_audio_player.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "standin_controller_services.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QFile>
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
    qv::standin::StandinServer server(qv::test::standinOptions(data.path()));
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();

    // Alice signs in once and stays signed in; a later client restores her session from the cookie folder.
    {
        auto first = ServerClient::createWith(base, aliceCookies.path());
        (void)awaitTask(first->session.registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"),
                                           QStringLiteral("correct horse 1"), QString()));
        awaitTask(first->session.logout());
        (void)awaitTask(first->session.login(QStringLiteral("alice@test.example"), QStringLiteral("correct horse 1"), true));
    }

    qv::test::StandinControllerServices services;
    qv::FakeClock& clock = services.clock;
    std::vector<NotificationService::MessageToast>& toasts = services.toasts;
    std::vector<QvSound> sounds;
    services.players.onPlay = [&sounds](const qv::media::AudioSource& source) {
        for (QvSound slot : qvSoundSlots)
            if (source.location == SoundService::assetOf(slot))
                sounds.push_back(slot);
    };
    const AppControllerEnvironment environment = services.environment();
    AppController controller(ServerClient::createWith(base, aliceCookies.path()), environment);

    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);
    EXPECT_EQ(controller.user()->username(), "alice");
    ASSERT_FALSE(controller.publicRooms().empty());
    ASSERT_TRUE(controller.currentRoom());
    const QvRoom room = *controller.currentRoom();
    EXPECT_EQ(room.type(), "public");
    EXPECT_FALSE(controller.error()) << controller.errorText().toStdString();

    auto bob = ServerClient::createWith(base, bobCookies.path());
    (void)awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                     QStringLiteral("correct horse 2"), QString()));
    Json message = {{"type", "public"}, {"room_id", room.id()}, {"body", "Salut @alice !"}};
    (void)awaitTask(bob->transport().action(QStringLiteral("send_message"), message));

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

    // The files of a send reach the server: the controller's own send (a voice note, as an attachment) and
    // a send with images and an attachment through the controller's server client.
    QTemporaryDir files;
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\rIHDR-fake-image-bytes", 24);
    const auto writeFile = [&files](const char* name, const QByteArray& bytes) {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QString note = writeFile("note.wav", QByteArray("RIFF\0\0\0\0WAVEfmt ", 16));
    awaitTask(controller.sendMessageWithMedia({note}, std::nullopt));
    EXPECT_FALSE(controller.error()) << controller.errorText().toStdString();
    const QStringList images = {writeFile("a.png", png), writeFile("b.png", png)};
    awaitTask(controller.server().messages.sendMessageWithMedia(room, QStringLiteral("Deux photos"), {writeFile("plan.pdf", "%PDF-1.4")},
                                                    images, std::nullopt, SendMediaOptions()));

    const Json read = awaitTask(bob->transport().action(QStringLiteral("messages"), {{"type", "public"}, {"room_id", room.id()}}));
    const Json& list = read["messages"];
    ASSERT_GE(list.size(), 3u);
    const Json& voice = list[list.size() - 2];
    EXPECT_EQ(voice["body"], "");
    EXPECT_EQ(voice["images"].size(), 0u);
    EXPECT_EQ(voice["attachments"].size(), 1u);
    const Json& photos = list.back();
    EXPECT_EQ(photos["body"], "Deux photos");
    EXPECT_EQ(photos["images"].size(), 2u);
    EXPECT_EQ(photos["attachments"].size(), 1u);
    controller.dispose();
}

} // namespace

namespace {

// The member's presence through the controller: the stand-in stores it and still has it after a restart;
// a status it refuses changes nothing and comes back as the server's error.
TEST(ControllerAgainstStandin, PresenceIsStoredAndKeptAcrossARestart)
{
    QTemporaryDir data;
    QTemporaryDir cookies;
    const qv::standin::StandinOptions options = qv::test::standinOptions(data.path());
    qv::test::StandinControllerServices services;
    const AppControllerEnvironment environment = services.environment();

    {
        qv::standin::StandinServer server(options);
        ASSERT_NE(server.listenLoopback(0), 0);
        const QString base = server.baseUrl().toString();
        auto first = ServerClient::createWith(base, cookies.path());
        (void)awaitTask(first->session.registerAccount(QStringLiteral("lea"), QStringLiteral("lea@test.example"),
                                                       QStringLiteral("correct horse 1"), QString()));
        awaitTask(first->session.logout());
        (void)awaitTask(first->session.login(QStringLiteral("lea@test.example"), QStringLiteral("correct horse 1"), true));
        AppController controller(ServerClient::createWith(base, cookies.path()), environment);
        awaitTask(controller.bootstrap());
        ASSERT_EQ(controller.phase(), AppPhase::signedIn);
        awaitTask(controller.changePresence(QStringLiteral("dnd")));
        EXPECT_EQ(controller.user()->presenceStatus(), "dnd");

        EXPECT_THROW(awaitTask(controller.changePresence(QStringLiteral("offline"))), QvApiException);
        EXPECT_EQ(controller.user()->presenceStatus(), "dnd");
        controller.dispose();
    }
    // The stand-in starts again over the same data: the member's session and status are still there.
    qv::standin::StandinServer again(options);
    ASSERT_NE(again.listenLoopback(0), 0);
    AppController controller(ServerClient::createWith(again.baseUrl().toString(), cookies.path()), environment);
    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);
    EXPECT_EQ(controller.user()->presenceStatus(), "dnd");
    controller.dispose();
}

} // namespace
