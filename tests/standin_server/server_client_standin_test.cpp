// The client's real server client against the stand-in over loopback: registration, sign-in, a session restored
// by a new client from the same cookie folder, the re-send after a 419, the confirmation of a message with
// personal data, and a second member reading the first one's messages.
#include "standin_fixture.h"

#include "models/qv_room.h"
#include "models/qv_user.h"
#include "services/api/server_client.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class ServerClientAgainstStandin : public StandinFixture
{
protected:
    std::unique_ptr<ServerClient> api(const QTemporaryDir& cookies)
    {
        return ServerClient::createWith(server->baseUrl().toString(), cookies.path());
    }

    static qint64 generalId(const qv::Json& rooms)
    {
        for (const auto& room : rooms["public"]) {
            if (room["name"] == "Général")
                return room["id"].get<qint64>();
        }
        return 0;
    }

    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
};

TEST_F(ServerClientAgainstStandin, MembersSignInRestoreAndExchangeMessages)
{
    auto first = api(aliceCookies);
    const QvUser registered = awaitTask(first->session.registerAccount(QStringLiteral(" alice "), QStringLiteral("alice@test.example"),
                                                           QStringLiteral("correct horse 1"), QString()));
    EXPECT_EQ(registered.username(), QStringLiteral("alice"));
    awaitTask(first->session.logout());
    try {
        awaitTask(first->session.login(QStringLiteral("alice@test.example"), QStringLiteral("wrong password"), true));
        ADD_FAILURE() << "a wrong password signed in";
    } catch (const QvApiException& error) {
        EXPECT_EQ(error.statusCode(), 422);
        EXPECT_EQ(error.message(), QStringLiteral("Adresse e-mail ou mot de passe incorrect."));
    }
    const QvUser signedIn = awaitTask(first->session.login(QStringLiteral("alice@test.example"), QStringLiteral("correct horse 1"), true));
    EXPECT_EQ(signedIn.id(), registered.id());

    // A new client over the same cookie folder is still signed in.
    first.reset();
    auto restored = api(aliceCookies);
    const std::optional<QvUser> me = awaitTask(restored->session.restoreSession());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->id(), registered.id());

    // A message with personal data goes out after the member's confirmation, once.
    QStringList askedKinds;
    restored->transport().setKestriveConfirmer([&askedKinds](QStringList kinds) -> QCoro::Task<bool> {
        askedKinds = kinds;
        co_return true;
    });
    const qint64 general = generalId(awaitTask(restored->transport().action(QStringLiteral("rooms"))));
    ASSERT_GT(general, 0);
    qv::Json message = {{"type", "public"}, {"room_id", general}, {"body", "Mon numéro : 06 12 34 56 78"}};
    const qv::Json sent = awaitTask(restored->transport().action(QStringLiteral("send_message"), message));
    EXPECT_GE(sent["message_id"].get<qint64>(), 1);
    EXPECT_EQ(askedKinds, QStringList{QStringLiteral("phone")});

    // A client that skips "me" has no CSRF token: the stand-in answers 419, the client restores the
    // session once and re-sends.
    auto cold = api(aliceCookies);
    const qv::Json rooms = awaitTask(cold->transport().action(QStringLiteral("rooms")));
    EXPECT_EQ(generalId(rooms), general);

    auto bob = api(bobCookies);
    awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"), QStringLiteral("correct horse 2"),
                               QString()));
    const qv::Json messages = awaitTask(bob->transport().action(QStringLiteral("messages"), {{"type", "public"}, {"room_id", general}}));
    ASSERT_EQ(messages["messages"].size(), 1u);
    EXPECT_EQ(messages["messages"][0]["author"], "alice");
    EXPECT_EQ(messages["messages"][0]["body"], "Mon numéro : 06 12 34 56 78");
    EXPECT_EQ(messages["messages"][0]["own"], false);

    // A message with an image: uploaded first, then sent; the other member fetches it as protected media.
    QTemporaryDir files;
    const QString imagePath = files.filePath(QStringLiteral("photo.png"));
    {
        QFile image(imagePath);
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(kPng);
    }
    qv::Json generalRoom;
    for (const auto& room : rooms["public"]) {
        if (room.value("id", qint64(0)) == general)
            generalRoom = room;
    }
    awaitTask(restored->messages.sendMessageWithMedia(QvRoom::fromJson(generalRoom, QStringLiteral("public")), QStringLiteral("Photo"),
                                             {}, {imagePath}, std::nullopt));
    const qv::Json withImage = awaitTask(bob->transport().action(QStringLiteral("messages"), {{"type", "public"}, {"room_id", general}}));
    ASSERT_EQ(withImage["messages"].size(), 2u);
    const qv::Json& images = withImage["messages"][1]["images"];
    ASSERT_EQ(images.size(), 1u);
    const QString url = QString::fromStdString(images[0]["url"].get<std::string>());
    EXPECT_TRUE(bob->transport().isProtectedMedia(url)) << url.toStdString();
    EXPECT_EQ(awaitTask(bob->media.authenticatedMediaBytes(url)), kPng);
}

} // namespace
} // namespace qv::standin::test
