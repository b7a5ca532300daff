// Server moderation against the stand-in through the client's real server client: who may act on whom, a
// warning and a ban by the founder after which the member loses the server, invitations with limits, and
// the ownership transfer.
#include "standin_fixture.h"

#include "models/qv_user.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

// Members of one server act on each other by sending named actions straight through the client's
// transport, and the tests compare the replies and the exact refusal texts. Servers and first
// memberships are made directly in the service, so no invitation is needed to set the scene. Each
// request names the member it expects to be acting, which send() adds. Every test then reads the
// result back as a member sees it: flags per row, infractions, bans, the audit log or the server
// list.
class ModerationAgainstStandin : public StandinFixture
{
protected:
    void configure(StandinOptions& options) override { options.serverWorkspaces = true; }

    // The order of the fields matters: they are destroyed in reverse, so the client goes before
    // the directory its cookies live in. The directory sits behind a pointer, so moving a Member
    // leaves it where it is.
    struct Member
    {
        std::unique_ptr<QTemporaryDir> cookies = std::make_unique<QTemporaryDir>();
        std::unique_ptr<ServerClient> api;
        qint64 id = 0;
    };

    // Username and e-mail are both built from the name, so each name can be used once per test.
    // The id comes from the registration reply.
    Member join(const QString& name)
    {
        Member m;
        m.api = ServerClient::createWith(server->baseUrl().toString(), m.cookies->path());
        m.id = awaitTask(m.api->session.registerAccount(name, name + QStringLiteral("@test.example"),
                                                        QStringLiteral("correct horse 1"), QString()))
                   .id();
        return m;
    }

    // Works on its own copy of the fields, so a caller's object, such as one in the table of
    // cases, stays unchanged. A refusal leaves as an exception.
    static Json send(Member& m, const char* action, Json fields)
    {
        fields["expected_user_id"] = m.id;
        return awaitTask(m.api->transport().action(QString::fromLatin1(action), std::move(fields)));
    }

    // An empty text means the action was accepted, so comparing with an expected message also
    // fails when the server lets the action through.
    static QString refusal(Member& m, const char* action, Json fields)
    {
        try {
            send(m, action, std::move(fields));
        } catch (const QvApiException& error) {
            return error.message();
        }
        return QString();
    }

    // A member who is not listed gives a null row, whose flags equal neither true nor false. A
    // failed lookup therefore fails the check and cannot pass for a denied right.
    static Json memberRow(const Json& reply, qint64 id)
    {
        for (const Json& row : reply["members"])
            if (row["id"] == id)
                return row;
        return nullptr;
    }
};

TEST_F(ModerationAgainstStandin, RanksDecideWhoMayActOnWhom)
{
    Member alice = join(QStringLiteral("alice")), bob = join(QStringLiteral("bob")), carol = join(QStringLiteral("carol"));
    StandinService& service = server->service();
    const qint64 atelier = service.createServer(alice.id, QStringLiteral("Atelier"), {}, QStringLiteral("community"), {}, {});
    service.addServerMember(atelier, bob.id, QStringLiteral("member"));
    service.addServerMember(atelier, carol.id, QStringLiteral("moderator"));

    // The flags describe what the asking member may do to each row. The founder may ban Bob but
    // not remove herself; the moderator may remove Bob, but neither ban him nor remove the
    // founder.
    const Json seenByAlice = send(alice, "server_members", {{"server_id", atelier}});
    EXPECT_EQ(memberRow(seenByAlice, bob.id)["can_ban"], true);
    EXPECT_EQ(memberRow(seenByAlice, alice.id)["can_kick"], false);
    const Json seenByCarol = send(carol, "server_members", {{"server_id", atelier}});
    EXPECT_EQ(memberRow(seenByCarol, bob.id)["can_kick"], true);
    EXPECT_EQ(memberRow(seenByCarol, bob.id)["can_ban"], false);
    EXPECT_EQ(memberRow(seenByCarol, alice.id)["can_kick"], false);

    // The actor is a pointer because a Member owns its client and cannot be copied into the table.
    struct Case
    {
        Member* actor;
        const char* action;
        Json fields;
        const char* refused;
    };
    // All of these are refused and so change nothing: the cases do not depend on their order, and
    // Bob is still a member for the removal that follows.
    const Case cases[] = {
        {&bob, "create_server_infraction", {{"server_id", atelier}, {"user_id", carol.id}, {"reason", "x"}}, "Action non autorisée."},
        {&carol, "remove_server_member", {{"server_id", atelier}, {"user_id", alice.id}}, "Vous ne pouvez pas agir sur ce membre."},
        {&carol, "ban_server_member", {{"server_id", atelier}, {"user_id", bob.id}, {"reason", ""}}, "Action non autorisée."},
        {&carol, "server_audit_log", {{"server_id", atelier}}, "Action non autorisée."},
        {&alice, "create_server_infraction", {{"server_id", atelier}, {"user_id", bob.id}, {"reason", "   "}},
         "Indiquez le motif de l’avertissement."},
        {&alice, "create_server_invite", {{"server_id", atelier}, {"max_uses", -1}, {"expires_hours", 0}}, "Le champ max_uses est invalide."},
        {&alice, "transfer_server_ownership", {{"server_id", atelier}, {"user_id", alice.id}}, "Membre introuvable."},
    };
    // The action's name is added to a failure to tell which row it came from.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(*c.actor, c.action, c.fields), QString::fromUtf8(c.refused)) << c.action;

    // A moderator removes a member; the removal is on the record and in the log.
    send(carol, "remove_server_member", {{"server_id", atelier}, {"user_id", bob.id}});
    // The single entry is the removal, so the warnings refused above left no record. Bob's record
    // can still be read after he has left.
    const Json record = send(alice, "server_infractions", {{"server_id", atelier}, {"user_id", bob.id}});
    ASSERT_EQ(record["infractions"].size(), 1u);
    EXPECT_EQ(record["infractions"][0]["kind"], "kick");
    EXPECT_EQ(send(alice, "server_audit_log", {{"server_id", atelier}})["entries"][0]["action"], "member_kick");
}

