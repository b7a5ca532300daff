// The member profile and the global search against the stand-in with server workspaces on: a profile never
// carries the e-mail and is scoped to a server only between two of its members; the search finds the
// server channels the member's client lists, never a community room the client no longer holds.
#include "standin_members.h"
#include "standin_fixture.h"

#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class ProfileAndSearchWithServers : public StandinFixture
{
protected:
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }

    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }
    static QString refusal(QCoro::Task<Json> task)
    {
        return serverRefusal([&] { return std::move(task); });
    }

    // alice and bob share the demo servers; carla is in none.
    void seedThreeMembers()
    {
        alice = member(aliceCookies, QStringLiteral("alice"));
        bob = member(bobCookies, QStringLiteral("bob"));
        carla = member(carlaCookies, QStringLiteral("carla"));
        bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
        const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
        server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    }

    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    QTemporaryDir carlaCookies;
    std::unique_ptr<ServerClient> alice, bob, carla;
    qint64 bobId = 0;
};

TEST_F(ProfileAndSearchWithServers, AProfileIsScopedToAServerOnlyBetweenItsMembers)
{
    seedThreeMembers();
    awaitTask(alice->rooms.roomLists());
    const qint64 serverId = qvInt(alice->workspace().servers().at(0)["id"]);

    const Json plain = awaitTask(carla->account.profile(bobId));
    EXPECT_EQ(plain["username"], "bob");
    EXPECT_EQ(plain["global_username"], "bob");
    EXPECT_FALSE(plain.contains("email"));
    EXPECT_FALSE(plain.contains("server_id"));

    const Json scoped = awaitTask(alice->account.profile(bobId, serverId));
    EXPECT_EQ(qvInt(scoped["server_id"]), serverId);
    // Carla is not in that server: neither her view of bob there nor bob's view of her there.
    EXPECT_EQ(refusal(carla->account.profile(bobId, serverId)), QStringLiteral("Le profil demandé est indisponible."));
    EXPECT_EQ(refusal(bob->account.profile(awaitTask(carla->session.restoreSession())->id(), serverId)),
              QStringLiteral("Le profil demandé est indisponible."));
    EXPECT_EQ(refusal(bob->account.profile(999999)), QStringLiteral("Le profil demandé est indisponible."));
}

TEST_F(ProfileAndSearchWithServers, SearchFindsServerChannelsAndNotCommunityRoomsOutsideAnyServer)
{
    seedThreeMembers();
    const QvRoomLists lists = awaitTask(alice->rooms.roomLists());
    ASSERT_FALSE(lists.publicRooms.empty());
    const QvRoom community = lists.publicRooms.at(0);
    const Json channel = alice->workspace().servers().at(0)["text_channels"].at(0);
    const QvRoom serverRoom = QvRoom::fromJson(channel, QStringLiteral("public"));
    awaitTask(alice->messages.sendMessageWithMedia(community, QStringLiteral("Rendez-vous hors serveur"), {}, {}, std::nullopt));
    awaitTask(alice->messages.sendMessageWithMedia(serverRoom, QStringLiteral("Rendez-vous au serveur"), {}, {}, std::nullopt));

    const Json found = awaitTask(alice->account.globalSearch(QStringLiteral("Rendez-vous")))["messages"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["body"], "Rendez-vous au serveur");
    EXPECT_EQ(qvInt(found[0]["room_id"]), serverRoom.id());
    EXPECT_EQ(found[0]["room_type"], "public");
    // Carla is in no server: nothing of either room.
    EXPECT_TRUE(awaitTask(carla->account.globalSearch(QStringLiteral("Rendez-vous")))["messages"].empty());
}

} // namespace
} // namespace qv::standin::test
