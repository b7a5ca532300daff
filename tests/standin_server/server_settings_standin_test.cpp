// A server's settings through the client's real server client against the stand-in: the identity changed
// by its manager only, the welcome and inactivity settings checked against the server's own channels and
// roles, the detector switch, a member's profile inside the server and its reset, and the founder's
// deletion.
#include "standin_fixture.h"
#include "standin_members.h"

#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class ServerSettingsAgainstStandin : public StandinFixture
{
protected:
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }

    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }

    // The member's entry of the demo workshop after a fresh rooms reply.
    static Json workshopOf(ServerClient& api)
    {
        // The reply itself is dropped: the call is made because it refreshes the workspace that
        // the loop reads. Without it the entry could predate the change under test.
        awaitTask(api.rooms.roomLists());
        for (const Json& entry : api.workspace().servers())
            if (entry["name"] == "Atelier Quorvane" || entry["name"] == "Atelier")
                return entry;
        // A null value stands for a server the member does not have, so callers test is_object()
        // to tell the two cases apart.
        return Json();
    }

    // Looks a channel up by name in one of the server's lists, "text_channels" or
    // "voice_channels", and gives 0 when no name matches. The server is const, so the list's key
    // must exist: the JSON library does not add a missing key here.
    static qint64 channelNamed(const Json& server, const char* list, const char* name)
    {
        for (const Json& channel : server[list])
            if (channel["name"] == name)
                return qvInt(channel["id"]);
        return 0;
    }

    // Writes the same small image under the given name and returns its path. The file is closed
    // when it goes out of scope, so its bytes are on disk before the caller uploads it.
    QString picture(const char* name)
    {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(kPng);
        return path;
    }

    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    QTemporaryDir files;
};

TEST_F(ServerSettingsAgainstStandin, TheManagerChangesIdentityAndSettingsOthersAreRefused)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    // The optional is dereferenced unchecked, so the members must be registered before this point.
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] {
        // Alice is the one who manages and may delete the server below; bob is a member with fewer
        // rights. The settings are seeded second, on top of the servers.
        server->service().seedDemoServers({aliceId, bobId});
        server->service().seedServerSettingsDemo();
    });
    Json workshop = workshopOf(*alice);
    ASSERT_TRUE(workshop.is_object());
    const qint64 id = qvInt(workshop["id"]);
    // Ids are given out by the database, so the expected channel is found by its name instead of a
    // fixed number.
    EXPECT_EQ(qvInt(workshop["welcome_channel_id"]), channelNamed(workshop, "text_channels", "bienvenue"));
    EXPECT_EQ(workshop["inactive_timeout_minutes"], 15);
    EXPECT_EQ(workshop["kestrive_enabled"], false);

    // bob moderates but does not manage the server.
    EXPECT_EQ(serverRefusal([&] { return bob->servers.updateServer(id, QStringLiteral("Pris"), QString(), std::nullopt, std::nullopt); }),
              QStringLiteral("Action non autorisée."));
    EXPECT_EQ(serverRefusal([&] { return bob->servers.updateServerSettings(id, Json{{"kestrive_enabled", true}}); }),
              QStringLiteral("Action non autorisée."));

    // A picture must be the manager's own upload of its kind; an empty name is refused.
    const QString icon = awaitTask(alice->servers.uploadServerMedia(picture("icon.png"), false));
    // Bob's upload is accepted in itself; it is refused when alice names it as the server's icon,
    // because the path belongs to another member's upload.
    const QString bobIcon = awaitTask(bob->servers.uploadServerMedia(picture("bob.png"), false));
    EXPECT_EQ(serverRefusal([&] { return alice->servers.updateServer(id, QStringLiteral("Atelier"), QString(), bobIcon, std::nullopt); }),
              QStringLiteral("Le champ icon_path est invalide."));
    EXPECT_EQ(serverRefusal([&] { return alice->servers.updateServer(id, QStringLiteral("  "), QString(), std::nullopt, std::nullopt); }),
              QStringLiteral("Le nom du serveur est obligatoire."));
    const auto renamed = awaitTask(alice->servers.updateServer(id, QStringLiteral(" Atelier "), QStringLiteral("Démos"), icon, std::nullopt));
    // The earlier copy still holds the old name and icon, so the entry is fetched again before the
    // checks.
    workshop = workshopOf(*alice);
    EXPECT_EQ(workshop["name"], "Atelier");
    EXPECT_EQ(workshop["description"], "Démos");
    EXPECT_EQ(workshop["icon_path"], icon.toStdString());

    // Settings name the server's own channels and roles; a forum never greets; only the keys sent change.
    AccountBinding binding(alice->transport(), aliceId, [] { return true; });
    // These calls go through a binding to alice's own id, the counterpart of the mismatched
    // binding tried further down.
    ServersApi bound(binding);
    const qint64 forum = channelNamed(workshop, "text_channels", "discussions");
    const qint64 general = channelNamed(workshop, "text_channels", "général");
    const qint64 voice = channelNamed(workshop, "voice_channels", "Salon vocal");
    // channelNamed gives 0 for a missing channel, and one zero makes the whole product zero, so a
    // single check covers the three lookups.
    ASSERT_GT(forum * general * voice, 0);
    // The forum sits in the text channel list like the others, so it is refused for its kind and
    // not for being unknown.
    EXPECT_EQ(serverRefusal([&] { return bound.updateServerSettings(id, Json{{"welcome_channel_id", forum}}); }),
              QStringLiteral("Le champ welcome_channel_id est invalide."));
    EXPECT_EQ(serverRefusal([&] { return bound.updateServerSettings(id, Json{{"inactive_timeout_minutes", 7}}); }),
              QStringLiteral("Le champ inactive_timeout_minutes est invalide."));
    // A text channel of the same server is still refused where a voice channel is expected.
    EXPECT_EQ(serverRefusal([&] { return bound.updateServerSettings(id, Json{{"inactive_voice_channel_id", general}}); }),
              QStringLiteral("Le champ inactive_voice_channel_id est invalide."));
    Json settings = Json::object();
    // An explicit null clears the welcome channel, whereas a key left out keeps its value: the
    // second call sends the detector switch alone, and the four settings of the first are still
    // there afterwards.
    settings["welcome_channel_id"] = nullptr;
    settings["departure_channel_id"] = general;
    settings["inactive_voice_channel_id"] = voice;
    settings["inactive_timeout_minutes"] = 5;
    awaitTask(bound.updateServerSettings(id, settings));
    awaitTask(bound.updateServerSettings(id, Json{{"kestrive_enabled", true}}));
    workshop = workshopOf(*alice);
    EXPECT_TRUE(workshop["welcome_channel_id"].is_null());
    EXPECT_EQ(qvInt(workshop["departure_channel_id"]), general);
    EXPECT_EQ(qvInt(workshop["inactive_voice_channel_id"]), voice);
    EXPECT_EQ(workshop["inactive_timeout_minutes"], 5);
    EXPECT_EQ(workshop["kestrive_enabled"], true);

    // A request bound to another member is refused by the server too.
    AccountBinding wrong(alice->transport(), bobId, [] { return true; });
    // The session is alice's, who may change these settings, but the binding names bob; the
    // mismatch alone causes the refusal.
    ServersApi wrongApi(wrong);
    EXPECT_FALSE(serverRefusal([&] { return wrongApi.updateServerSettings(id, Json{{"kestrive_enabled", false}}); }).isEmpty());

    // Only the founder deletes, and the server is gone for everyone.
    EXPECT_EQ(serverRefusal([&] { return bob->servers.deleteServer(id); }), QStringLiteral("Seul le propriétaire peut supprimer ce serveur."));
    // The deletion comes last because every step above needs the server. The reply lists the
    // servers alice has left; bob's own fresh read then confirms it is gone for him too.
    const auto left = awaitTask(alice->servers.deleteServer(id));
    for (const Json& entry : left)
        EXPECT_NE(qvInt(entry["id"]), id);
    EXPECT_FALSE(workshopOf(*bob).is_object());
}

