// Servers through the client's real server client against the stand-in: the workspace in the rooms reply,
// a server created from a template with its icon, an invitation link, leaving, reporting, and the refusals.
#include "standin_fixture.h"
#include "standin_members.h"

#include "models/qv_readers.h"
#include "models/server_workspace.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "state/invitation_links.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class ServersAgainstStandin : public StandinFixture
{
protected:
    // The tests here all work on servers, so the option is switched on for the whole fixture
    // instead of in each test.
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }

    // Alice and bob are signed in at the same time, so each call gets a cookie directory of its
    // own. The directories belong to the fixture and so outlive the clients, which are locals of
    // the test body.
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }

    // Keeps the order of the list, so comparing the result with a QStringList checks the order of
    // categories or channels as well as their names.
    static QStringList names(const std::vector<Json>& list, const char* key = "name")
    {
        QStringList out;
        for (const Json& item : list)
            out << toQString(item[key]);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so these directories start empty each
    // time, and QTemporaryDir removes them when the fixture is destroyed.
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    QTemporaryDir files;
};

TEST_F(ServersAgainstStandin, AMemberCreatesAServerFromATemplateAndSharesIt)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    // The workspace is filled by the rooms reply, so this has to finish before the checks below
    // read it. Alice has joined nothing yet, hence the empty server list beside the enabled flags.
    awaitTask(alice->rooms.roomLists());
    EXPECT_TRUE(alice->workspace().enabled());
    EXPECT_TRUE(alice->workspace().moderation());
    EXPECT_TRUE(alice->workspace().servers().empty());
    EXPECT_TRUE(alice->transport().supportsServerTemplates());

    const QString iconFile = files.filePath(QStringLiteral("icon.png"));
    QFile file(iconFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPng);
    // QFile buffers what is written. Closing it flushes the bytes to disk, so the upload that
    // follows reads the complete picture.
    file.close();
    // The returned path is what createServer takes as the icon. It belongs to alice's upload,
    // which matters further down when bob tries to use the same path.
    const QString icon = awaitTask(alice->servers.uploadServerMedia(iconFile, false));
    EXPECT_TRUE(icon.startsWith(QStringLiteral("uploads/")));

    // The padded name checks trimming: "  Classe de 3e B " must come back as "Classe de 3e B".
    // Nothing else is sent about channels, so the categories and channels checked below come from
    // the "classroom" template.
    const std::vector<Json> servers =
        awaitTask(alice->servers.createServer(QStringLiteral("  Classe de 3e B "), QString(), icon, std::nullopt, QStringLiteral("classroom")));
    // Stops the test here if the list is not exactly one server, because the next line indexes it.
    ASSERT_EQ(servers.size(), 1u);
    const Json& created = servers[0];
    EXPECT_EQ(created["name"], "Classe de 3e B");
    EXPECT_EQ(created["role"], "owner");
    EXPECT_EQ(created["icon_path"], icon.toStdString());
    EXPECT_TRUE(qvServerPermission(created, QStringLiteral("can_manage_server")));
    EXPECT_EQ(names(created["categories"].get<std::vector<Json>>()), (QStringList{"La classe", "Cours"}));
    EXPECT_EQ(names(created["text_channels"].get<std::vector<Json>>()), (QStringList{"informations", "ressources", "questions"}));
    // Index 2 is "questions", as the ordered comparison just above establishes.
    EXPECT_EQ(created["text_channels"][2]["channel_kind"], "forum");
    EXPECT_EQ(names(created["voice_channels"].get<std::vector<Json>>()), QStringList{"Salle de cours"});
    // The server's channels are not listed again among the public rooms, and the list passes the client's checks.
    const QvRoomLists rooms = awaitTask(alice->rooms.roomLists());
    // "informations" is one of the template's text channels, so finding it here would mean a
    // server channel had leaked into the public rooms.
    for (const QvRoom& room : rooms.publicRooms)
        EXPECT_NE(room.name(), QStringLiteral("informations"));
    ASSERT_EQ(alice->workspace().servers().size(), 1u);

    const Json invite = awaitTask(alice->servers.createServerInvite(qvInt(created["id"])));
    // Builds the link on the client's side from the base address and the invitation. The result is
    // an optional, so it is asserted before being dereferenced, then compared with the address the
    // server itself put in the reply: both sides must agree on the format.
    const auto link = qvServerInviteShareUri(server->baseUrl(), invite);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->toString(), invite["url"].get<std::string>().c_str());

    // Someone else's picture, a blank name and an unknown server are refused.
    auto bob = member(bobCookies, QStringLiteral("bob"));
    // The name and template are acceptable here, which leaves alice's icon as the reason for the
    // refusal. The next call drops the icon and blanks the name, so each call tests one rule.
    EXPECT_FALSE(serverRefusal([&] { return bob->servers.createServer(QStringLiteral("B"), QString(), icon, std::nullopt, QStringLiteral("blank")); }).isEmpty());
    EXPECT_EQ(serverRefusal([&] { return bob->servers.createServer(QStringLiteral("  "), QString(), std::nullopt, std::nullopt, QStringLiteral("blank")); }),
              QStringLiteral("Le nom du serveur est obligatoire."));
    // Bob is not a member, so he is told the server cannot be found, not that he lacks the right.
    // A member without the right gets "Action non autorisée." instead, as the later tests show.
    EXPECT_EQ(serverRefusal([&] { return bob->servers.createServerInvite(qvInt(created["id"])); }), QStringLiteral("Serveur introuvable."));

    // Its founder removes a text channel (with its room) and the voice channel; a stranger may not.
    const qint64 serverId = qvInt(created["id"]);
    // The ids are read from the creation reply, which is a snapshot, so textId is still usable
    // after the deletion to check that a second attempt is refused.
    const qint64 textId = qvInt(created["text_channels"][0]["id"]);
    EXPECT_EQ(serverRefusal([&] { return bob->servers.deleteServerChannel(serverId, QStringLiteral("text"), textId); }),
              QStringLiteral("Serveur introuvable."));
    // Deleting resolves to the updated server list, so the result can be checked without another
    // refresh. Only "informations" goes, and the other two keep their order.
    const auto withoutText = awaitTask(alice->servers.deleteServerChannel(serverId, QStringLiteral("text"), textId));
    ASSERT_EQ(withoutText.size(), 1u);
    EXPECT_EQ(names(withoutText[0]["text_channels"].get<std::vector<Json>>()), (QStringList{"ressources", "questions"}));
    EXPECT_EQ(serverRefusal([&] { return alice->servers.deleteServerChannel(serverId, QStringLiteral("text"), textId); }),
              QStringLiteral("Salon introuvable."));
    // The template gave a single voice channel, so removing it must leave an empty list, which
    // shows that a server may have no voice channel.
    const auto withoutVoice = awaitTask(alice->servers.deleteServerChannel(
        serverId, QStringLiteral("voice"), qvInt(created["voice_channels"][0]["id"])));
    ASSERT_EQ(withoutVoice.size(), 1u);
    EXPECT_TRUE(withoutVoice[0]["voice_channels"].empty());
}

