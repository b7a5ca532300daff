// Stories and the gallery through the client's real server client against the stand-in: pictures uploaded
// for a story or the gallery, who sees them (a friend yes, anyone else neither the entry nor the file),
// views, replies, the author's list of viewers, likes and views of gallery images, and who may change or
// delete a publication.
#include "standin_fixture.h"

#include "models/qv_message.h"
#include "models/qv_user.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class StoriesGalleryAgainstStandin : public StandinFixture
{
protected:
    // The order matters: the base SetUp comes first because member() reads the server's base URL,
    // and bob registers before the conversation is created because his id is its argument.
    void SetUp() override
    {
        StandinFixture::SetUp();
        alice = member(aliceCookies, QStringLiteral("alice"));
        bob = member(bobCookies, QStringLiteral("bob"));
        carl = member(carlCookies, QStringLiteral("carl"));
        // alice and bob are friends: they share a conversation.
        conversation = awaitTask(alice->rooms.createPrivate(bobId));
    }
    // Registers the account and leaves the client signed in, with its session in the given
    // directory; one directory per member keeps the sessions apart. The new id goes to the field
    // picked by name, and any name other than bob or alice lands in carlId.
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        auto api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        const QvUser user =
            awaitTask(api->session.registerAccount(name, name + QStringLiteral("@test.example"), QStringLiteral("correct horse 1"), QString()));
        (name == QLatin1String("bob") ? bobId : name == QLatin1String("alice") ? aliceId : carlId) = user.id();
        return api;
    }
    // Every call rewrites the same photo.png. The file is closed when the function returns, so its
    // bytes are on disk before the caller uploads it.
    QString picture()
    {
        const QString path = files.filePath(QStringLiteral("photo.png"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(kPng);
        return path;
    }
    // Any API error counts as a refusal, whatever its status; another kind of exception escapes
    // and fails the test.
    static bool refused(QCoro::Task<QByteArray> fetch)
    {
        try {
            awaitTask(std::move(fetch));
            return false;
        } catch (const QvApiException&) {
            return true;
        }
    }
    // 200 here means only that nothing was thrown, and the task's result is dropped. An API error
    // without a status gives an empty optional, which equals no expected number.
    template<class T>
    static std::optional<int> statusOf(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
            return 200;
        } catch (const QvApiException& error) {
            return error.statusCode();
        }
    }

    // Declared before the clients, so destroyed after them: no client outlives its cookie
    // directory.
    QTemporaryDir aliceCookies, bobCookies, carlCookies, files;
    std::unique_ptr<ServerClient> alice, bob, carl;
    qint64 aliceId = 0, bobId = 0, carlId = 0;
    QvRoom conversation;
};

TEST_F(StoriesGalleryAgainstStandin, AStoryPictureReachesFriendsWhoViewReplyAndAreListed)
{
    const QString path = awaitTask(alice->community.uploadStoryMedia(picture()));
    EXPECT_TRUE(path.startsWith(QStringLiteral("uploads/stories/")));
    // Only a story picture of one's own is a story's image.
    const QString chat = awaitTask(alice->transport().upload(QStringLiteral("chat_image"), picture(), QStringLiteral("image")));
    EXPECT_EQ(statusOf(alice->community.createStory({}, QString(), chat, QStringLiteral("friends"))), 422);
    // Servers the author is not in are no audience.
    EXPECT_EQ(statusOf(alice->community.createStory({999}, QStringLiteral("x"), std::nullopt, QStringLiteral("servers"))), 422);
    const std::vector<Json> mine = awaitTask(alice->community.createStory({}, QString(), path, QStringLiteral("friends")));
    ASSERT_EQ(mine.size(), 1u);
    const qint64 story = mine[0]["id"].get<qint64>();

    // One entry after three attempts: the two creations answered with 422 left nothing bob can
    // see.
    EXPECT_EQ(awaitTask(bob->community.stories()).size(), 1u);
    EXPECT_TRUE(awaitTask(carl->community.stories()).empty());
    EXPECT_FALSE(refused(bob->media.authenticatedMediaBytes(path)));
    // Carl is given the exact path, so knowing it is not enough to fetch the file.
    EXPECT_TRUE(refused(carl->media.authenticatedMediaBytes(path)));

    const std::vector<Json> seen = awaitTask(bob->community.recordStoryView(story));
    EXPECT_EQ(seen[0]["viewed_by_me"], true);
    awaitTask(bob->community.replyToStory(story, QStringLiteral("  Superbe !  ")));
    // The reply arrives as a message in the private conversation made in SetUp.
    const std::vector<QvMessage> messages = awaitTask(alice->messages.messages(conversation));
    ASSERT_FALSE(messages.empty());
    // Trailing spaces left in the reply would fail this check; endsWith leaves room for text
    // placed before it.
    EXPECT_TRUE(messages.back().body().endsWith(QStringLiteral("Superbe !")));
    EXPECT_EQ(statusOf(alice->community.replyToStory(story, QStringLiteral("moi"))), 403);

    const Json viewers = awaitTask(alice->community.storyViewers(story));
    EXPECT_EQ(viewers["count"], 1);
    ASSERT_EQ(viewers["viewers"].size(), 1u);
    EXPECT_EQ(viewers["viewers"][0]["username"], "bob");
    EXPECT_FALSE(viewers.contains("next_before_viewer_id"));
    // Bob may see the story and has viewed it, yet the list of viewers stays closed to him.
    EXPECT_EQ(statusOf(bob->community.storyViewers(story)), 403);
}

