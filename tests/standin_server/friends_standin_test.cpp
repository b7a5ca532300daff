// Friends and the member's room order through the client's real server client against the stand-in: the
// demo's requests and block in the directory, answers and requests by username, and a stored order that
// comes back in the "rooms" reply.
#include "standin_fixture.h"

#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "support/await_task.h"

#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

// Signs demo members in through real server clients and checks that what one member changes is
// read back correctly. Each test seeds the demo first, because signing in needs the seeded
// accounts, then acts through the account or servers calls and reads the result back through a
// separate request. The helpers turn replies into plain values: the directory into a map, a
// refusal into its message. The tests also use the service directly, to look up ids and to prepare
// a room the member cannot read.
class FriendsAgainstStandin : public StandinFixture
{
protected:
    // Two members can be signed in at once in a test, so the caller passes a different cookie
    // directory for each.
    std::unique_ptr<ServerClient> signIn(const DemoAccount& account, const QTemporaryDir& cookies)
    {
        auto api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        awaitTask(api->session.login(account.email, account.password, false));
        return api;
    }
    // Keyed by username, so a comparison does not depend on the order of the directory reply.
    std::map<std::string, std::string> relationships(ServerClient& api)
    {
        std::map<std::string, std::string> found;
        for (const Json& member : awaitTask(api.community.directory()))
            found[member["username"].get<std::string>()] = member["relationship"].get<std::string>();
        return found;
    }
    // Gives the server's message when the task ends in a QvApiException, and a marker when it
    // succeeds. Comparing with EXPECT_NE against the marker therefore means "refused, whatever the
    // message". Another kind of exception is not caught and fails the test.
    QString refusal(QCoro::Task<void> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const QvApiException& error) {
            return error.message();
        }
        return QStringLiteral("<accepted>");
    }
    QTemporaryDir camilleCookies;
    QTemporaryDir noahCookies;
};

TEST_F(FriendsAgainstStandin, RequestsAnswersAndBlocksShowInTheDirectory)
{
    const QList<DemoAccount> accounts = seedDemo(server->service(), {});
    auto camille = signIn(accounts[0], camilleCookies);
    using Seen = std::map<std::string, std::string>;
    // The whole map is compared, so this also shows that camille is not listed in her own
    // directory and that a blocked member still is.
    EXPECT_EQ(relationships(*camille),
              (Seen{{"lea", "incoming"}, {"noah", "friends"}, {"sami", "outgoing"}, {"yanis", "blocked"}}));
    auto noah = signIn(accounts[1], noahCookies);
    EXPECT_EQ(relationships(*noah)["camille"], "friends");
    // The request lea sent to camille must not leak into what noah sees.
    EXPECT_EQ(relationships(*noah)["lea"], "none");

    const qint64 lea = *server->service().userIdByUsername(QStringLiteral("lea"));
    const qint64 sami = *server->service().userIdByUsername(QStringLiteral("sami"));
    awaitTask(camille->account.friendAction(QStringLiteral("accept_friend"), lea));
    awaitTask(camille->account.friendAction(QStringLiteral("remove_friend"), sami)); // cancels the sent request
    EXPECT_EQ(relationships(*camille)["lea"], "friends");
    EXPECT_EQ(relationships(*camille)["sami"], "none");
    // The request to sami was cancelled just above, so there is nothing left between the two to
    // accept.
    EXPECT_EQ(refusal(camille->account.friendAction(QStringLiteral("accept_friend"), sami)), u"Demande d’ami introuvable.");

    // Sent as typed: the server judges an empty name, an unknown one, oneself and a blocked member.
    EXPECT_EQ(refusal(camille->account.sendFriendRequestByUsername(QString())), u"Indiquez le pseudo du membre.");
    EXPECT_EQ(refusal(camille->account.sendFriendRequestByUsername(QStringLiteral("personne"))), u"Aucun membre ne porte ce pseudo.");
    EXPECT_EQ(refusal(camille->account.sendFriendRequestByUsername(QStringLiteral("camille"))), u"Vous ne pouvez pas vous ajouter vous-même.");
    EXPECT_EQ(refusal(camille->account.sendFriendRequestByUsername(QStringLiteral("yanis"))), u"Ce membre n’est pas disponible.");
    // The spaces around the name do not prevent the match, and sami can be asked again because the
    // earlier request was removed.
    awaitTask(camille->account.sendFriendRequestByUsername(QStringLiteral(" sami ")));
    EXPECT_EQ(relationships(*camille)["sami"], "outgoing");
}