TEST_F(ServersAgainstStandin, MembersLeaveAndReportButTheFounderStays)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    // The lookup result is dereferenced unchecked, so both members must be registered before this
    // point.
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    // The order of the ids decides the roles: alice, given first, founds "Atelier Quorvane", where
    // bob moderates, and bob founds "Club de lecture".
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    awaitTask(bob->rooms.roomLists());
    const std::vector<Json> bobServers = bob->workspace().servers();
    ASSERT_EQ(bobServers.size(), 2u);
    // Picks the servers by bob's role so that the test does not depend on their order. If entry 0
    // has the role "owner", studio falls back to entry 1 and club is entry 0. The fallback works
    // because the size was asserted to be 2.
    const Json studio = bobServers[0]["role"] == "moderator" ? bobServers[0] : bobServers[1];
    const Json club = bobServers[0]["role"] == "owner" ? bobServers[0] : bobServers[1];
    EXPECT_EQ(club["role"], "owner");
    EXPECT_EQ(studio["member_count"], 2);
    // A moderator may invite but not manage channels. This pair separates the two rights, so a
    // role that granted everything or nothing would fail.
    EXPECT_FALSE(qvServerPermission(studio, QStringLiteral("can_manage_channels")));
    EXPECT_TRUE(qvServerPermission(studio, QStringLiteral("can_invite")));

    EXPECT_EQ(serverRefusal([&] { return bob->account.createReport(QStringLiteral(" "), qvInt(studio["id"]), QStringLiteral("server")); }),
              QStringLiteral("Indiquez le motif du signalement."));
    awaitTask(bob->account.createReport(QStringLiteral("Spam"), qvInt(studio["id"]), QStringLiteral("server")));
    // One report, not two: the attempt with a blank reason was refused without leaving a row
    // behind.
    EXPECT_EQ(count("reports"), 1);

    EXPECT_EQ(serverRefusal([&] { return bob->servers.leaveServer(qvInt(club["id"])); }),
              QStringLiteral("Le fondateur ne peut pas quitter son serveur."));
    // The reply lists the servers that remain, so the club bob founded must be the only name left.
    const std::vector<Json> left = awaitTask(bob->servers.leaveServer(qvInt(studio["id"])));
    EXPECT_EQ(names(left), QStringList{"Club de lecture"});
    // Seeding twice adds nothing.
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    // Two servers were seeded at the start and two remain after the second run, even though bob
    // has left one of them in between.
    EXPECT_EQ(count("servers"), 2);
}

