// The welcome page: its texts and thresholds, and over the real controller and a scripted server the
// activity panels switching by their one-shot timer (fake clock) and the group-call join gated by freshness.
#include "controller_fixture.h"

#include "support/await_task.h"
#include "support/temp_app_folder.h"
#include "l10n/app_language.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/shell/app_controller_session.h"
#include "ui/shell/welcome_page.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace qv::test {
namespace {

using namespace qv::shell;

QDateTime welcomeTestTime(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

TEST(WelcomeRules, UnreadLineBadgeAndWidths)
{
    const auto rooms = [](std::vector<qint64> counts) {
        std::vector<QvRoom> list;
        for (qint64 count : counts)
            list.push_back(QvRoom::fromJson(Json{{"id", 1}, {"unread_count", count}}, QStringLiteral("private")));
        return list;
    };
    EXPECT_EQ(welcomeUnreadLine(rooms({}), std::nullopt), "Vous êtes à jour dans vos messages privés.");
    EXPECT_EQ(welcomeUnreadLine(rooms({1, 0}), std::nullopt), "1 message privé non lu");
    EXPECT_EQ(welcomeUnreadLine(rooms({1, 1}), std::nullopt), "2 messages privés non lus");
    EXPECT_EQ(welcomeUnreadLine(rooms({3}), QStringLiteral("Erreur")),
              "Actualisation des discussions indisponible. Réessayez avec le bouton Actualiser.");
    EXPECT_EQ(welcomeBadge(0), "");
    EXPECT_EQ(welcomeBadge(99), "99");
    EXPECT_EQ(welcomeBadge(150), "99+");
    EXPECT_TRUE(welcomePanelsSideBySide(820));
    EXPECT_FALSE(welcomePanelsSideBySide(819));
}

TEST(WelcomeRules, NextRedrawIsTheEarliestInstantAhead)
{
    const QDateTime now = welcomeTestTime("2024-05-08T10:00:00Z");
    const std::vector<Json> events = {
        Json{{"starts_at", "2024-05-08 10:05:00"}, {"ends_at", "2024-05-08T11:00:00Z"}},
        Json{{"starts_at", "2024-05-08 09:00:00"}, {"ends_at", "pas une date"}},
    };
    EXPECT_EQ(welcomeExpiryDelayMs(std::nullopt, {}, now), std::nullopt);
    // The presence fetched 10 s ago expires 20,001 ms from now.
    EXPECT_EQ(welcomeExpiryDelayMs(now.addSecs(-10), events, now), 20001 + 2);
    // Without a presence, the first event's start.
    EXPECT_EQ(welcomeExpiryDelayMs(std::nullopt, events, now), 5 * 60 * 1000 + 2);
    // A presence already expired does not count.
    EXPECT_EQ(welcomeExpiryDelayMs(now.addSecs(-40), {}, now), std::nullopt);
}

TEST(WelcomeRules, CallsJoinOnlyWhilePresenceIsFresh)
{
    const QDateTime now = welcomeTestTime("2024-05-08T10:00:00Z");
    GroupCallPresence presence = GroupCallPresence::fromJson(
        Json{{"id", 5}, {"conversation_id", 4}, {"participants", Json::array({Json{{"user_id", 8}, {"status", "accepted"}}})}});
    EXPECT_TRUE(welcomeCallJoinable(&presence, now.addMSecs(-30000), now));
    EXPECT_FALSE(welcomeCallJoinable(&presence, now.addMSecs(-30001), now));
    EXPECT_FALSE(welcomeCallJoinable(&presence, now.addMSecs(1), now));
    EXPECT_FALSE(welcomeCallJoinable(&presence, std::nullopt, now));
    EXPECT_FALSE(welcomeCallJoinable(nullptr, now, now));
    presence.participants.clear();
    EXPECT_FALSE(welcomeCallJoinable(&presence, now, now));
}

class WelcomePageTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général")})},
                                       {"private", Json::array({roomJson(4, "Amis", {{"is_group", true}, {"unread_count", 150}}),
                                                                roomJson(3, "bob", {{"unread_count", 1}})})}}));
        api->setDefault(QStringLiteral("group_call_presence"),
                        Reply::of(Json{{"calls", Json::array({Json{{"id", 5}, {"conversation_id", 4}, {"status", "active"},
                                                                   {"participants", Json::array({Json{{"user_id", 8}, {"status", "accepted"}}})}}})}}));
        signIn();
        qv::conversations::roomTools().controller = controller.get();
        qv::conversations::roomTools().clock = &clock;
    }
    void TearDown() override { qv::conversations::roomTools() = qv::conversations::RoomToolsContext{}; }
};

