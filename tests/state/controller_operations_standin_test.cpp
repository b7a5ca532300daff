// The controller's room and message operations against the stand-in on loopback: what the operations send is
// what the stand-in keeps, and the lists the controller shows afterwards come from it.
#include "core/fake_clock.h"
#include "services/api/server_client.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "standin_controller_services.h"
#include "standin_server/standin_server.h"
#include "state/app_controller.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::Json;

namespace {

const QvRoom* findRoom(const std::vector<QvRoom>& rooms, const QString& name)
{
    for (const QvRoom& room : rooms)
        if (room.name() == name)
            return &room;
    return nullptr;
}

TEST(ControllerOperationsAgainstStandin, RoomsAndMessagesFollowWhatTheStandinKeeps)
{
    QTemporaryDir data;
    QTemporaryDir cookies;
    QTemporaryDir bobCookies;
    qv::standin::StandinServer server(qv::test::standinOptions(data.path()));
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();
    {
        auto first = ServerClient::createWith(base, cookies.path());
        (void)awaitTask(first->session.registerAccount(QStringLiteral("lea"), QStringLiteral("lea@test.example"),
                                                       QStringLiteral("correct horse 1"), QString()));
        auto bob = ServerClient::createWith(base, bobCookies.path());
        (void)awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                                     QStringLiteral("correct horse 2"), QString()));
    }
    qv::test::StandinControllerServices services;
    const AppControllerEnvironment environment = services.environment();
    AppController controller(ServerClient::createWith(base, cookies.path()), environment);
    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);

    // A private conversation with bob opens; starting it again gives the same one.
    const QvUser me = *controller.user();
    const Json bobRow = awaitTask(controller.server().transport().action(QStringLiteral("directory")));
    qint64 bobId = 0;
    for (const Json& member : bobRow["members"])
        if (member["username"] == "bob")
            bobId = member["id"].get<qint64>();
    ASSERT_GT(bobId, 0);
    awaitTask(controller.startPrivateConversation(bobId));
    ASSERT_TRUE(controller.currentRoom());
    EXPECT_EQ(controller.currentRoom()->name(), "bob");
    const qint64 conversation = controller.currentRoom()->id();
    awaitTask(controller.startPrivateConversation(bobId));
    EXPECT_EQ(controller.currentRoom()->id(), conversation);
    EXPECT_EQ(controller.privateRooms().size(), 1u);

    // Muting is kept by the stand-in and read back by the refresh.
    awaitTask(controller.toggleRoomNotifications());
    EXPECT_TRUE(controller.currentRoom()->notificationsMuted());

    // A message of one's own is edited, then deleted.
    Json send = {{"type", "private"}, {"room_id", conversation}, {"body", "Bonjour"}};
    (void)awaitTask(controller.server().transport().action(QStringLiteral("send_message"), send));
    awaitTask(controller.refreshMessages());
    ASSERT_EQ(controller.messages().size(), 1u);
    awaitTask(controller.updateMessage(controller.messages()[0].id(), QStringLiteral("Bonsoir")));
    ASSERT_EQ(controller.messages().size(), 1u);
    EXPECT_EQ(controller.messages()[0].body(), "Bonsoir");
    awaitTask(controller.deleteMessage(controller.messages()[0].id()));
    EXPECT_TRUE(controller.messages().empty());

    // Closing the open conversation removes it from the list and closes it.
    awaitTask(controller.removeRoom(*controller.currentRoom(), true, false));
    EXPECT_TRUE(controller.privateRooms().empty());
    EXPECT_TRUE(!controller.currentRoom() || controller.currentRoom()->type() == "public");

    // A group, then three public rooms of one's own: the fourth is refused before any request.
    const QList<qint64> members = {bobId};
    awaitTask(controller.createGroup(QStringLiteral("Projet"), members));
    ASSERT_TRUE(controller.currentRoom());
    EXPECT_TRUE(controller.currentRoom()->isGroup());
    for (const char* name : {"Un", "Deux", "Trois"})
        awaitTask(controller.createPublicRoom(QString::fromLatin1(name), QStringLiteral("public"), {}, false));
    EXPECT_EQ(controller.userCreatedRoomCount(), 3);
    EXPECT_EQ(controller.currentRoom()->name(), "Trois");
    EXPECT_THROW(awaitTask(controller.createPublicRoom(QStringLiteral("Quatre"), QStringLiteral("public"), {}, false)),
                 QvApiException);

    // Deleting one of them frees a place.
    const QvRoom* deux = findRoom(controller.publicRooms(), QStringLiteral("Deux"));
    ASSERT_TRUE(deux);
    awaitTask(controller.removeRoom(*deux, false, false));
    EXPECT_FALSE(findRoom(controller.publicRooms(), QStringLiteral("Deux")));
    EXPECT_TRUE(controller.canCreatePublicRoom());
    EXPECT_EQ(controller.user()->id(), me.id());
    EXPECT_FALSE(controller.error()) << controller.errorText().toStdString();
    controller.dispose();
}