TEST_F(ServersAgainstStandin, ChannelManagersShapeTheChannelListOthersSeeOnTheirNextRefresh)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    awaitTask(alice->rooms.roomLists());
    // Takes a copy of the entry as it stood before any change. Its category id is used later,
    // after the channel list has been altered several times.
    const Json studio = alice->workspace().servers()[0];
    ASSERT_EQ(studio["role"], "owner");
    const qint64 id = qvInt(studio["id"]);
    const QString text = QStringLiteral("text");
    const auto textIds = [](const Json& server) {
        QList<qint64> ids;
        for (const Json& channel : server["text_channels"])
            ids << qvInt(channel["id"]);
        return ids;
    };
    // Refreshes bob's rooms on each call, since his client learns of alice's changes from the next
    // rooms reply. If the server is not in his list, the result is a null Json.
    const auto bobsStudio = [&] {
        awaitTask(bob->rooms.roomLists());
        for (const Json& entry : bob->workspace().servers())
            if (qvInt(entry["id"]) == id)
                return entry;
        return Json();
    };

    // A private channel for alice alone: bob does not see it until he is allowed in.
    std::vector<Json> servers = awaitTask(alice->servers.createServerChannel(
        id, text, QStringLiteral(" coulisses "), std::nullopt, QStringLiteral("🎬"), QStringLiteral("whitelist"), {},
        QStringLiteral("announcement"), true, 60));
    // A new channel is added at the end of the text channels, so back() finds it. Its whitelist
    // was sent empty, which is why bob must not see it at first.
    const Json created = servers[0]["text_channels"].back();
    EXPECT_EQ(created["name"], "coulisses");
    EXPECT_EQ(created["channel_kind"], "announcement");
    EXPECT_EQ(created["is_nsfw"], true);
    EXPECT_EQ(created["slowmode_seconds"], 60);
    const qint64 backstage = qvInt(created["id"]);
    EXPECT_FALSE(textIds(bobsStudio()).contains(backstage));
    const qint64 category = qvInt(studio["categories"][0]["id"]);
    // Adds bob to the whitelist and moves the channel into the first category. The kind is sent as
    // nullopt, and neither the NSFW flag nor the delay is given a value.
    servers = awaitTask(alice->servers.updateServerChannel(id, text, backstage, QStringLiteral("coulisses"), category,
                                                           QString(), QStringLiteral("whitelist"), {bobId}, std::nullopt, {}));
    // What the update left out stays as it was.
    const Json updated = servers[0]["text_channels"].back();
    EXPECT_EQ(updated["is_nsfw"], true);
    EXPECT_EQ(updated["slowmode_seconds"], 60);
    EXPECT_EQ(updated["category_id"], category);
    EXPECT_TRUE(textIds(bobsStudio()).contains(backstage));

    // A new order is the whole list of its kind; bob sees it on his next refresh.
    QList<qint64> order = textIds(servers[0]);
    // Reversing gives a permutation of the same ids, which is what the server requires: nothing
    // missing and nothing added.
    std::reverse(order.begin(), order.end());
    awaitTask(alice->servers.reorderServerChannels(id, order, text));
    // The two lists can be equal only because bob was let into the private channel above. Without
    // that, his list would be one id shorter than alice's.
    EXPECT_EQ(textIds(bobsStudio()), order);
    // mid(1) drops the first id, so the list no longer covers all the text channels and is refused
    // as a whole.
    EXPECT_EQ(serverRefusal([&] { return alice->servers.reorderServerChannels(id, order.mid(1), text); }),
              QStringLiteral("L’ordre envoyé ne correspond pas aux salons du serveur."));
    // Bob moderates but does not manage channels.
    EXPECT_EQ(serverRefusal([&] { return bob->servers.reorderServerChannels(id, order, text); }), QStringLiteral("Action non autorisée."));
    EXPECT_EQ(serverRefusal([&] { return bob->servers.createServerCategory(id, QStringLiteral("Bob")); }),
              QStringLiteral("Action non autorisée."));
    // 21601 is one second above the highest accepted delay of 21600, so this tests the upper bound
    // exactly.
    EXPECT_EQ(serverRefusal([&] {
                  return alice->servers.createServerChannel(id, text, QStringLiteral("lent"), std::nullopt, QString(),
                                                            QStringLiteral("public"), {}, std::nullopt, false, 21601);
              }),
              QStringLiteral("Le délai doit être compris entre 0 et 21 600 secondes."));

    // Categories: created, renamed, deleted; their channels stay without category.
    servers = awaitTask(alice->servers.createServerCategory(id, QStringLiteral(" Jeux ")));
    EXPECT_EQ(servers[0]["categories"].back()["name"], "Jeux");
    EXPECT_EQ(serverRefusal([&] { return alice->servers.updateServerCategory(id, category, QStringLiteral("  ")); }),
              QStringLiteral("Le nom de la catégorie est obligatoire."));
    awaitTask(alice->servers.updateServerCategory(id, category, QStringLiteral("Entrée")));
    servers = awaitTask(alice->servers.deleteServerCategory(id, category));
    // The seeded server starts with two categories, "Jeux" makes three, and deleting the first
    // brings it back to two.
    EXPECT_EQ(servers[0]["categories"].size(), 2u);
    for (const Json& channel : servers[0]["text_channels"]) {
        if (qvInt(channel["id"]) == backstage) {
            // A category_id of 0 means no category. The channel had been moved into the deleted
            // category, so it must survive with this value instead of disappearing or keeping a
            // dead id.
            EXPECT_EQ(channel["category_id"], 0);
        }
    }

    // Bob asks here, which shows that reading the member list does not need the right to manage
    // channels. The founder comes first.
    const std::vector<Json> members = awaitTask(bob->servers.serverMembers(id));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]["username"], "alice");
    EXPECT_EQ(members[0]["role"], "owner");
}

