// Server tags through the client's real server client against the stand-in: the manager sets the tag (label
// rules, own icon uploads), the owner shows it on their messages, and a viewer previews the server behind it
// and joins through it only when the tag allows it.
#include "standin_fixture.h"
#include "standin_members.h"

#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class ServerTagsAgainstStandin : public StandinFixture
{
protected:
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }

    std::unique_ptr<ServerClient> tagMember(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }

    static QString tagRefusal(ServerClient& api, const char* action, const Json& fields)
    {
        try {
            awaitTask(api.transport().action(QString::fromLatin1(action), fields));
        } catch (const QvApiException& error) {
            return error.message();
        }
        return QString();
    }

    static Json workshopEntry(ServerClient& api)
    {
        awaitTask(api.rooms.roomLists());
        for (const Json& entry : api.workspace().servers())
            if (entry["name"] == "Atelier Quorvane")
                return entry;
        return Json();
    }

    QTemporaryDir aliceCookies, bobCookies, carolCookies, files;
};

TEST_F(ServerTagsAgainstStandin, TheManagerSetsTheTagItShowsOnMessagesAndLetsViewersJoin)
{
    auto alice = tagMember(aliceCookies, QStringLiteral("alice"));
    auto bob = tagMember(bobCookies, QStringLiteral("bob"));
    auto carol = tagMember(carolCookies, QStringLiteral("carol"));
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    const qint64 id = qvInt(workshopEntry(*alice)["id"]);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(workshopEntry(*alice)["server_tag"].is_null());

    // The icon is a public picture of the tags' own folder.
    const QString iconFile = files.filePath(QStringLiteral("tag.png"));
    QFile file(iconFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPng);
    file.close();
    const QString icon = awaitTask(alice->community.uploadCommunityMedia(iconFile, false, aliceId));
    EXPECT_TRUE(icon.startsWith(QStringLiteral("uploads/server-tags/"))) << icon.toStdString();
    const QString bobIcon = awaitTask(bob->community.uploadCommunityMedia(iconFile, false, bobId));

    // Only a manager sets it; the label follows the shown tag's rules; the icon must be the manager's own.
    const auto settings = [&](const char* label, const QString& path, bool allow) {
        return Json{{"server_id", id}, {"server_tag", Json{{"label", label}, {"icon_path", toStd(path)}, {"allow_join", allow}}}};
    };
    EXPECT_EQ(tagRefusal(*bob, "update_server_settings", settings("ATQ", QString(), true)), QStringLiteral("Action non autorisée."));
    for (const char* label : {"a", "a b", "ABCDEFGHI", "<b>"})
        EXPECT_EQ(tagRefusal(*alice, "update_server_settings", settings(label, QString(), true)),
                  QStringLiteral("Le tag doit compter 2 à 8 lettres ou chiffres, sans espace."))
            << label;
    EXPECT_EQ(tagRefusal(*alice, "update_server_settings", settings("ATQ", bobIcon, true)), QStringLiteral("Le champ icon_path est invalide."));
    EXPECT_EQ(tagRefusal(*alice, "update_server_settings", settings(" ATQ ", icon, true)), QString());
    const Json tag = workshopEntry(*alice)["server_tag"];
    EXPECT_EQ(tag["label"], "ATQ");
    EXPECT_EQ(tag["icon_path"], toStd(icon));
    EXPECT_EQ(tag["allow_join"], true);

    // The owner shows it: it comes with their messages.
    EXPECT_EQ(tagRefusal(*alice, "select_server_tag", Json{{"server_id", id}}), QString());
    const Json choice = awaitTask(alice->transport().action(QStringLiteral("profile_server_tags")));
    EXPECT_EQ(qvInt(choice["selected"]["server_id"]), id);
    ASSERT_EQ(choice["tags"].size(), 1u);
    const qint64 general = server->service().database().scalarInt(
        QStringLiteral("SELECT room_id FROM server_channels WHERE server_id = ? AND name = 'général'"), {id});
    const Json messages = awaitTask(bob->transport().action(QStringLiteral("messages"), Json{{"type", "public"}, {"room_id", general}}));
    ASSERT_FALSE(messages["messages"].empty());
    EXPECT_EQ(messages["messages"].back()["server_tag"]["label"], "ATQ");
    EXPECT_EQ(qvInt(messages["messages"].back()["server_tag"]["server_id"]), id);

    // A viewer outside the server may join through the tag while it allows it; a member just opens it.
    Json preview = awaitTask(carol->transport().action(QStringLiteral("server_tag_preview"), Json{{"target_user_id", aliceId}}));
    EXPECT_EQ(preview["server"]["name"], "Atelier Quorvane");
    EXPECT_EQ(preview["member"], false);
    EXPECT_EQ(preview["can_join"], true);
    EXPECT_EQ(tagRefusal(*alice, "update_server_settings", settings("ATQ", icon, false)), QString());
    preview = awaitTask(carol->transport().action(QStringLiteral("server_tag_preview"), Json{{"target_user_id", aliceId}}));
    EXPECT_EQ(preview["can_join"], false);
    EXPECT_EQ(tagRefusal(*carol, "join_server_tag", Json{{"target_user_id", aliceId}}),
              QStringLiteral("Une invitation est nécessaire pour rejoindre ce serveur."));
    EXPECT_EQ(tagRefusal(*alice, "update_server_settings", settings("ATQ", icon, true)), QString());
    EXPECT_EQ(tagRefusal(*carol, "join_server_tag", Json{{"target_user_id", aliceId}}), QString());
    EXPECT_TRUE(workshopEntry(*carol).is_object());
    preview = awaitTask(carol->transport().action(QStringLiteral("server_tag_preview"), Json{{"target_user_id", aliceId}}));
    EXPECT_EQ(preview["member"], true);

    // An empty label turns the tag off: nobody shows it any more.
    EXPECT_EQ(tagRefusal(*alice, "update_server_settings", settings("", QString(), false)), QString());
    EXPECT_TRUE(workshopEntry(*alice)["server_tag"].is_null());
    EXPECT_FALSE(tagRefusal(*carol, "server_tag_preview", Json{{"target_user_id", aliceId}}).isEmpty());
}