TEST_F(FriendsAgainstStandin, AStoredOrderComesBackWithTheRooms)
{
    const QList<DemoAccount> accounts = seedDemo(server->service(), {});
    auto camille = signIn(accounts[0], camilleCookies);
    auto noah = signIn(accounts[1], noahCookies);
    // The default room and rooms whose whitelist flag differs from the argument are left out, so
    // the ids compared are those of ordinary public rooms in reply order.
    const auto publicIds = [](ServerClient& api, bool whitelist) {
        QList<qint64> ids;
        for (const QvRoom& room : awaitTask(api.rooms.roomLists()).publicRooms) {
            if (!room.isDefault() && room.isWhitelist() == whitelist)
                ids.append(room.id());
        }
        return ids;
    };
    const QList<qint64> before = publicIds(*camille, false);
    // Fatal, because the next line reads indexes 0 to 2.
    ASSERT_GE(before.size(), 3);
    // A rotation moves all three rooms: a, b, c is sent as b, c, a. Only the first three ids are
    // compared afterwards, since more rooms may follow.
    const QList<qint64> reordered = {before[1], before[2], before[0]};
    awaitTask(camille->servers.reorderChannels(reordered, QStringLiteral("public")));
    EXPECT_EQ(publicIds(*camille, false).mid(0, 3), reordered);
    EXPECT_EQ(publicIds(*noah, false), before); // each member's own order

    // Only rooms the member can read, each once, of a known type.
    const qint64 hidden = server->service().createPublicRoom(QStringLiteral("Caché"), 0);
    // Set in the database directly, so the room exists but camille has no access. The other id in
    // the refused list is one she can read, which leaves the hidden room as the reason.
    server->service().database().exec(QStringLiteral("UPDATE rooms SET access_mode = 'whitelist' WHERE id = ?"), {hidden});
    EXPECT_EQ(refusal(camille->servers.reorderChannels({hidden, before[0]}, QStringLiteral("public"))), u"Salon introuvable.");
    EXPECT_NE(refusal(camille->servers.reorderChannels({before[0], before[0]}, QStringLiteral("public"))), u"<accepted>");
    EXPECT_NE(refusal(camille->servers.reorderChannels({before[0]}, QStringLiteral("text"))), u"<accepted>");
    // The refused lists must leave the stored order as it was, with nothing partly written.
    EXPECT_EQ(publicIds(*camille, false).mid(0, 3), reordered);

    // Voice rooms keep the dragged order too, for the member who dragged them.
    const auto voiceIds = [](ServerClient& api) {
        QList<qint64> ids;
        for (const Json& channel : awaitTask(api.calls.voiceChannels()))
            ids.append(channel.at("id").get<qint64>());
        return ids;
    };
    const QList<qint64> voiceBefore = voiceIds(*camille);
    ASSERT_GE(voiceBefore.size(), 2);
    // A partial list is enough: with a, b, c the client sends c, a, and those two must then lead
    // the reply.
    const QList<qint64> voiceReordered = {voiceBefore.last(), voiceBefore.first()};
    awaitTask(camille->servers.reorderChannels(voiceReordered, QStringLiteral("voice")));
    EXPECT_EQ(voiceIds(*camille).mid(0, 2), voiceReordered);
    // If the order were shared, noah's list would now start with the room camille dragged to the
    // top.
    EXPECT_EQ(voiceIds(*noah).first(), voiceBefore.first());
}

} // namespace
} // namespace qv::standin::test