TEST_F(ServersAgainstStandin, AMembersOwnDenialHidesChannelsOnTheirNextRefresh)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    awaitTask(alice->rooms.roomLists());
    const Json studio = alice->workspace().servers()[0];
    const qint64 id = qvInt(studio["id"]);
    const Json welcome = studio["categories"][0];
    // Refreshes bob's rooms and lists the text channels he can see in this server. Inside the
    // lambda, the local variable names hides the fixture's function of the same name.
    const auto bobsChannels = [&] {
        awaitTask(bob->rooms.roomLists());
        QStringList names;
        for (const Json& entry : bob->workspace().servers())
            if (qvInt(entry["id"]) == id)
                for (const Json& channel : entry["text_channels"])
                    names << toQString(channel["name"]);
        return names;
    };
    // Checks the starting point, so that the channel's later absence can be put down to the
    // denial.
    EXPECT_TRUE(bobsChannels().contains(QStringLiteral("bienvenue")));

    // A scope names either a category, as here, or a channel with its type, as further down. The
    // same object serves to read and to write exceptions.
    const Json scope{{"server_id", id}, {"category_id", qvInt(welcome["id"])}};
    const Json empty = awaitTask(alice->servers.scopePermissions(scope));
    EXPECT_EQ(empty["members"].size(), 2u);
    EXPECT_EQ(empty["roles"][0]["name"], "Membre");
    EXPECT_TRUE(empty["overrides"].empty());
    // Only the two permissions that are decided are sent. The stored exception must hold exactly
    // these two, with no others filled in.
    awaitTask(alice->servers.setScopePermission(scope, QStringLiteral("member"), bobId, Json{{"can_view", false}, {"can_invite", true}}));
    const Json stored = awaitTask(alice->servers.scopePermissions(scope));
    ASSERT_EQ(stored["overrides"].size(), 1u);
    EXPECT_EQ(stored["overrides"][0]["permissions"], (Json{{"can_view", false}, {"can_invite", true}}));
    EXPECT_FALSE(bobsChannels().contains(QStringLiteral("bienvenue")));
    // The denial reaches only the chosen category: "hors-sujet" is still listed for bob.
    EXPECT_TRUE(bobsChannels().contains(QStringLiteral("hors-sujet")));

    // The channel's own exception replaces its category's.
    const qint64 bienvenue = qvInt(studio["text_channels"][0]["id"]);
    const Json channelScope{{"server_id", id}, {"channel_id", bienvenue}, {"type", "text"}};
    // The category still denies can_view to bob while the channel grants it. The channel
    // reappears, so the narrower scope wins over the wider one.
    awaitTask(alice->servers.setScopePermission(channelScope, QStringLiteral("member"), bobId, Json{{"can_view", true}}));
    EXPECT_TRUE(bobsChannels().contains(QStringLiteral("bienvenue")));

    EXPECT_EQ(serverRefusal([&] { return bob->servers.scopePermissions(scope); }), QStringLiteral("Action non autorisée."));
    // Two invalid requests from a member who does have the right: an unknown permission name for a
    // valid member, then an empty permission set for an id that is not a member.
    EXPECT_FALSE(serverRefusal([&] {
                     return alice->servers.setScopePermission(scope, QStringLiteral("member"), bobId, Json{{"can_fly", true}});
                 }).isEmpty());
    EXPECT_FALSE(serverRefusal([&] {
                     return alice->servers.setScopePermission(scope, QStringLiteral("member"), 999, Json::object());
                 }).isEmpty());
}