TEST_F(StoriesGalleryAgainstStandin, GalleryImagesCountViewsOnceLikeAndStayTheAuthorsToChange)
{
    QvContentAudience friends;
    awaitTask(alice->community.uploadGalleryImage(picture(), QStringLiteral("  Le lac  "), friends));
    std::vector<Json> aliceSees = awaitTask(alice->community.gallery());
    ASSERT_EQ(aliceSees.size(), 1u);
    // A reference into aliceSees, which must stay unchanged while it is used.
    const Json& own = aliceSees[0];
    EXPECT_EQ(own["caption"], "Le lac");
    EXPECT_EQ(own["can_manage"], true);
    EXPECT_EQ(own["engagement_available"], true);
    const qint64 image = own["id"].get<qint64>();
    const QString path = toQString(own["url"]);
    EXPECT_TRUE(path.startsWith(QStringLiteral("uploads/gallery/")));

    const std::vector<Json> bobSees = awaitTask(bob->community.gallery());
    ASSERT_EQ(bobSees.size(), 1u);
    EXPECT_EQ(bobSees[0]["can_manage"], false);
    EXPECT_TRUE(awaitTask(carl->community.gallery()).empty());
    EXPECT_FALSE(refused(bob->media.authenticatedMediaBytes(path)));
    EXPECT_TRUE(refused(carl->media.authenticatedMediaBytes(path)));

    const Json field = {{"image_id", image}};
    awaitTask(bob->transport().action(QStringLiteral("gallery_open"), field));
    const Json opened = awaitTask(bob->transport().action(QStringLiteral("gallery_open"), field));
    EXPECT_EQ(opened["views_count"], 1);
    const Json liked = awaitTask(bob->transport().action(QStringLiteral("gallery_like"), Json{{"image_id", image}, {"liked", true}}));
    // Two opens by bob count as one view, and the like adds none. The extra parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(liked, (Json{{"likes_count", 1}, {"views_count", 1}, {"liked", true}}));
    // Carl cannot see the image, so he gets 404; bob, who can, gets 403 below when he tries to
    // change it.
    EXPECT_EQ(statusOf(carl->transport().action(QStringLiteral("gallery_like"), Json{{"image_id", image}, {"liked", true}})), 404);

    EXPECT_EQ(statusOf(bob->community.updateGalleryImage(image, QStringLiteral("Volé"), std::nullopt)), 403);
    EXPECT_EQ(statusOf(bob->community.deleteGalleryImage(image)), 403);
    awaitTask(alice->community.updateGalleryImage(image, QStringLiteral("Le lac au matin"), friends));
    EXPECT_EQ(awaitTask(bob->community.gallery())[0]["caption"], "Le lac au matin");
    awaitTask(alice->community.deleteGalleryImage(image));
    EXPECT_TRUE(awaitTask(bob->community.gallery()).empty());
}

// The demo's gallery shows pictures sent in its messages, never a member's own picture.
TEST_F(StoriesGalleryAgainstStandin, TheDemoGalleryShowsMessagePicturesNotAvatars)
{
    seedDemo(server->service(), {});
    StandinDatabase& db = server->service().database();
    // Stored paths are relative to the fixture's directory. A file that cannot be opened reads as
    // empty bytes.
    const auto bytesOf = [this](const QString& path) {
        QFile file(QDir(_dir.path()).filePath(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Holds contents, not paths, so an avatar copied under another name is still recognised.
    QSet<QByteArray> avatars;
    for (QSqlQuery rows = db.exec(QStringLiteral("SELECT path FROM member_avatars")); rows.next();)
        avatars.insert(bytesOf(rows.value(0).toString()));
    ASSERT_FALSE(avatars.isEmpty());
    int images = 0;
    for (QSqlQuery rows = db.exec(QStringLiteral("SELECT path FROM gallery_images")); rows.next(); ++images) {
        const QByteArray picture = bytesOf(rows.value(0).toString());
        // Without this, a missing file would read as empty and pass the next check for the wrong
        // reason.
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_FALSE(avatars.contains(picture)) << rows.value(0).toString().toStdString();
    }
    // With no rows the loop would check nothing and still pass.
    EXPECT_GT(images, 0);
}

} // namespace
} // namespace qv::standin::test
