/*
 * Checks which links may stand for an account on a platform, from the loosest test to the
 * strictest. A platform row first judges scheme, host and port; a profile connection adds limits
 * on the text and, in `isValid`, the shape of the path. Lists of connections are filtered entry by
 * entry, and live channels are reduced to one canonical address. Tables pair accepted and refused
 * links that differ in a small detail, so a rule loosened by mistake shows up as a named link.
 */
#include "models/connection_platform.h"
#include "models/live_channel.h"
#include "models/profile_connection.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {
// `find` gives a null pointer for an unknown id and is dereferenced here, so pass ids from the
// table only. Strict mode keeps `QUrl` from repairing a malformed address before it is judged.
bool accepts(const char* id, const char* url)
{
    return QvConnectionPlatform::find(id)->accepts(QUrl(QString::fromUtf8(url), QUrl::StrictMode));
}
// Runs the full entry check, path rules included, where `accepts` asks the platform row alone.
bool profile(const char* id, const char* url)
{
    return QvProfileConnection{id, QString::fromUtf8(url)}.isValid();
}
} // namespace

TEST(ConnectionPlatform, TableAndFind)
{
    const auto& all = QvConnectionPlatform::all();
    ASSERT_EQ(all.size(), 19u);
    // Comparing addresses proves that `find` points into the shared table and does not return a
    // copy. Ids are case-sensitive, so `Steam` finds nothing.
    EXPECT_EQ(QvConnectionPlatform::find("website"), &all.back());
    EXPECT_EQ(all.back().label, "Site web");
    EXPECT_EQ(QvConnectionPlatform::find("Steam"), nullptr);
    for (const auto& row : all) {
        EXPECT_TRUE(row.example.startsWith("https://")) << qPrintable(row.id);
        EXPECT_TRUE(row.accepts(QUrl(row.example))) << qPrintable(row.example);
    }
}

TEST(ConnectionPlatform, GeneralTest)
{
    // Subdomains pass, but the match must begin at a dot: `gist.github.com` is accepted and
    // `notgithub.com`, which merely ends in the same letters, is not.
    EXPECT_TRUE(accepts("github", "https://gist.github.com/x"));
    EXPECT_TRUE(accepts("github", "https://github.com:443/x"));
    EXPECT_TRUE(accepts("website", "https://my-site.example/"));
    for (const char* url : {"http://github.com/x", "https://github.com:8443/x", "https://u:p@github.com/x",
                            "https://notgithub.com/x"})
        EXPECT_FALSE(accepts("github", url)) << url;
    // The website row has no fixed host, so it refuses names that point inside a local network:
    // `.local`, `.localhost`, IP addresses and names without a dot. Plain http fails as well.
    for (const char* url : {"https://printer.local/", "https://a.localhost/", "https://192.168.1.1/", "https://[::1]/",
                            "https://intranet/", "http://my-site.example/"})
        EXPECT_FALSE(accepts("website", url)) << url;
}

