// The member profile dialog's state over the real controller and server client against a scripted server on
// loopback, with a fake clock and a lifecycle the test moves: what the requests carry, the quiet reloads and
// when they run, the failures, the account change, what the content shows and the actions.
#include "controller_fixture.h"

#include "ui/profile/member_profile_opener.h"
#include "ui/profile/member_profile_state.h"
#include "ui/profile/member_report.h"
#include "services/game_activity/game_activity_service.h"
#include "support/scripted_game_channel.h"

#include <QSignalSpy>

namespace qv::test {
namespace {

using profile::ApplicationLifecycle;
using profile::MemberProfileDialogState;
using profile::MemberProfileServices;
using profile::MemberReportDialogState;

class TestLifecycle : public ApplicationLifecycle
{
public:
    std::optional<bool> resumed() const override { return state; }
    void set(bool now)
    {
        state = now;
        emit changed();
    }
    std::optional<bool> state;
};

Json fullProfile()
{
    return Json{{"id", 8}, {"username", "noah"}, {"global_username", "noah.b"}, {"presence_status", "online"},
                {"game_activity", "Échecs"}, {"spotify_activity", Json{{"track_name", "Clair de lune"}}},
                {"live_activity", Json{{"title", "En direct"}}}, {"stats", Json{{"messages", 3}}}};
}

class MemberProfileState : public ControllerFixture
{
protected:
    void SetUp() override
    {
        signIn();
        MemberProfileServices::current() = MemberProfileServices{&clock, &lifecycle, [this](const QUrl& url) {
            opened.push_back(url);
            return launcherWorks;
        }};
        api->setDefault(QStringLiteral("profile"), Reply::of(Json{{"profile", fullProfile()}}));
    }
    void TearDown() override { MemberProfileServices::current() = {}; }

    std::unique_ptr<MemberProfileDialogState> open(qint64 userId, std::optional<qint64> serverId = std::nullopt)
    {
        auto state = std::make_unique<MemberProfileDialogState>();
        state->setControllerObject(controller.get());
        state->setUserId(userId);
        state->setHasServer(serverId.has_value());
        if (serverId)
            state->setServerId(*serverId);
        state->start();
        settle();
        return state;
    }

    Json lastFields(const char* action) const
    {
        for (auto it = api->calls().rbegin(); it != api->calls().rend(); ++it)
            if (it->action == QLatin1String(action))
                return it->fields;
        return Json();
    }

