// Joining by invitation over the real controllers against the stand-in on loopback: lea founds a server and
// makes an invitation, bob reads it in the join dialog, previews and joins it, then finds it selected; a
// second preview offers to open it. An invitation that is revoked, expired, used up or unknown, or that bob is
// banned from, is refused with its reason in the preview and by the join itself.
#include "servers_standin_fixture.h"
#include "services/api/qv_api_exception.h"
#include "ui/servers/server_entry.h"
#include "ui/servers/server_invitation_dialogs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using qv::Json;

namespace {

qint64 serverNamed(const AppController& controller, const QString& name)
{
    for (const Json& entry : controller.servers())
        if (qv::servers::serverNameOf(entry) == name)
            return qv::servers::serverIdOf(entry);
    return 0;
}

} // namespace

TEST(ServerInvitationAgainstStandin, PreviewJoinAndRefusals)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    qv::test::StandinControllerServices services;
    AppController lea(ServerClient::createWith(standin.base, standin.leaCookies.path()), services.environment());
    AppController bob(ServerClient::createWith(standin.base, standin.bobCookies.path()), services.environment());
    awaitTask(lea.bootstrap());
    awaitTask(bob.bootstrap());
    ASSERT_EQ(bob.phase(), AppPhase::signedIn);
    auto leaAccess = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(lea));
    auto bobAccess = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(bob));

    awaitTask(lea.createServer(QStringLiteral("Soirées jeux"), QStringLiteral("Le jeudi soir."), std::nullopt, std::nullopt,
                               QStringLiteral("blank")));
    const qint64 evenings = serverNamed(lea, QStringLiteral("Soirées jeux"));
    ASSERT_GT(evenings, 0);
    const QString code = qv::toQString(awaitTask(leaAccess->createServerInvite(evenings))["code"]);
    ASSERT_FALSE(code.isEmpty());
    ASSERT_EQ(serverNamed(bob, QStringLiteral("Soirées jeux")), 0);

    // The join dialog reads the link lea would share and opens its preview; a link it does not accept only
    // shows the notice.
    JoinServerDialogModel join(bobAccess);
    QStringList opened, notices;
    join.openPreview = [&opened](const QString& c) { opened << c; };
    QObject::connect(&join, &JoinServerDialogModel::notice, [&notices](const QString& text) { notices << text; });
    join.submit(standin.base + QStringLiteral("app.html?invite=") + code + QStringLiteral("#part"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Ajoutez un lien Quorvane ou un code d’invitation valide.")});
    EXPECT_FALSE(join.busy());
    join.submit(QStringLiteral("  ") + code + QStringLiteral(" "));
    ASSERT_EQ(opened, QStringList{code});
    EXPECT_TRUE(join.busy());
    EXPECT_EQ(join.submitLabel(), QStringLiteral("Connexion…"));

    ServerInvitationPreviewModel preview(bobAccess, code);
    QList<int> results;
    QObject::connect(&preview, &ServerInvitationPreviewModel::finished, [&results](int r) { results << r; });
    EXPECT_TRUE(preview.loading());
    EXPECT_FALSE(preview.canJoin());
    awaitTask(preview.load());
    ASSERT_TRUE(preview.loaded()) << preview.errorText().toStdString();
    EXPECT_EQ(preview.name(), QStringLiteral("Soirées jeux"));
    EXPECT_EQ(preview.description(), QStringLiteral("Le jeudi soir."));
    EXPECT_EQ(preview.memberLine(), QStringLiteral("1 membre(s)"));
    EXPECT_EQ(preview.joinLabel(), QStringLiteral("Rejoindre le serveur"));
    awaitTask(preview.join());
    ASSERT_EQ(results, QList<int>{1});
    EXPECT_EQ(bob.selectedServerId(), evenings);
    EXPECT_EQ(serverNamed(bob, QStringLiteral("Soirées jeux")), evenings);
    QSignalSpy closed(&join, &JoinServerDialogModel::finished);
    join.previewClosed(1);
    EXPECT_EQ(closed.size(), 1);

    // Already a member: the same invitation opens the server, still through the join.
    ServerInvitationPreviewModel again(bobAccess, code);
    awaitTask(again.load());
    EXPECT_EQ(again.memberLine(), QStringLiteral("2 membre(s)"));
    EXPECT_EQ(again.joinLabel(), QStringLiteral("Ouvrir le serveur"));

    // A second server of lea's that bob is not in, and the reasons its invitation is refused.
    awaitTask(lea.createServer(QStringLiteral("Atelier fermé"), QString(), std::nullopt, std::nullopt, QStringLiteral("blank")));
    const qint64 closedServer = serverNamed(lea, QStringLiteral("Atelier fermé"));
    const QString other = qv::toQString(awaitTask(leaAccess->createServerInvite(closedServer))["code"]);
    auto& db = standin.server->service().database();
    const qint64 inviteId = db.one(QStringLiteral("SELECT id FROM server_invites WHERE code = ?"), {other})->value(0).toLongLong();
    struct Case
    {
        const char* name;
        QString limits; // the invitation's limits row, none when empty
        bool banned;
        QString code;
        QString expected;
    };
    const Case cases[] = {
        {"revoked", QStringLiteral("0, 0, NULL, '2020-01-01 00:00:00'"), false, other, QStringLiteral("Cette invitation a été révoquée.")},
        {"expired", QStringLiteral("0, 0, '2020-01-01 00:00:00', NULL"), false, other, QStringLiteral("Cette invitation a expiré.")},
        {"used up", QStringLiteral("3, 3, NULL, NULL"), false, other,
         QStringLiteral("Cette invitation a atteint son nombre maximal d’utilisations.")},
        {"banned", QString(), true, other, QStringLiteral("Vous avez été banni de ce serveur.")},
        {"unknown", QString(), false, QStringLiteral("inconnue-42"), QStringLiteral("Invitation introuvable.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(QStringLiteral("DELETE FROM server_invite_limits WHERE invite_id = ?"), {inviteId});
        db.exec(QStringLiteral("DELETE FROM server_bans WHERE server_id = ?"), {closedServer});
        if (!c.limits.isEmpty())
            db.exec(QStringLiteral("INSERT INTO server_invite_limits (invite_id, max_uses, uses_count, expires_at, revoked_at) "
                                   "VALUES (?, ") + c.limits + QStringLiteral(")"),
                    {inviteId});
        if (c.banned)
            db.exec(QStringLiteral("INSERT INTO server_bans (server_id, user_id, reason, banned_by, created_at) VALUES (?, ?, "
                                   "'x', ?, '2020-01-01 00:00:00')"),
                    {closedServer, standin.bobId, standin.leaId});
        ServerInvitationPreviewModel refused(bobAccess, c.code);
        awaitTask(refused.load());
        EXPECT_FALSE(refused.loaded());
        EXPECT_FALSE(refused.canJoin());
        EXPECT_EQ(refused.errorText(), c.expected);
        try {
            awaitTask(bobAccess->joinServerInvite(c.code, standin.bobId, [] { return true; }));
            ADD_FAILURE() << "joined";
        } catch (const QvApiException& error) {
            EXPECT_EQ(error.message(), c.expected);
        }
        awaitTask(bob.refreshAll());
        EXPECT_EQ(serverNamed(bob, QStringLiteral("Atelier fermé")), 0);
    }
}

TEST(ServerInvitationAgainstStandin, SigningOutDropsThePreviewAndItsLateReply)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    qv::test::StandinControllerServices services;
    AppController bob(ServerClient::createWith(standin.base, standin.bobCookies.path()), services.environment());
    awaitTask(bob.bootstrap());
    auto access = std::make_shared<ServerWorkspaceAccess>(ServerWorkspaceAccess::over(bob));
    const qint64 club = serverNamed(bob, QStringLiteral("Club de lecture"));
    auto& db = standin.server->service().database();
    db.exec(QStringLiteral("INSERT INTO server_invites (server_id, code, created_by, created_at) VALUES (?, 'club-du-mois', ?, "
                           "'2020-01-01 00:00:00')"),
            {club, standin.bobId});
    ServerInvitationPreviewModel preview(access, QStringLiteral("club-du-mois"));
    QList<int> results;
    QObject::connect(&preview, &ServerInvitationPreviewModel::finished, [&results](int r) { results << r; });
    QCoro::Task<void> loading = preview.load();
    awaitTask(bob.logout());
    preview.accountChanged();
    EXPECT_EQ(results, QList<int>{-1});
    awaitTask(std::move(loading));
    EXPECT_FALSE(preview.loaded());
    EXPECT_TRUE(preview.errorText().isEmpty());
}