TEST(ControllerOperationsAgainstStandin, StoriesReachFriendsWithTheirViewsAndReactions)
{
    QTemporaryDir data;
    QTemporaryDir cookies;
    QTemporaryDir bobCookies;
    QTemporaryDir carlCookies;
    qv::standin::StandinServer server(qv::test::standinOptions(data.path()));
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();
    auto bob = ServerClient::createWith(base, bobCookies.path());
    auto carl = ServerClient::createWith(base, carlCookies.path());
    {
        auto first = ServerClient::createWith(base, cookies.path());
        (void)awaitTask(first->session.registerAccount(QStringLiteral("lea"), QStringLiteral("lea@test.example"),
                                                       QStringLiteral("correct horse 1"), QString()));
        (void)awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                                     QStringLiteral("correct horse 2"), QString()));
        (void)awaitTask(carl->session.registerAccount(QStringLiteral("carl"), QStringLiteral("carl@test.example"),
                                                      QStringLiteral("correct horse 3"), QString()));
    }
    qv::test::StandinControllerServices services;
    AppController controller(ServerClient::createWith(base, cookies.path()), services.environment());
    awaitTask(controller.bootstrap());
    ASSERT_EQ(controller.phase(), AppPhase::signedIn);
    const qint64 leaId = controller.user()->id();
    const Json directory = awaitTask(controller.server().transport().action(QStringLiteral("directory")));
    qint64 bobId = 0;
    for (const Json& member : directory["members"])
        if (member["username"] == "bob")
            bobId = member["id"].get<qint64>();
    ASSERT_GT(bobId, 0);
    // Bob is a friend: the two share a conversation.
    awaitTask(controller.startPrivateConversation(bobId));

    // An audience of servers without a server is refused; the stories stay as they were.
    EXPECT_THROW(awaitTask(controller.createStory({}, QStringLiteral("Pour le serveur"), std::nullopt,
                                                  QStringLiteral("servers"))),
                 QvApiException);
    EXPECT_TRUE(controller.stories().empty());
    awaitTask(controller.createStory({}, QStringLiteral("  Bonjour à tous  "), std::nullopt, QStringLiteral("friends")));
    ASSERT_EQ(controller.stories().size(), 1u);
    const Json own = controller.stories()[0];
    EXPECT_EQ(own["body"], "Bonjour à tous");
    EXPECT_EQ(own["user_id"], leaId);
    EXPECT_EQ(own["username"], "lea");
    EXPECT_EQ(own["view_count"], 0);
    const qint64 storyId = own["id"].get<qint64>();

    // The friend sees it, views it and reacts; the view count is not theirs to see, nor is the story theirs to
    // delete. A member who is no friend sees nothing.
    std::vector<Json> seen = awaitTask(bob->community.stories());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["viewed_by_me"], false);
    EXPECT_FALSE(seen[0].contains("view_count"));
    seen = awaitTask(bob->community.recordStoryView(storyId));
    EXPECT_EQ(seen[0]["viewed_by_me"], true);
    seen = awaitTask(bob->community.toggleStoryReaction(storyId, QStringLiteral("🔥")));
    EXPECT_EQ(seen[0]["my_reactions"], Json::array({"🔥"}));
    EXPECT_EQ(seen[0]["reaction_count"], 1);
    EXPECT_THROW(awaitTask(bob->community.deleteStory(storyId)), QvApiException);
    EXPECT_TRUE(awaitTask(carl->community.stories()).empty());
    EXPECT_THROW(awaitTask(carl->community.recordStoryView(storyId)), QvApiException);

    // The author's own view does not count; the friend's does, and their reaction.
    awaitTask(controller.recordStoryView(storyId));
    ASSERT_EQ(controller.stories().size(), 1u);
    EXPECT_EQ(controller.stories()[0]["view_count"], 1);
    EXPECT_EQ(controller.stories()[0]["reaction_count"], 1);
    EXPECT_EQ(controller.stories()[0]["my_reactions"], Json::array());

    // Deleting one's own story removes it at once.
    awaitTask(controller.createStory({}, QStringLiteral("Encore"), std::nullopt, QStringLiteral("friends")));
    ASSERT_EQ(controller.stories().size(), 2u);
    awaitTask(controller.deleteStory(storyId));
    ASSERT_EQ(controller.stories().size(), 1u);
    EXPECT_EQ(controller.stories()[0]["body"], "Encore");
    EXPECT_FALSE(controller.error()) << controller.errorText().toStdString();
    controller.dispose();
}

} // namespace
