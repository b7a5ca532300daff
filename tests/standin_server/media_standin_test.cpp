// Message media through the client's real server client against the stand-in with its demo data: the channel
// "Médias" of the demo server, a masked image revealed only by the server, the message-media address, the GIF and link previews.
#include "demo_media_room.h"
#include "standin_fixture.h"

#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "support/await_task.h"

#include <QImage>
#include <QMovie>
#include <QBuffer>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace qv::standin::test {
namespace {

// Follows message media from the seeded messages to the bytes behind them, as signed-in members
// see it. Setup seeds the demo and signs in two members; the tests then load the media room's
// messages, pick one by the start of its text and fetch what it refers to. Masked images take a
// longer path: the list gives an id without an address, a reveal request returns the path, and the
// bytes are read with that path. The last test uses the plain fixture and checks the seeding
// itself through the database.
class MediaAgainstStandin : public StandinFixture
{
protected:
    // demoMediaChannel looks in the server workspace, which has to be offered for the room to be
    // found.
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }
    void SetUp() override
    {
        StandinFixture::SetUp();
        accounts = seedDemo(server->service(), {QStringLiteral("mot de passe camille"), QStringLiteral("mot de passe noah")});
        camille = signIn(camilleCookies, 0);
        noah = signIn(noahCookies, 1);
    }
    // The index selects the account and also the slot in ids, so it must be 0 or 1, and the
    // accounts must be seeded before the call.
    std::unique_ptr<ServerClient> signIn(const QTemporaryDir& cookies, int index)
    {
        auto api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        ids[index] = awaitTask(api->session.login(accounts[index].email, accounts[index].password, true)).id();
        return api;
    }
    // When the channel is missing, demoMediaChannel has already recorded a failure. The empty list
    // then lets the caller stop at its own check for the message.
    static std::vector<QvMessage> mediaRoom(ServerClient& api)
    {
        const std::optional<QvRoom> room = demoMediaChannel(api);
        return room ? awaitTask(api.messages.messages(*room)) : std::vector<QvMessage>{};
    }
    // The result points into the vector passed in, so the caller must keep that vector alive and
    // unchanged while using it. It is null when no body starts with the text.
    static const QvMessage* startingWith(const std::vector<QvMessage>& messages, const QString& start)
    {
        for (const QvMessage& message : messages)
            if (message.body().startsWith(start))
                return &message;
        return nullptr;
    }

    QList<DemoAccount> accounts;
    qint64 ids[2] = {0, 0};
    QTemporaryDir camilleCookies;
    QTemporaryDir noahCookies;
    std::unique_ptr<ServerClient> camille;
    std::unique_ptr<ServerClient> noah;
};

TEST_F(MediaAgainstStandin, TheDemoRoomCarriesPicturesAGifAPdfAndALink)
{
    const auto messages = mediaRoom(*camille);
    // Runs in parallel with the list of starts below: "Trois photos" is at index 1 and must carry
    // 3 images.
    const int counts[] = {1, 3, 6};
    const char* starts[] = {"Le coucher", "Trois photos", "Tout l’album"};
    for (int i = 0; i < 3; ++i) {
        // Decoded as UTF-8 because "Tout l’album" contains a typographic apostrophe.
        const QvMessage* message = startingWith(messages, QString::fromUtf8(starts[i]));
        ASSERT_TRUE(message) << starts[i];
        EXPECT_EQ(int(message->images().size()), counts[i]) << starts[i];
    }
    // The pictures and the GIF are real files, read with the member's session.
    const QString picture = QString::fromStdString(startingWith(messages, QStringLiteral("Le coucher"))->images()[0]["url"]);
    // A null image means the bytes could not be decoded, so this proves a real picture arrived and
    // not just some reply.
    EXPECT_FALSE(QImage::fromData(awaitTask(camille->media.authenticatedMediaBytes(picture))).isNull());
    const QvMessage* gif = nullptr;
    for (const QvMessage& message : messages)
        if (message.gifPath())
            gif = &message;
    ASSERT_TRUE(gif);
    // Kept in a named variable because the buffer reads from this array through a pointer and the
    // movie reads from the buffer. Both need it to stay alive until the frames are counted.
    QByteArray gifBytes = awaitTask(camille->media.authenticatedMediaBytes(*gif->gifPath()));
    QBuffer buffer(&gifBytes);
    QMovie movie(&buffer);
    EXPECT_TRUE(movie.isValid());
    EXPECT_EQ(movie.frameCount(), 8);

    const QvMessage* pdf = startingWith(messages, QStringLiteral("Le programme"));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->attachments().size(), 1u);
    EXPECT_EQ(pdf->attachments()[0]["name"], "programme-sortie.pdf");
    const AttachmentDownload file = awaitTask(camille->media.downloadMediaFile(
        QString::fromStdString(pdf->attachments()[0]["url"]), QStringLiteral("programme-sortie.pdf")));
    // The header and the end marker together show that both ends of the file arrived. Trimming
    // allows for a line break after the marker.
    EXPECT_TRUE(file.bytes.startsWith("%PDF-1.4"));
    EXPECT_TRUE(file.bytes.trimmed().endsWith("%%EOF"));

    // The spaces around the address are deliberate: the preview must still be found.
    const Json preview = awaitTask(camille->messages.linkPreview(QStringLiteral(" https://exemple.quorvane.example/guide ")));
    EXPECT_EQ(preview["site_name"], "Guide Quorvane");
    const QUrl image(QString::fromStdString(preview["image_url"]));
    EXPECT_TRUE(image.toString().startsWith(server->baseUrl().toString()));
    // An unknown page gives an empty object, not an exception, so a caller can treat it as having
    // no preview.
    EXPECT_EQ(awaitTask(camille->messages.linkPreview(QStringLiteral("https://ailleurs.example/"))), Json::object())
        << "nothing outside is fetched";
}