TEST_F(ServerSettingsAgainstStandin, AMembersProfileInsideAServerAndItsReset)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    const qint64 id = qvInt(workshopOf(*bob)["id"]);
    AccountBinding binding(bob->transport(), bobId, [] { return true; });
    ServersApi bound(binding);

    Json reply = awaitTask(bound.serverProfile(id, bobId));
    // Before any edit the server profile has no name of its own, while the account's name comes
    // separately in the reply.
    EXPECT_TRUE(reply["server_profile"]["display_name"].is_null());
    EXPECT_EQ(reply["profile"]["global_username"], "bob");

    const QString avatar = awaitTask(bound.uploadServerProfileAvatar(id, picture("me.png")));
    // 81 characters is one past the limit of 80.
    EXPECT_EQ(serverRefusal([&] { return bound.updateServerProfile(id, QString(81, u'a'), QString(), std::nullopt); }),
              QStringLiteral("Le pseudo est limité à 80 caractères et la description à 500."));
    awaitTask(bound.updateServerProfile(id, QStringLiteral(" Bob l’animateur "), QStringLiteral("Je range les salons."), avatar));
    reply = awaitTask(bound.serverProfile(id, bobId));
    EXPECT_EQ(reply["server_profile"]["display_name"], "Bob l’animateur");
    EXPECT_EQ(reply["server_profile"]["avatar_path"], avatar.toStdString());
    // Another member reads it, but may not put bob's picture on their own profile.
    AccountBinding aliceBinding(alice->transport(), aliceId, [] { return true; });
    ServersApi aliceApi(aliceBinding);
    EXPECT_EQ(awaitTask(aliceApi.serverProfile(id, bobId))["server_profile"]["bio"], "Je range les salons.");
    // Being able to read bob's profile gives alice no right to reuse its picture: the path must
    // come from her own upload.
    EXPECT_EQ(serverRefusal([&] { return aliceApi.updateServerProfile(id, QString(), QString(), avatar); }),
              QStringLiteral("Le champ avatar_path est invalide."));

    // Leaving out all three values is the reset.
    awaitTask(bound.updateServerProfile(id, std::nullopt, std::nullopt, std::nullopt));
    reply = awaitTask(bound.serverProfile(id, bobId));
    EXPECT_TRUE(reply["server_profile"]["display_name"].is_null());
    EXPECT_TRUE(reply["server_profile"]["avatar_path"].is_null());
    // The reset removes the stored row instead of keeping one with empty fields. The count spans
    // all members, so it also shows that alice's refused update stored nothing.
    EXPECT_EQ(count("server_profiles"), 0);
}

} // namespace
} // namespace qv::standin::test
