// The media library and the profile theme against the stand-in with its demo data: a room's shared files and
// links in pages, the masked image without its address, and the profile theme stored, read back and removed.
#include "demo_media_room.h"
#include "standin_fixture.h"

#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "standin_server/demo_seed.h"
#include "support/await_task.h"
#include "core/whole_match.h"

#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

// Reads a room's shared media page by page and stores a profile theme, as a signed-in demo member.
// Setup seeds the demo, signs camille in, binds an account to her id and finds the media room; the
// tests then send their requests through that binding. The library test follows the cursor from
// one reply into the next request and gathers the ids it has seen. The theme test writes, reads
// back and clears a single value, so its steps depend on their order.
class LibraryAgainstStandin : public StandinFixture
{
protected:
    // demoMediaChannel finds the room in the server workspace, so setup would fail without this
    // option.
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }
    // The order matters: the server must run before it is seeded, the accounts must exist before
    // the login, and the login gives the id that the binding needs. A missing room is a fatal
    // failure here, so the test body does not run.
    void SetUp() override
    {
        StandinFixture::SetUp();
        accounts = seedDemo(server->service(), {QStringLiteral("mot de passe camille"), QStringLiteral("mot de passe noah")});
        camille = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        camilleId = awaitTask(camille->session.login(accounts[0].email, accounts[0].password, true)).id();
        binding = std::make_unique<AccountBinding>(camille->transport(), camilleId, [] { return true; });
        const std::optional<QvRoom> room = demoMediaChannel(*camille);
        ASSERT_TRUE(room);
        mediaRoom = room->id();
    }
    // Without a cursor the field is left out, which asks for the first page. A refused request
    // comes out as a QvApiException.
    Json page(const char* filter, std::optional<std::string> cursor = std::nullopt, qint64 limit = 30)
    {
        Json fields{{"type", "public"}, {"room_id", mediaRoom}, {"filter", filter}, {"limit", limit}};
        if (cursor)
            fields["cursor"] = *cursor;
        return awaitTask(binding->action(QStringLiteral("conversation_media_library"), fields));
    }

    QList<DemoAccount> accounts;
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> camille;
    // Declared after the client whose transport it is given, so it is destroyed before that
    // client.
    std::unique_ptr<AccountBinding> binding;
    qint64 camilleId = 0;
    qint64 mediaRoom = 0;
};

TEST_F(LibraryAgainstStandin, TheMediaRoomSharesFilesAndLinksInPagesTheClientAccepts)
{
    // The one address form the client accepts for a stored file.
    const QRegularExpression stored =
        qv::wholeRegex(QStringLiteral("api/message-media\\.php\\?path=uploads/chat/[a-f0-9]{48}\\.(pdf|txt|csv|ogg)"));
    const Json documents = page("documents");
    std::vector<std::string> titles;
    for (const Json& item : documents.at("items")) {
        titles.push_back(item.at("title").get<std::string>());
        // The readable file name is in the title; the address holds 48 lowercase hex digits and
        // one of four extensions.
        EXPECT_TRUE(qv::wholeMatch(stored, QString::fromStdString(item.at("url").get<std::string>()))) << item.dump();
    }
    EXPECT_NE(std::find(titles.begin(), titles.end(), "notes-reunion.txt"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "programme-sortie.pdf"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "jingle.ogg"), titles.end());

    const Json links = page("links");
    ASSERT_GE(links.at("items").size(), 3u);
    for (const Json& item : links.at("items"))
        EXPECT_EQ(item.at("kind"), "link");

    // Images in pages of five: the masked one has no address, the cursor reaches every image once.
    std::set<std::string> seen;
    std::optional<std::string> cursor;
    int masked = 0;
    // Thirteen images in pages of five take three requests: 5, 5 and 3. The limit of ten keeps a
    // cursor that never ends from hanging the test.
    for (int pages = 0; pages < 10; ++pages) {
        const Json images = page("images", cursor, 5);
        for (const Json& item : images.at("items")) {
            // The insertion fails for an id already seen, so an image repeated on a later page is
            // caught.
            EXPECT_TRUE(seen.insert(item.at("id").get<std::string>()).second);
            if (item.contains("is_spoiler")) {
                ++masked;
                EXPECT_FALSE(item.contains("url"));
            }
        }
        // The cursor is read after this check because the last page need not carry one.
        if (!images.at("has_more").get<bool>())
            break;
        cursor = images.at("next_cursor").get<std::string>();
    }
    // The pictures of the four picture messages and the GIF.
    EXPECT_EQ(seen.size(), 13u);
    EXPECT_EQ(masked, 1);
    // Searching backwards from position 0 can match only at the start, so this counts the ids that
    // begin with "gif-".
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& id) { return id.rfind("gif-", 0) == 0; }), 1);

    // GIFs are listed under "images" and have no filter of their own. A malformed cursor is
    // refused too, not taken as a request for the first page.
    EXPECT_THROW(page("gifs"), QvApiException);
    EXPECT_THROW(page("all", "../1"), QvApiException);

    // The channel's library is its server's members' only.
    auto outsider = client();
    outsider->registerMember("outsider");
    // Sent with the fixture's plain client so that the status itself can be read.
    const Reply refused = outsider->action("conversation_media_library",
                                           {{"type", "public"}, {"room_id", mediaRoom}, {"filter", "all"}});
    EXPECT_EQ(refused.status, 404);
}

TEST_F(LibraryAgainstStandin, TheProfileThemeIsStoredReadBackAndRemoved)
{
    AccountApi account(*binding);
    EXPECT_TRUE(awaitTask(account.profileThemeStatus()).available);
    EXPECT_FALSE(awaitTask(account.profileThemeStatus()).profileTheme);

    const QvProfileTheme theme(QStringLiteral("#AA0000"), QStringLiteral("#00aa00"), QStringLiteral("#0000aa"));
    const QvUser saved = awaitTask(account.setProfileTheme(theme, camilleId));
    ASSERT_TRUE(saved.profileTheme());
    // Sent as "#AA0000" and returned as "#aa0000": the colour comes back in lower case.
    EXPECT_EQ(saved.profileTheme()->primary(), "#aa0000");
    EXPECT_EQ(awaitTask(account.profileThemeStatus()).profileTheme, saved.profileTheme());

    // An empty theme removes the stored one. Both the reply and a fresh status request must show
    // it gone.
    EXPECT_FALSE(awaitTask(account.setProfileTheme(std::nullopt, camilleId)).profileTheme());
    EXPECT_FALSE(awaitTask(account.profileThemeStatus()).profileTheme);

    // Sent as raw fields, without going through QvProfileTheme, so the server has to judge them.
    // The other two colours are well formed, which leaves "red" as the value at fault.
    Json wrong{{"profile_theme", Json{{"version", 1}, {"primary", "red"}, {"secondary", "#000000"}, {"accent", "#ffffff"}}}};
    EXPECT_THROW(awaitTask(binding->action(QStringLiteral("set_profile_theme"), wrong)), QvApiException);
}

} // namespace
} // namespace qv::standin::test