TEST_F(MediaAgainstStandin, AMaskedImageIsRevealedOnlyByTheServer)
{
    const auto messages = mediaRoom(*camille);
    const QvMessage* spoiler = startingWith(messages, QStringLiteral("Attention"));
    ASSERT_TRUE(spoiler);
    ASSERT_EQ(spoiler->images().size(), 2u);
    // The second of the two images is the masked one; the first keeps its address, which shows
    // that masking applies to an image and not to the whole message.
    const Json& masked = spoiler->images()[1];
    EXPECT_TRUE(masked["is_spoiler"].get<bool>());
    EXPECT_FALSE(masked.contains("url")) << "the list hides a masked image's address from other members";
    EXPECT_TRUE(spoiler->images()[0].contains("url"));

    // The reveal goes through camille's own binding, as the tile sends it.
    const qint64 camilleId = ids[0];
    AccountBinding binding(camille->transport(), camilleId, [] { return true; });
    MessagesApi bound(binding);
    // The request names both the message and the image, and the reply is the stored path that the
    // list left out.
    const QString path = awaitTask(bound.revealMessageImage(spoiler->id(), masked["id"].get<qint64>()));
    EXPECT_TRUE(path.startsWith(QStringLiteral("uploads/chat/")));

    // Read again through the message-media address, with the session and the expected member.
    QUrl address = camille->transport().mediaUri(QStringLiteral("api/message-media.php"));
    QUrlQuery query;
    // The path travels as a query value, so QUrlQuery takes care of building it into the address.
    query.addQueryItem(QStringLiteral("path"), path);
    address.setQuery(query);
    EXPECT_TRUE(camille->transport().isProtectedMedia(address.toString()));
    const QByteArray bytes = awaitTask(binding.featureBytes(address, 16 * 1024 * 1024));
    EXPECT_FALSE(QImage::fromData(bytes).isNull());

    // Another member's expected id, or an image of another message, is refused.
    AccountBinding wrong(camille->transport(), camilleId + 100, [] { return true; });
    EXPECT_THROW(awaitTask(wrong.featureBytes(address, 16 * 1024 * 1024)), QvApiException);
    MessagesApi other(binding);
    // The image id is still a real one, but it is paired with a different message id. Knowing an
    // image id is therefore not enough to reveal it.
    EXPECT_THROW(awaitTask(other.revealMessageImage(spoiler->id() - 1, masked["id"].get<qint64>())), QvApiException);
}

// Built on the plain fixture, which does not seed for it, so the test decides when each seeding
// happens.
TEST_F(StandinFixture, TheMediaChannelIsSeededOnceAndAnEarlierMediaRoomBecomesIt)
{
    seedDemo(server->service(), {QStringLiteral("mot de passe 1"), QStringLiteral("mot de passe 2")});
    StandinDatabase& db = server->service().database();
    const std::optional<qint64> channel = server->service().demoMediaRoom();
    ASSERT_TRUE(channel);
    // Taken before the second seeding, as the exact number that must still be there at the end.
    const qint64 messages = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM messages WHERE room_id = ?"), {*channel});
    EXPECT_GE(messages, 10);

    // Data seeded when "Médias" was a room outside servers: the next start makes that room the channel,
    // with its messages, and adds no second room.
    db.exec(QStringLiteral("DELETE FROM server_channels WHERE room_id = ?"), {*channel});
    seedDemo(server->service(), {QStringLiteral("mot de passe 1"), QStringLiteral("mot de passe 2")});
    // The seeding above has to turn the room into the channel; this one has to find it already
    // done and add nothing.
    seedDemo(server->service(), {QStringLiteral("mot de passe 1"), QStringLiteral("mot de passe 2")});
    // The same room id as at the start shows that the existing room was reused and not replaced by
    // a new one.
    EXPECT_EQ(server->service().demoMediaRoom(), channel);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE name = 'Médias'")), 1);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM server_channels WHERE name = 'Médias'")), 1);
    // Equal, not merely at least as many: a repeated seeding must neither lose messages nor post
    // them again.
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM messages WHERE room_id = ?"), {*channel}), messages);
}

} // namespace
} // namespace qv::standin::test