TEST(ConnectionPlatform, ProfileTests)
{
    struct Case { const char* id; const char* url; bool ok; };
    // The path and host rules differ by platform. A Steam profile number has 17 digits, so the
    // 16-digit one fails; a LinkedIn prefix may be `ch` but not `abcd`; site pages such as
    // `explore`, `videos` and `settings` are not accounts. An encoded slash or backslash is
    // refused in the path, while %2F in a query is allowed.
    const Case cases[] = {
        {"steam", "https://steamcommunity.com/profiles/76561198000000000", true},
        {"steam", "https://steamcommunity.com/profiles/7656119800000000", false},
        {"steam", "https://store.steamcommunity.com/id/x", false},
        {"instagram", "https://www.instagram.com/someone/", true},
        {"instagram", "https://www.instagram.com/explore", false},
        {"facebook", "https://www.facebook.com/profile.php?id=100", true},
        {"facebook", "https://www.facebook.com/profile.php", false},
        {"epic_games", "https://store.epicgames.com/en-US/u/0123456789ABCDEF0123456789abcdef", true},
        {"epic_games", "https://www.epicgames.com/en-US/u/0123456789abcdef0123456789abcdef", false},
        {"discord", "https://discord.gg/abcd", true},
        {"discord", "https://discord.com/abcd", false},
        {"discord", "https://discord.com/users/123456789012345678", true},
        {"linkedin", "https://ch.linkedin.com/in/someone", true},
        {"linkedin", "https://abcd.linkedin.com/in/someone", false},
        {"twitch", "https://m.twitch.tv/someone", true},
        {"twitch", "https://www.twitch.tv/videos", false},
        {"youtube", "https://youtu.be/@someone", false},
        {"github", "https://github.com/settings", false},
        {"website", "https://my-site.example/a%5Cb", false},
        {"website", "https://my-site.example/ok?x=%2F", true},
        {"github", "https://github.com/a%2Fb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profile(c.id, c.url), c.ok) << c.id << " " << c.url;
}

TEST(ProfileConnection, ParseKeepsSafeLinksFirstPerPlatform)
{
    // JSON of another type than a list gives an empty list of connections, not an error.
    for (const char* text : {"\"x\"", "3", "null"})
        EXPECT_TRUE(QvProfileConnection::parse(Json::parse(text)).empty());
    // Two of the eight entries survive. Bad ones are skipped without discarding the list: an
    // address that is not text, plain http, a foreign port, an unknown platform and a bare string.
    // The second Twitch link is valid but loses to the first.
    const auto list = QvProfileConnection::parse(Json::parse(R"([
        {"platform": "twitch", "url": "https://twitch.tv/first"},
        {"platform": "steam", "url": 5},
        {"platform": "twitch", "url": "https://twitch.tv/second"},
        {"platform": "website", "url": "https://my-site.example/"},
        {"platform": "github", "url": "http://github.com/x"},
        {"platform": "github", "url": "https://github.com:8080/x"},
        {"platform": "nope", "url": "https://nope.example/"},
        "text"])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].url, "https://twitch.tv/first");
    EXPECT_EQ(list[1].platform, "website");
    EXPECT_EQ(list[0].toJson().dump(), R"({"platform":"twitch","url":"https://twitch.tv/first"})");
}

TEST(ProfileConnection, SafeLinkLimits)
{
    const QString base = QStringLiteral("https://my-site.example/");
    // The base has 24 characters, so 476 letters reach the limit of 500 exactly and 477 exceed it.
    // The limit covers the whole address, not just the path.
    EXPECT_TRUE((QvProfileConnection{"website", base + QString(500 - base.size(), u'a')}).isSafeLink());
    EXPECT_FALSE((QvProfileConnection{"website", base + QString(501 - base.size(), u'a')}).isSafeLink());
    EXPECT_FALSE((QvProfileConnection{"website", base + "a b"}).isSafeLink());
    EXPECT_FALSE((QvProfileConnection{"website", base + "a\tb"}).isSafeLink());
    // An encoded slash in the path passes the safe-link check but not the entry check.
    EXPECT_TRUE((QvProfileConnection{"github", "https://github.com/a%2Fb"}).isSafeLink());
}

TEST(LiveChannel, ParsesPlainChannelLinks)
{
    const auto parse = [](const char* platform, const char* url) {
        return QvLiveChannel::parse(Json{{"platform", platform}, {"url", url}});
    };
    const auto twitch = parse("twitch", "https://www.twitch.tv/SomeOne/");
    ASSERT_TRUE(twitch);
    EXPECT_EQ(twitch->name, "someone");
    EXPECT_EQ(twitch->url, "https://twitch.tv/someone");
    EXPECT_EQ(twitch->label(), "Twitch");
    EXPECT_EQ(twitch->iconAsset(), "assets/connections/twitch.svg");
    // Kick names may contain a hyphen; the same name on Twitch is refused below.
    EXPECT_TRUE(parse("kick", "https://kick.com/some-one"));
    // Channel links are stricter than connections: even the default port 443 is refused, as are
    // queries, fragments and extra path parts. %41 is an encoded letter A and is refused, not
    // decoded. Reserved pages, a 26-letter Twitch name and a platform that does not match the host
    // fail too.
    for (const auto& [platform, url] : std::initializer_list<std::pair<const char*, const char*>>{
             {"twitch", "https://twitch.tv/a?b=1"}, {"twitch", "https://twitch.tv/a#b"},
             {"twitch", "https://twitch.tv/a%41"}, {"twitch", "https://twitch.tv:443/a"},
             {"twitch", "https://twitch.tv/a/b"}, {"twitch", "https://twitch.tv/videos"},
             {"twitch", "https://twitch.tv/directory"}, {"twitch", "https://twitch.tv/some-one"},
             {"twitch", "https://twitch.tv/abcdefghijklmnopqrstuvwxyz"}, {"kick", "https://m.kick.com/a"},
             {"youtube", "https://twitch.tv/a"}, {"twitch", "http://twitch.tv/a"}})
        EXPECT_FALSE(parse(platform, url)) << platform << " " << url;
    EXPECT_FALSE(QvLiveChannel::parse(Json::array()));
}