TEST_F(WelcomePageTest, PanelsSwitchWhenThePresenceTurnsStale)
{
    start(controller->refreshGroupCalls());
    WelcomePageModel welcome(controller.get(), clock);
    EXPECT_EQ(welcome.greeting(), "Bon retour, alice");
    EXPECT_EQ(welcome.unreadLine(), "151 messages privés non lus");
    ASSERT_EQ(welcome.rooms().size(), 2);
    EXPECT_EQ(welcome.rooms()[0].toMap().value("badge").toString(), "99+");
    EXPECT_EQ(welcome.rooms()[0].toMap().value("key").toString(), "welcome-room-private-4");
    EXPECT_FALSE(welcome.serversShown());
    ASSERT_TRUE(welcome.callsShown());
    ASSERT_EQ(welcome.calls().size(), 1);
    EXPECT_EQ(welcome.calls()[0].toMap().value("name").toString(), "Amis");
    EXPECT_TRUE(welcome.expiryScheduled());

    // Redraws beyond the controller's own changes come from the expiry timer alone.
    QSignalSpy redraws(&welcome, &WelcomePageModel::panelsChanged);
    QSignalSpy changes(controller.get(), &AppController::changed);
    clock.advance(30000);
    EXPECT_TRUE(welcome.callsShown()); // 30 s old: still fresh
    EXPECT_EQ(redraws.count(), changes.count());
    clock.advance(3);
    EXPECT_EQ(redraws.count(), changes.count() + 1);
    EXPECT_FALSE(welcome.callsShown());
    EXPECT_TRUE(welcome.calls().isEmpty());
}

// The page's model composes its texts itself: they are in the language the views show, and a change of
// language tells the view to read them again (they stayed French in English and German before).
TEST_F(WelcomePageTest, TextsFollowTheInterfaceLanguage)
{
    TempAppFolder folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    start(controller->refreshGroupCalls());
    WelcomePageModel welcome(controller.get(), clock);
    QSignalSpy changes(&welcome, &WelcomePageModel::changed);

    awaitTask(language.setLanguage(QStringLiteral("en")));
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(welcome.greeting(), "Welcome back, alice");
    EXPECT_EQ(welcome.unreadLine(), "151 unread private messages");
    awaitTask(language.setLanguage(QStringLiteral("de")));
    EXPECT_EQ(welcome.unreadLine(), "151 ungelesene private Nachrichten");
    awaitTask(language.setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(welcome.unreadLine(), "151 messages privés non lus");
}

TEST_F(WelcomePageTest, JoiningAStaleOrUnknownCallDoesNothing)
{
    start(controller->refreshGroupCalls());
    // No call engine here: a fresh join reaches the engine, whose refusal comes back as a message.
    EXPECT_THROW(awaitTask(welcomeJoinGroupCall(controller.get(), clock, 4)), QvApiException);
    EXPECT_NO_THROW(awaitTask(welcomeJoinGroupCall(controller.get(), clock, 3))); // not a group
    clock.advance(30001);
    EXPECT_NO_THROW(awaitTask(welcomeJoinGroupCall(controller.get(), clock, 4)));
}

// With the server workspace on, the public list holds the servers' channels only; a room outside the servers is
// still the member's, and a notification about it opens it instead of calling it gone.
class OutsideRoomTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        const Json server = {{"id", 7},
                             {"name", "Atelier"},
                             {"text_channels", Json::array({roomJson(2, "bienvenue")})},
                             {"voice_channels", Json::array()}};
        api->setDefault(QStringLiteral("rooms"),
                        Reply::of(Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "bienvenue", {{"server_id", 7}})})},
                                       {"private", Json::array()},
                                       {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                                       {"servers", Json::array({server})}}));
        signIn();
    }
};

TEST_F(OutsideRoomTest, ANotificationOpensAPublicRoomOutsideTheServers)
{
    ASSERT_TRUE(controller->serverWorkspacesEnabled());
    AppControllerSession session(*controller);
    struct Case {
        qint64 id;
        bool found;
    };
    for (const Case& c : {Case{2, true}, Case{1, true}, Case{9, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(session.hasRoom(QStringLiteral("public"), c.id), c.found);
        EXPECT_EQ(session.hasRoom(QStringLiteral("private"), c.id), false);
    }
    ASSERT_TRUE(session.selectRoomById(QStringLiteral("public"), 1));
    settle();
    ASSERT_TRUE(controller->currentRoom());
    EXPECT_EQ(controller->currentRoom()->id(), 1);
}

} // namespace
} // namespace qv::test