TEST_F(ServersAgainstStandin, TheFounderShapesRolesAndTheirExceptions)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    awaitTask(alice->rooms.roomLists());
    const qint64 id = qvInt(alice->workspace().servers()[0]["id"]);
    // Takes the client as a parameter so that the same list can be read as alice and as bob.
    const auto roleNames = [&](ServerClient& client) {
        QStringList names;
        const Json reply = awaitTask(client.servers.serverRoles(id));
        for (const Json& role : reply["roles"])
            names << toQString(role["name"]);
        return names;
    };
    // The default role, every member's, comes last.
    EXPECT_EQ(roleNames(*alice), (QStringList{"Membre", "Modération", "@everyone"}));

    // A nullopt id creates a role, while an existing id, as in the calls further down, edits one.
    // The padded name and upper-case colour check normalisation: " Lecteurs " becomes "Lecteurs"
    // and "#AA00FF" becomes "#aa00ff".
    awaitTask(alice->servers.saveServerRole(id, std::nullopt, QStringLiteral(" Lecteurs "), QStringLiteral("#AA00FF"),
                                            Json{{"can_view", true}, {"can_send", false}}));
    const Json roles = awaitTask(alice->servers.serverRoles(id))["roles"];
    ASSERT_EQ(roles.size(), 4u);
    // With four roles, the new one sits at index 2: after the two seeded roles and before
    // @everyone at index 3.
    const Json readers = roles[2];
    EXPECT_EQ(readers["name"], "Lecteurs");
    EXPECT_EQ(readers["color"], "#aa00ff");
    EXPECT_EQ(readers["permissions"], (Json{{"can_view", true}, {"can_send", false}}));
    EXPECT_EQ(readers["can_edit"], true);
    const qint64 readersId = qvInt(readers["id"]);

    // An exception for the new role on a channel, as its managers see it.
    const Json channel = alice->workspace().servers()[0]["text_channels"][0];
    const Json scope{{"server_id", id}, {"channel_id", qvInt(channel["id"])}, {"type", "text"}};
    awaitTask(alice->servers.setScopePermission(scope, QStringLiteral("role"), readersId, Json{{"can_send", false}}));
    EXPECT_EQ(awaitTask(alice->servers.scopePermissions(scope))["overrides"][0]["target_id"], readersId);

    // Three ids for four roles: @everyone is left out of the order and stays last. Dropping one of
    // these three, as mid(1) does below, is refused.
    QList<qint64> order{readersId, qvInt(roles[0]["id"]), qvInt(roles[1]["id"])};
    awaitTask(alice->servers.reorderServerRoles(id, order));
    EXPECT_EQ(roleNames(*bob), (QStringList{"Lecteurs", "Membre", "Modération", "@everyone"}));
    // can_edit depends on who asks. The same role was editable for alice above and is not for bob.
    EXPECT_EQ(awaitTask(bob->servers.serverRoles(id))["roles"][0]["can_edit"], false);
    EXPECT_EQ(serverRefusal([&] { return bob->servers.saveServerRole(id, readersId, QStringLiteral("x"), QStringLiteral("#000000"), Json::object()); }),
              QStringLiteral("Action non autorisée."));
    EXPECT_EQ(serverRefusal([&] { return alice->servers.saveServerRole(id, readersId, QStringLiteral(" "), QStringLiteral("#000000"), Json::object()); }),
              QStringLiteral("Vérifiez le nom et la couleur du rôle."));
    EXPECT_FALSE(serverRefusal([&] { return alice->servers.reorderServerRoles(id, order.mid(1)); }).isEmpty());

    // The server as the role sees it: the channel's exception takes writing away there only; the answer names
    // the server and role asked; a member who does not manage roles may not look.
    const Json preview = awaitTask(alice->servers.serverRolePreview(id, readersId))["preview"];
    EXPECT_EQ(qvInt(preview["server"]["id"]), id);
    EXPECT_EQ(qvInt(preview["role"]["id"]), readersId);
    const QString channelName = toQString(channel["name"]);
    // The role was created with can_view, so each channel in the preview must be visible. The
    // channel with the exception is recognised by its name.
    for (const Json& simulated : preview["channels"]) {
        EXPECT_EQ(simulated["permissions"]["can_view"], true);
        if (toQString(simulated["name"]) == channelName) {
            EXPECT_EQ(simulated["permissions"]["can_send"], false);
        }
    }
    // An id of 0 is accepted as well, and the preview gives it back unchanged as the role's id.
    EXPECT_EQ(qvInt(awaitTask(alice->servers.serverRolePreview(id, 0))["preview"]["role"]["id"]), 0);
    EXPECT_EQ(serverRefusal([&] { return bob->servers.serverRolePreview(id, readersId); }), QStringLiteral("Action non autorisée."));

    awaitTask(alice->servers.deleteServerRole(id, readersId));
    EXPECT_EQ(roleNames(*alice), (QStringList{"Membre", "Modération", "@everyone"}));
    // Deleting the role also removes the exception that pointed to it, so the channel is not left
    // with a target that no longer exists.
    EXPECT_TRUE(awaitTask(alice->servers.scopePermissions(scope))["overrides"].empty());
}