    TestLifecycle lifecycle;
    std::vector<QUrl> opened;
    bool launcherWorks = true;
};

TEST_F(MemberProfileState, TheRequestNamesTheMemberTheServerOnlyAboveZeroAndTheExpectedUser)
{
    auto outside = open(8);
    EXPECT_EQ(lastFields("profile"), (Json{{"profile_id", 8}, {"expected_user_id", 7}}));
    EXPECT_TRUE(outside->hasProfile());
    EXPECT_EQ(outside->content()["serverLine"], QString());

    auto zero = open(8, 0);
    EXPECT_EQ(lastFields("profile"), (Json{{"profile_id", 8}, {"expected_user_id", 7}}));
    EXPECT_EQ(zero->content()["serverLine"], QStringLiteral("Profil sur ce serveur"));
    EXPECT_FALSE(zero->content()["showRoles"].toBool());

    auto scoped = open(8, 4);
    EXPECT_EQ(lastFields("profile"), (Json{{"profile_id", 8}, {"server_id", 4}, {"expected_user_id", 7}}));
    EXPECT_TRUE(scoped->content()["showRoles"].toBool());

    // An id of 0 or less opens nothing and asks nothing.
    api->clearCalls();
    EXPECT_EQ(profile::showMemberProfile(controller.get(), controller.get(), 0), nullptr);
    EXPECT_EQ(profile::showMemberProfile(controller.get(), controller.get(), -3), nullptr);
    auto none = open(0);
    EXPECT_EQ(api->count("profile"), 0);
}

TEST_F(MemberProfileState, QuietReloadsRunEveryEightSecondsOnlyInTheForegroundAndOnceOnReturn)
{
    auto state = open(8);
    ASSERT_EQ(api->count("profile"), 1);
    pass(7900);
    EXPECT_EQ(api->count("profile"), 1);
    pass(200);
    EXPECT_EQ(api->count("profile"), 2);

    lifecycle.set(false);
    settle();
    EXPECT_FALSE(state->refreshing());
    pass(30000);
    EXPECT_EQ(api->count("profile"), 2);

    lifecycle.set(true);
    settle();
    EXPECT_EQ(api->count("profile"), 3); // at once on resume
    pass(8100);
    EXPECT_EQ(api->count("profile"), 4);

    // A load still out when the application leaves the foreground is dropped.
    api->queue("profile", Reply::held());
    pass(8000);
    EXPECT_EQ(api->count("profile"), 5);
    lifecycle.set(false);
    api->release("profile", Json{{"profile", Json{{"username", "autre"}}}});
    settle();
    EXPECT_EQ(state->content()["name"], QStringLiteral("noah"));
}

TEST_F(MemberProfileState, AQuietReloadEndingInASessionStatusWithdrawsTheProfile)
{
    for (const int status : {401, 403, 404, 409, 419}) {
        auto state = open(8);
        ASSERT_TRUE(state->hasProfile());
        // The client sends again once after a 419 (after "me"): the server answers 419 twice.
        for (int i = 0; i < (status == 419 ? 2 : 1); ++i)
            api->queue("profile", Reply::fail(status, "Le profil demandé est indisponible."));
        pass(8100);
        EXPECT_FALSE(state->hasProfile()) << status;
        EXPECT_EQ(state->error(), QStringLiteral("Le profil demandé est indisponible.")) << status;
        EXPECT_FALSE(state->refreshing()) << status;
        const int asked = api->count("profile");
        pass(20000);
        EXPECT_EQ(api->count("profile"), asked) << status;
        state.reset();
        signIn();
    }
}

TEST_F(MemberProfileState, ATransportFailureKeepsTheProfileWithoutItsLiveData)
{
    auto state = open(8);
    ASSERT_EQ(state->content()["gameActivity"], QStringLiteral("Échecs"));
    api->queue("profile", Reply::failWithoutStatus());
    pass(8100);
    ASSERT_TRUE(state->hasProfile());
    EXPECT_EQ(state->content()["name"], QStringLiteral("noah"));
    EXPECT_EQ(state->content()["gameActivity"], QString());
    EXPECT_FALSE(state->content()["spotify"].isValid());
    EXPECT_FALSE(state->content()["live"].isValid());
    EXPECT_TRUE(state->refreshing());

    // A first load that fails shows the server's sentence; a reply without a profile reads as unavailable.
    api->queue("profile", Reply::fail(500, "Serveur indisponible."));
    auto failed = open(9);
    EXPECT_FALSE(failed->hasProfile());
    EXPECT_EQ(failed->error(), QStringLiteral("Serveur indisponible."));
    api->queue("profile", Reply::of(Json{{"profile", "pas un profil"}}));
    auto odd = open(9);
    EXPECT_EQ(odd->error(), QStringLiteral("Le profil demandé est indisponible."));
}

TEST_F(MemberProfileState, AnotherAccountOrASignOutClosesTheProfileForGood)
{
    auto state = open(8);
    api->queue("profile", Reply::held());
    pass(8000);
    start(controller->logout());
    api->release("profile", Json{{"profile", Json{{"username", "autre"}}}});
    settle();
    EXPECT_FALSE(state->hasProfile());
    EXPECT_EQ(state->error(), QStringLiteral("Le compte actif a changé. Fermez ce profil."));
    EXPECT_FALSE(state->refreshing());
    // The next account's session: signing out dropped the former one's cookie.
    api->setSavedSession(true);
    signIn();
    const int asked = api->count("profile");
    pass(30000);
    lifecycle.set(false);
    lifecycle.set(true);
    settle();
    EXPECT_EQ(api->count("profile"), asked);
    EXPECT_EQ(state->error(), QStringLiteral("Le compte actif a changé. Fermez ce profil."));
}

TEST_F(MemberProfileState, TheOwnProfileOffersSharingAndAnotherMembersWritingAndReporting)
{
    api->queue("profile", Reply::of(Json{{"profile", Json{{"id", 7}, {"username", "alice"}}}}));
    auto own = open(7);
    EXPECT_TRUE(own->content()["own"].toBool());
    auto other = open(8);
    EXPECT_FALSE(other->content()["own"].toBool());

    // A member without names is "Membre" everywhere; missing statistics are four zeros.
    api->queue("profile", Reply::of(Json{{"profile", Json{{"username", nullptr}, {"activities", Json::array()}}}}));
    auto bare = open(9);
    const QVariantMap shown = bare->content();
    EXPECT_EQ(shown["name"], QStringLiteral("Membre"));
    EXPECT_EQ(shown["accountName"], QStringLiteral("Membre"));
    EXPECT_EQ(shown["presence"], QStringLiteral("offline"));
    EXPECT_EQ(shown["joined"], QStringLiteral("Membre Quorvane"));
    EXPECT_TRUE(shown["activities"].toList().isEmpty());
    const QVariantList stats = shown["stats"].toList();
    ASSERT_EQ(stats.size(), 4);
    for (const QVariant& tile : stats)
        EXPECT_EQ(tile.toMap()["value"].toLongLong(), 0);
    // Offline or invisible: the music card gets nothing even when the record holds some.
    api->queue("profile", Reply::of(Json{{"profile", Json{{"presence_status", "invisible"},
                                                          {"spotify_activity", Json{{"track_name", "x"}}}}}}));
    EXPECT_FALSE(open(9)->content()["spotify"].isValid());
}

TEST_F(MemberProfileState, LinksOpenOnlyAsHttpAndAFailureShowsTheNotice)
{
    auto state = open(8);
    QSignalSpy notices(state.get(), &MemberProfileDialogState::notice);
    state->openLink(QStringLiteral("https://atelier.example/a b"));
    state->openLink(QStringLiteral("mailto:camille@demo.example"));
    state->openLink(QStringLiteral("ftp://files.example/"));
    ASSERT_EQ(opened.size(), 0u); // the first does not parse strictly (a blank)
    state->openLink(QStringLiteral("https://atelier.example/a"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://atelier.example/a")));
    launcherWorks = false;
    state->openLink(QStringLiteral("http://atelier.example/"));
    ASSERT_EQ(notices.count(), 4);
    for (const QList<QVariant>& notice : notices) {
        EXPECT_EQ(notice[0].toString(), QStringLiteral("Impossible d’ouvrir ce lien."));
        EXPECT_EQ(notice[1].toInt(), 4000);
    }
}

TEST_F(MemberProfileState, TheOwnProfileShowsTheLocallyDetectedGameAndFollowsItWithoutAReload)
{
    // The server still tells an older game; sharing is on and the host sees one game in front, then another.
    ScriptedGameChannel games;
    temp.write(QStringLiteral("game-activity.json"), R"({"version":3,"enabled":true})");
    Json celeste = ScriptedGameChannel::app(3, "celeste.exe", "Celeste");
    celeste["steamAppId"] = 504230;
    games.reply = ScriptedGameChannel::snapshotOf(3, {celeste});
    remake(&games);
    api->setDefault(QStringLiteral("set_game_activity"), Reply::of(Json::object()));
    api->setDefault(QStringLiteral("profile"),
                    Reply::of(Json{{"profile", Json{{"id", 7}, {"username", "alice"}, {"game_activity", "Tetris"},
                                                    {"game_activity_started_at", "2024-03-05 08:07:00"}}}}));
    signIn();
    ASSERT_TRUE(controller->hasLocalGameActivityControl());
    auto own = open(7);
    EXPECT_EQ(own->content()["gameActivity"], QStringLiteral("Celeste"));
    EXPECT_EQ((*own->profile())["game_activity_steam_app_id"], 504230);

    const int loads = api->count("profile");
    Json hades = ScriptedGameChannel::app(4, "hades.exe", "Hades");
    hades["steamAppId"] = 1145360;
    games.reply = ScriptedGameChannel::snapshotOf(4, {hades});
    // The scan after the game ended shares nothing; the next one shares the new game.
    for (int scan = 0; scan < 2; ++scan) {
        clock.advance(GameActivityService::scanPeriodMs);
        settle();
    }
    EXPECT_EQ(own->content()["gameActivity"], QStringLiteral("Hades"));
    EXPECT_EQ((*own->profile())["game_activity_steam_app_id"], 1145360);
    EXPECT_EQ(api->count("profile"), loads);

    // Another member's profile keeps what the server says.
    api->setDefault(QStringLiteral("profile"), Reply::of(Json{{"profile", Json{{"id", 8}, {"game_activity", "Tetris"}}}}));
    auto other = open(8);
    EXPECT_EQ(other->content()["gameActivity"], QStringLiteral("Tetris"));
}

TEST_F(MemberProfileState, WritingOpensTheConversationOrTellsTheServersSentence)
{
    auto state = open(8);
    QSignalSpy closes(state.get(), &MemberProfileDialogState::closeRequested);
    QSignalSpy notices(state.get(), &MemberProfileDialogState::notice);
    api->queue("create_private", Reply::fail(403, "Ce membre n’accepte pas de messages."));
    state->sendMessage();
    settle();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Ce membre n’accepte pas de messages."));
    EXPECT_EQ(closes.count(), 0);
}

TEST_F(MemberProfileState, AReportNeedsAReasonAndIsSentOnceForTheProfile)
{
    MemberReportDialogState report;
    report.setControllerObject(controller.get());
    report.setAccountId(7);
    report.setMemberId(8);
    report.setReason(QStringLiteral("   "));
    report.send();
    settle();
    EXPECT_EQ(report.error(), QStringLiteral("Indiquez le motif du signalement."));
    EXPECT_EQ(api->count("create_report"), 0);

    api->queue("create_report", Reply::fail(429, "Trop de signalements."));
    report.setReason(QStringLiteral("  Spam  "));
    report.setDetails(QStringLiteral("  Liens douteux \n"));
    report.send();
    EXPECT_TRUE(report.busy());
    settle();
    EXPECT_FALSE(report.busy());
    EXPECT_EQ(report.error(), QStringLiteral("Trop de signalements."));
    EXPECT_EQ(report.reason(), QStringLiteral("  Spam  ")); // the typed texts stay

    api->queue("create_report", Reply::of(Json{{"ok", true}}));
    report.send();
    settle();
    EXPECT_TRUE(report.sent());
    EXPECT_EQ(report.error(), QString());
    EXPECT_EQ(lastFields("create_report"), (Json{{"target_type", "profile"}, {"target_id", 8}, {"reason", "Spam"},
                                                 {"details", "Liens douteux"}, {"expected_user_id", 7}}));
    report.send();
    settle();
    EXPECT_EQ(api->count("create_report"), 2);

    // Empty details are sent as an empty text; a reason is cut at 120 code points.
    MemberReportDialogState second;
    second.setControllerObject(controller.get());
    second.setAccountId(7);
    second.setMemberId(8);
    second.setReason(QString(130, u'a'));
    EXPECT_EQ(second.reason().size(), 120);
    second.send();
    settle();
    EXPECT_EQ(lastFields("create_report")["details"], "");
}

} // namespace
} // namespace qv::test