TEST_F(ModerationAgainstStandin, AWarnedThenBannedMemberLosesTheServer)
{
    Member alice = join(QStringLiteral("alice")), bob = join(QStringLiteral("bob"));
    StandinService& service = server->service();
    const qint64 atelier = service.createServer(alice.id, QStringLiteral("Atelier"), {}, QStringLiteral("blank"), {}, {});
    service.addServerMember(atelier, bob.id, QStringLiteral("member"));
    const Json bobRooms = send(bob, "rooms", Json::object());
    ASSERT_EQ(bobRooms["servers"].size(), 1u);
    const qint64 channel = bobRooms["servers"][0]["text_channels"][0]["id"].get<qint64>();
    // Bob can read the channel while he is a member; without this, the refusal after the ban would
    // prove little.
    send(bob, "messages", {{"type", "public"}, {"room_id", channel}});

    send(alice, "create_server_infraction", {{"server_id", atelier}, {"user_id", bob.id}, {"reason", "  Spam répété "}});
    send(alice, "ban_server_member", {{"server_id", atelier}, {"user_id", bob.id}, {"reason", "Publicité"}});

    // Without a user_id the whole server's record is returned, newest first: the ban at index 0,
    // the warning at index 1 with its outer spaces removed.
    const Json record = send(alice, "server_infractions", {{"server_id", atelier}});
    ASSERT_EQ(record["infractions"].size(), 2u);
    EXPECT_EQ(record["infractions"][0]["kind"], "ban");
    EXPECT_EQ(record["infractions"][1]["reason"], "Spam répété");
    EXPECT_EQ(record["has_more"], false);
    EXPECT_EQ(send(alice, "server_bans", {{"server_id", atelier}})["bans"][0]["username"], "bob");

    // The server is gone from bob's list, and its actions and channels are closed to him.
    EXPECT_TRUE(send(bob, "rooms", Json::object())["servers"].empty());
    // To someone outside, the server is reported as not found, not as forbidden as it is for a
    // member of too low a rank.
    EXPECT_EQ(refusal(bob, "server_members", {{"server_id", atelier}}), QStringLiteral("Serveur introuvable."));
    // Any refusal will do here; the text is not compared.
    EXPECT_FALSE(refusal(bob, "messages", {{"type", "public"}, {"room_id", channel}}).isEmpty());

    // Lifting the ban does not bring him back: he needs a new invitation.
    send(alice, "unban_server_member", {{"server_id", atelier}, {"user_id", bob.id}});
    EXPECT_TRUE(send(alice, "server_bans", {{"server_id", atelier}})["bans"].empty());
    // Checked apart from the ban list, since an empty ban list alone does not show whether the
    // membership returned.
    EXPECT_TRUE(send(bob, "rooms", Json::object())["servers"].empty());
}

TEST_F(ModerationAgainstStandin, InvitationsKeepTheirLimitsAndTheFounderHandsOver)
{
    Member alice = join(QStringLiteral("alice")), bob = join(QStringLiteral("bob"));
    StandinService& service = server->service();
    const qint64 atelier = service.createServer(alice.id, QStringLiteral("Atelier"), {}, QStringLiteral("blank"), {}, {});
    service.addServerMember(atelier, bob.id, QStringLiteral("member"));

    const Json created = send(alice, "create_server_invite", {{"server_id", atelier}, {"max_uses", 10}, {"expires_hours", 24}});
    EXPECT_EQ(created["expires_at"], "2026-03-03 09:30:00");
    Json invites = send(alice, "server_invites", {{"server_id", atelier}})["invites"];
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0]["max_uses"], 10);
    EXPECT_EQ(invites[0]["code"], created["code"]);
    send(alice, "revoke_server_invite", {{"server_id", atelier}, {"invite_id", invites[0]["id"]}});
    invites = send(alice, "server_invites", {{"server_id", atelier}})["invites"];
    // A revoked invitation stays in the list and is marked, so its row is still at index 0.
    EXPECT_TRUE(invites[0].contains("revoked_at"));
    // This has to come before the transfer, while Bob is still a plain member.
    EXPECT_EQ(refusal(bob, "server_invites", {{"server_id", atelier}}), QStringLiteral("Action non autorisée."));

    send(alice, "transfer_server_ownership", {{"server_id", atelier}, {"user_id", bob.id}});
    const Json servers = send(alice, "rooms", Json::object())["servers"];
    // The founder is not put out of the server by handing it over: she stays as an admin.
    EXPECT_EQ(servers[0]["role"], "admin");
    EXPECT_EQ(send(bob, "rooms", Json::object())["servers"][0]["role"], "owner");
    // Bob reads the log himself, which was refused to a moderator in the first test, so his new
    // rank is in force at once.
    const Json log = send(bob, "server_audit_log", {{"server_id", atelier}});
    EXPECT_EQ(log["entries"][0]["action"], "ownership_transferred");
    EXPECT_EQ(log["entries"][0]["target_username"], "bob");
}

} // namespace
} // namespace qv::standin::test