TEST_F(ServersAgainstStandin, UpdateServerChangesOnlyWhatIsSentAndKeepsTheChannelColours)
{
    // Uses the fixture's plain clients instead of ServerClient, because this test needs to send
    // malformed themes and read the status of each reply.
    auto alice = client();
    auto bob = client();
    const qint64 aliceId = qvInt(alice->registerMember("alice")["id"]);
    const qint64 bobId = qvInt(bob->registerMember("bob")["id"]);
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    // Looks a server up by name and returns a null Json if there is none. After the rename below,
    // lookups must therefore use "Atelier".
    const auto entryOf = [](const Reply& reply, const std::string& name) {
        for (const Json& entry : reply.body["servers"])
            if (entry["name"] == name)
                return entry;
        return Json();
    };
    const Reply first = alice->action("rooms");
    EXPECT_EQ(first.body["capabilities"]["server_channel_themes"], true);
    EXPECT_TRUE(entryOf(first, "Atelier Quorvane")["channel_theme"].is_null());
    EXPECT_EQ(entryOf(first, "Club de lecture")["channel_theme"]["colors"]["background"], "#1d1420"); // the demo's
    const qint64 studio = qvInt(entryOf(first, "Atelier Quorvane")["id"]);
    // Copied before any update, so the later comparisons are made against the seeded description.
    const std::string description = entryOf(first, "Atelier Quorvane")["description"];

    // The colours alone: typed in upper case, kept in lower case; the name and description stay.
    const Json colours = {{"background", "#11141C"}, {"surface", "#1B202C"}, {"text", "#F4F6FB"}, {"muted", "#9099AA"},
                          {"accent", "#AAB7FF"}};
    const Reply saved = alice->action("update_server", {{"server_id", studio}, {"channel_theme", {{"version", 1}, {"colors", colours}}}});
    ASSERT_EQ(saved.status, 200) << saved.error();
    const Json lowered = {{"version", 1},
                          {"colors", {{"background", "#11141c"}, {"surface", "#1b202c"}, {"text", "#f4f6fb"}, {"muted", "#9099aa"},
                                      {"accent", "#aab7ff"}}}};
    EXPECT_EQ(entryOf(saved, "Atelier Quorvane")["channel_theme"], lowered);
    EXPECT_EQ(entryOf(saved, "Atelier Quorvane")["description"], description);
    EXPECT_EQ(entryOf(bob->action("rooms"), "Atelier Quorvane")["channel_theme"], lowered);

    // Refused themes, a blank name sent with a theme, and a member who does not manage the server change nothing.
    Json withExtra = {{"version", 1}, {"colors", colours}, {"base", "midnight"}};
    Json fourColours = {{"version", 1}, {"colors", colours}};
    fourColours["colors"].erase("muted");
    Json badColour = {{"version", 1}, {"colors", colours}};
    badColour["colors"]["accent"] = "#AAB7F";
    for (const Json& theme : {Json{{"version", 2}, {"colors", colours}}, withExtra, fourColours, badColour, Json("midnight")}) {
        const Reply refused = alice->action("update_server", {{"server_id", studio}, {"channel_theme", theme}});
        EXPECT_EQ(refused.status, 422) << theme.dump();
    }
    // A null theme would reset the colours if it were applied. Sent with a blank name, it must
    // have no effect, so the check of the colours below also shows that an update is taken whole
    // or not at all.
    const Reply blankName = alice->action("update_server", {{"server_id", studio}, {"name", " "}, {"channel_theme", nullptr}});
    EXPECT_EQ(blankName.error(), "Le nom du serveur est obligatoire.");
    // Bob's request is well formed, so it fails with 403 for the missing right, not with the 422
    // given for a bad theme.
    EXPECT_EQ(bob->action("update_server", {{"server_id", studio}, {"channel_theme", nullptr}}).status, 403);
    EXPECT_EQ(entryOf(alice->action("rooms"), "Atelier Quorvane")["channel_theme"], lowered);

    // The name alone keeps the colours; null brings the default colours back.
    const Reply renamed = alice->action("update_server", {{"server_id", studio}, {"name", "Atelier"}});
    EXPECT_EQ(entryOf(renamed, "Atelier")["channel_theme"], lowered);
    EXPECT_EQ(entryOf(renamed, "Atelier")["description"], description);
    // Leaving channel_theme out and sending it as null are different requests: the rename above
    // kept the colours, while the explicit null clears them.
    const Reply restored = alice->action("update_server", {{"server_id", studio}, {"channel_theme", nullptr}});
    EXPECT_TRUE(entryOf(restored, "Atelier")["channel_theme"].is_null());
}

} // namespace
} // namespace qv::standin::test