// The detector of a server's channels does what the server's switch says: off, a message with a telephone
// number goes out as written; on, it waits for the sender's confirmation and coarse words are softened.
TEST_F(ServerTagsAgainstStandin, AServersChannelsFollowItsDetectorSwitch)
{
    auto alice = client();
    alice->registerMember("alice");
    auto bob = client();
    bob->registerMember("bob");
    const qint64 aliceId = *server->service().userIdByUsername(QStringLiteral("alice"));
    const qint64 bobId = *server->service().userIdByUsername(QStringLiteral("bob"));
    server->service().database().transaction([&] { server->service().seedDemoServers({aliceId, bobId}); });
    const qint64 serverId = server->service().database().scalarInt(QStringLiteral("SELECT id FROM servers WHERE name = 'Atelier Quorvane'"));
    const qint64 general = server->service().database().scalarInt(
        QStringLiteral("SELECT room_id FROM server_channels WHERE server_id = ? AND name = 'général'"), {serverId});
    const auto send = [&](const char* body) {
        return alice->action("send_message", Json{{"type", "public"}, {"room_id", general}, {"body", body}});
    };
    const auto stored = [&] {
        return server->service().database().one(QStringLiteral("SELECT body FROM messages ORDER BY id DESC LIMIT 1"))->value(0).toString();
    };

    EXPECT_EQ(send("Appelle-moi au 06 12 34 56 78, quel bordel").status, 200);
    EXPECT_EQ(stored(), QStringLiteral("Appelle-moi au 06 12 34 56 78, quel bordel"));

    ASSERT_EQ(alice->action("update_server_settings", Json{{"server_id", serverId}, {"kestrive_enabled", true}}).status, 200);
    const Reply asked = send("Appelle-moi au 06 12 34 56 78");
    EXPECT_EQ(asked.status, 409);
    EXPECT_EQ(asked.body["code"], "kestrive_confirmation_required");
    EXPECT_EQ(send("Quel Bordel, ce conseil de con !").status, 200);
    EXPECT_EQ(stored(), QStringLiteral("Quel pagaille, ce conseil de coquin !"));
}

} // namespace
} // namespace qv::standin::test
