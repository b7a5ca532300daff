// Spotify and live streams against the stand-in, through the client's own units: the authorisation address
// the server hands over passes the client's check, its consent page sends the member back to the server's
// return address, which completes the link; with sharing on, another member's view of the profile carries an
// observation the client's reader accepts. A member sharing a live Twitch channel is live for the others.
#include "standin_fixture.h"

#include "standin_server/demo_seed.h"

#include "models/live_activity.h"
#include "models/profile_connection.h"
#include "models/qv_user.h"
#include "models/spotify_activity.h"
#include "services/api/activity/streaming_activity_api.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace qv::standin::test {
namespace {

class StreamingActivityStandin : public StandinFixture
{
protected:
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        auto api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        awaitTask(api->session.registerAccount(name, name + QStringLiteral("@test.example"), QStringLiteral("correct horse 1"), QString()));
        return api;
    }
    // The page's link for the member, as the stand-in browser follows it.
    static QString link(const QByteArray& page)
    {
        const auto match = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(QString::fromUtf8(page));
        return match.hasMatch() ? match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")) : QString();
    }

    QTemporaryDir aliceCookies, bobCookies;
};

TEST_F(StreamingActivityStandin, SpotifyConnectsThroughTheConsentPageAndSharesWithOthers)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    StreamingActivityApi spotify(alice->transport());
    Json status = awaitTask(spotify.spotifyStatus());
    EXPECT_EQ(status["spotify"]["configured"], true);
    EXPECT_EQ(status["spotify"]["connected"], false);

    const Json connect = awaitTask(spotify.spotifyConnect());
    const std::optional<QUrl> address = qvSpotifyAuthorizationUri(connect["authorization_url"], alice->transport().baseUri());
    ASSERT_TRUE(address) << connect.dump();

    // The stand-in browser opens the consent page on the stand-in, then follows "Accepter".
    StandinClient browser(server->baseUrl());
    const Reply consent = browser.get(QStringLiteral("spotify/authorize?") + address->query(QUrl::FullyEncoded));
    ASSERT_EQ(consent.status, 200) << consent.raw.constData();
    const QString accept = link(consent.raw);
    ASSERT_TRUE(accept.startsWith(QStringLiteral("/api/spotify.php?"))) << qPrintable(accept);
    EXPECT_EQ(browser.get(accept.mid(1)).status, 200);
    // The return completes the link once.
    EXPECT_EQ(browser.get(accept.mid(1)).status, 404);

    status = awaitTask(spotify.spotifyStatus());
    EXPECT_EQ(status["spotify"]["connected"], true);
    EXPECT_EQ(status["spotify"]["sharing_enabled"], false);
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    EXPECT_FALSE(awaitTask(bob->account.profile(aliceId)).contains("spotify_activity"));

    status = awaitTask(spotify.spotifySetSharing(true));
    const ActivityInstant now = activityInstantOf(clock);
    EXPECT_TRUE(QvSpotifyActivity::parse(status["spotify"]["activity"], now)) << status.dump();
    const Json profile = awaitTask(bob->account.profile(aliceId));
    EXPECT_TRUE(QvSpotifyActivity::parse(profile["spotify_activity"], now)) << profile.dump();

    status = awaitTask(spotify.spotifyDisconnect());
    EXPECT_EQ(status["spotify"]["connected"], false);
    EXPECT_FALSE(awaitTask(bob->account.profile(aliceId)).contains("spotify_activity"));
}

TEST_F(StreamingActivityStandin, ALiveTwitchChannelShowsOnTheProfileOnceSharingIsOn)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const Json platforms = awaitTask(StreamingActivityApi(alice->transport()).liveStreamPlatforms());
    EXPECT_EQ(platforms, (Json{{"twitch", true}, {"kick", false}}));

    const std::optional<QvUser> me = awaitTask(alice->session.restoreSession());
    ASSERT_TRUE(me);
    QvUser::Changes changes;
    changes.profileConnections = std::vector<QvProfileConnection>{{QStringLiteral("twitch"), QStringLiteral("https://www.twitch.tv/Alice_Live")}};
    awaitTask(alice->account.updateProfile(me->copyWith(changes), std::nullopt, true, false));
    const qint64 aliceId = me->id();
    EXPECT_FALSE(awaitTask(bob->account.profile(aliceId)).contains("live_activity"));

    changes.liveStreamEnabled = true;
    const QvUser saved = awaitTask(alice->account.updateProfile(me->copyWith(changes), std::nullopt, false, true));
    EXPECT_TRUE(saved.liveStreamEnabled());
    const Json profile = awaitTask(bob->account.profile(aliceId));
    const auto live = QvLiveActivity::parse(profile["live_activity"], activityInstantOf(clock));
    ASSERT_TRUE(live) << profile.dump();
    EXPECT_EQ(live->channel().url, "https://twitch.tv/alice_live");
    ASSERT_TRUE(live->startedAt());
}

// The demo's streamer: the channel her profile is live on is one her own "me" names and the server can check, so
// her live-stream settings offer the switch rather than asking for a Twitch or Kick connection. The other demo
// member's only channel is on Kick, which the server cannot check: his settings say so.
TEST_F(StreamingActivityStandin, TheDemoMembersOwnSettingsKnowTheirChannels)
{
    const auto accounts = seedDemo(server->service(), {QStringLiteral("mot de passe camille"), QStringLiteral("mot de passe noah")});
    auto camille = ServerClient::createWith(server->baseUrl().toString(), aliceCookies.path());
    const QvUser me = awaitTask(camille->session.login(accounts[0].email, accounts[0].password, true));
    EXPECT_TRUE(me.liveStreamEnabled());
    std::vector<QString> channels;
    for (const QvProfileConnection& connection : me.profileConnections())
        if (const auto channel = QvLiveChannel::parse(connection.toJson()))
            channels.push_back(channel->url);
    const Json platforms = awaitTask(StreamingActivityApi(camille->transport()).liveStreamPlatforms());

    auto noah = ServerClient::createWith(server->baseUrl().toString(), bobCookies.path());
    const QvUser noahMe = awaitTask(noah->session.login(accounts[1].email, accounts[1].password, true));
    std::vector<QString> noahChannels;
    for (const QvProfileConnection& connection : noahMe.profileConnections())
        if (const auto channel = QvLiveChannel::parse(connection.toJson()))
            noahChannels.push_back(channel->url);
    EXPECT_EQ(noahChannels, std::vector<QString>{QStringLiteral("https://kick.com/noah_demo")});
    EXPECT_NE(platforms.value("kick", Json()), true);
    EXPECT_FALSE(noahMe.liveStreamEnabled());

    const Json profile = awaitTask(noah->account.profile(me.id()));
    const auto live = QvLiveActivity::parse(profile["live_activity"], activityInstantOf(clock));
    ASSERT_TRUE(live) << profile.dump();
    EXPECT_NE(std::find(channels.begin(), channels.end(), live->channel().url), channels.end())
        << "the channels of \"me\": " << channels.size();
    EXPECT_EQ(platforms.value(toStd(live->channel().platform), Json()), true);

    // Her settings' switch saves the profile "me" gave: it goes off, and so does the stream on her profile.
    QvUser::Changes changes;
    changes.liveStreamEnabled = false;
    EXPECT_FALSE(awaitTask(camille->account.updateProfile(me.copyWith(changes), std::nullopt, false, true)).liveStreamEnabled());
    EXPECT_FALSE(awaitTask(noah->account.profile(me.id())).contains("live_activity"));
}

} // namespace
} // namespace qv::standin::test
