// The member directory, the account bans and public room creation over the real controller against the
// stand-in on loopback: camille (a site administrator) reads each member's controls, bans noah for a day and
// sami for good, lifts a ban and sees noah's client signed out; noah (not an administrator) only blocks.
// The room dialog refuses short names and empty private rooms, creates a private room for the ticked
// members and an official room open to everyone, and stops at the creation limit without a request.
#include "state/standin_controller_services.h"
#include "support/await_task.h"

#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "ui/rooms/app_controller_rooms.h"
#include "ui/rooms/member_directory_models.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::rooms;

namespace {

QVariantMap rowNamed(const QVariantList& rows, const QString& name)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value("name") == name)
            return row.toMap();
    }
    return {};
}

QStringList controlsOf(const QVariantList& controls)
{
    QStringList names;
    for (const QVariant& control : controls)
        names << control.toMap().value("control").toString();
    return names;
}

class DirectoryAgainstStandin : public ::testing::Test
{
public:
    // The stand-in's clock: bans end relative to it.
    const QDateTime now = QDateTime(QDate(2099, 1, 1), QTime(12, 0), Qt::UTC);
    QTemporaryDir data;
    qv::standin::StandinServer server{optionsAt(data.path(), now)};

    static qv::standin::StandinOptions optionsAt(const QString& dir, QDateTime at)
    {
        qv::standin::StandinOptions options = qv::test::standinOptions(dir);
        options.now = [at] { return at; };
        return options;
    }
    QList<qv::standin::DemoAccount> accounts;

    void SetUp() override
    {
        ASSERT_NE(server.listenLoopback(0), 0);
        accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("camille pass 1"), QStringLiteral("noah pass 1")});
    }
    std::unique_ptr<AppController> signIn(qv::test::StandinControllerServices& services, const QTemporaryDir& cookies, int account)
    {
        auto controller = std::make_unique<AppController>(
            ServerClient::createWith(server.baseUrl().toString(), cookies.path()), services.environment());
        awaitTask(controller->login(accounts[account].email, accounts[account].password, false));
        awaitTask(controller->refreshAll());
        return controller;
    }
    qint64 userId(const char* name) { return server.service().userIdByUsername(QString::fromLatin1(name)).value_or(0); }
    QString banOf(const char* name)
    {
        const auto row = server.service().database().one(QStringLiteral("SELECT mode || ' ' || reason FROM account_bans WHERE user_id = ?"),
                                                         {userId(name)});
        return row ? row->value(0).toString() : QString();
    }
};

TEST_F(DirectoryAgainstStandin, RelationshipsDriveTheControlsAndAdministratorsBanAndLiftBans)
{
    qv::test::StandinControllerServices camilleServices;
    QTemporaryDir camilleCookies;
    auto camille = signIn(camilleServices, camilleCookies, 0);
    qv::test::StandinControllerServices noahServices;
    QTemporaryDir noahCookies;
    auto noah = signIn(noahServices, noahCookies, 1);
    AppControllerRooms backend(camille.get());
    TimedNotice notice(camilleServices.clock);

    DirectoryDialogModel directory(&backend, &notice);
    EXPECT_TRUE(directory.loading());
    awaitTask(directory.load());
    EXPECT_FALSE(directory.loading());
    const QVariantList rows = directory.members();
    struct Expected
    {
        const char* name;
        const char* label;
        QStringList buttons;
        QStringList menu;
    };
    const QStringList adminMenu = {"block", "ban", "permaban"};
    const Expected expected[] = {
        {"noah", "Ami", {"write", "remove"}, adminMenu},
        {"lea", "Demande d’ami reçue", {"write", "accept"}, adminMenu},
        {"sami", "Demande envoyée", {"write", "remove"}, {"block", "unban", "ban", "permaban"}},
        {"yanis", "Bloqué", {"unblock"}, {}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const QVariantMap row = rowNamed(rows, QString::fromLatin1(e.name));
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.value("label").toString(), QString::fromUtf8(e.label));
        EXPECT_EQ(controlsOf(row.value("buttons").toList()), e.buttons);
        EXPECT_EQ(row.value("menu").toBool(), !e.menu.isEmpty());
        EXPECT_EQ(controlsOf(row.value("menuEntries").toList()), e.menu);
    }

    // A temporary ban with the default duration and a reason with blanks around it.
    QSignalSpy asked(&directory, &DirectoryDialogModel::banRequested);
    directory.act(userId("noah"), QStringLiteral("ban"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0][1].toBool());
    MemberBanDialogModel temporary(&backend, &notice, asked[0][0].toMap(), false);
    EXPECT_EQ(temporary.memberName(), QStringLiteral("noah"));
    EXPECT_EQ(temporary.hours(), 24);
    QSignalSpy closed(&temporary, &MemberBanDialogModel::closed);
    awaitTask(temporary.save(QStringLiteral("  Spam répété  ")));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(banOf("noah"), QStringLiteral("temporary Spam répété"));
    const QString until = server.service().database()
                              .one(QStringLiteral("SELECT banned_until FROM account_bans WHERE user_id = ?"), {userId("noah")})
                              ->value(0)
                              .toString();
    EXPECT_EQ(until, QStringLiteral("2099-01-02 12:00:00"));
    EXPECT_EQ(controlsOf(rowNamed(directory.members(), "noah").value("menuEntries").toList()),
              (QStringList{"block", "unban", "ban", "permaban"}));
    // Banned from the whole service: noah's client is signed out at its next request.
    awaitTask(noah->refreshAll());
    EXPECT_NE(noah->phase(), AppPhase::signedIn);

    // A permanent ban sends one hour and a blank reason as the empty text.
    MemberBanDialogModel permanent(&backend, &notice, QVariantMap{{"id", userId("lea")}}, true);
    EXPECT_EQ(permanent.memberName(), QStringLiteral("ce membre"));
    awaitTask(permanent.save(QStringLiteral("   ")));
    EXPECT_EQ(banOf("lea"), QStringLiteral("permanent "));

    // Lifting noah's ban; the directory reloads and offers it no more.
    awaitTask(directory.run(userId("noah"), QStringLiteral("unban")));
    EXPECT_TRUE(banOf("noah").isEmpty());
    EXPECT_EQ(controlsOf(rowNamed(directory.members(), "noah").value("menuEntries").toList()), adminMenu);

    // A friend action goes through the server and the rows follow the new relationship.
    awaitTask(directory.run(userId("lea"), QStringLiteral("accept")));
    EXPECT_EQ(rowNamed(directory.members(), "lea").value("label").toString(), QStringLiteral("Ami"));
    // "Écrire" opens the conversation and closes the directory.
    QSignalSpy directoryClosed(&directory, &DirectoryDialogModel::closed);
    awaitTask(directory.run(userId("noah"), QStringLiteral("write")));
    EXPECT_EQ(directoryClosed.size(), 1);
    ASSERT_TRUE(camille->currentRoom());
    EXPECT_EQ(camille->currentRoom()->type(), u"private");
    EXPECT_TRUE(notice.text().isEmpty()) << notice.text().toStdString();
}

TEST_F(DirectoryAgainstStandin, AMemberWhoIsNotAnAdministratorOnlyBlocksAndCannotBan)
{
    qv::test::StandinControllerServices services;
    QTemporaryDir cookies;
    auto noah = signIn(services, cookies, 1);
    AppControllerRooms backend(noah.get());
    TimedNotice notice(services.clock);
    DirectoryDialogModel directory(&backend, &notice);
    awaitTask(directory.load());
    const QVariantMap sami = rowNamed(directory.members(), "sami");
    // sami is banned, but only administrators learn of it.
    EXPECT_TRUE(sami.value("bannedUntil").toString().isEmpty());
    EXPECT_EQ(controlsOf(sami.value("menuEntries").toList()), QStringList{"block"});
    // The server judges every request: a forged ban is refused in its own words.
    MemberBanDialogModel ban(&backend, &notice, QVariantMap{{"id", userId("sami")}, {"username", "sami"}}, false);
    awaitTask(ban.save(QString()));
    EXPECT_EQ(notice.text(), QStringLiteral("Action réservée aux administrateurs."));
    EXPECT_FALSE(ban.saving());
}

TEST_F(DirectoryAgainstStandin, PublicRoomsAreCheckedCreatedAndLimited)
{
    // camille has made three rooms of the demo: one goes, so that the dialog makes the third.
    auto& db = server.service().database();
    db.exec(QStringLiteral("DELETE FROM rooms WHERE name = 'Entraide'"));
    qv::test::StandinControllerServices services;
    QTemporaryDir cookies;
    auto camille = signIn(services, cookies, 0);
    ASSERT_EQ(camille->userCreatedRoomCount(), 2);
    AppControllerRooms backend(camille.get());
    TimedNotice notice(services.clock);
    const auto roomCount = [&db] { return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE type = 'public'")); };

    PublicRoomDialogModel dialog(&backend, &notice, false);
    awaitTask(dialog.load());
    QStringList offered;
    for (const QVariant& row : dialog.members())
        offered << row.toMap().value("name").toString();
    EXPECT_TRUE(offered.contains("noah"));
    EXPECT_FALSE(offered.contains("yanis")); // blocked by camille
    const qint64 before = roomCount();
    struct Refusal
    {
        const char* name;
        const char* mode;
        const char* notice;
    };
    const Refusal refusals[] = {
        {"a   ", "public", "Le nom du salon doit contenir au moins 2 caractères."},
        {"Cercle", "whitelist", "Sélectionnez au moins un membre pour le salon privé."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        dialog.setAccessMode(QString::fromLatin1(r.mode));
        dialog.create(QString::fromLatin1(r.name));
        EXPECT_EQ(notice.text(), QString::fromUtf8(r.notice));
        EXPECT_FALSE(dialog.saving());
    }
    // Switching the visibility empties the selection.
    dialog.setTicked(userId("noah"), true);
    dialog.setAccessMode(QStringLiteral("public"));
    dialog.setAccessMode(QStringLiteral("whitelist"));
    EXPECT_TRUE(dialog.selection().isEmpty());
    EXPECT_EQ(roomCount(), before);

    // The third room is a private one for noah, sent with a trimmed name.
    dialog.setTicked(userId("noah"), true);
    QSignalSpy closed(&dialog, &PublicRoomDialogModel::closed);
    awaitTask(dialog.save(QStringLiteral("  Cercle  ")));
    ASSERT_EQ(closed.size(), 1) << notice.text().toStdString();
    const auto created = db.one(QStringLiteral("SELECT id, access_mode, is_default FROM rooms WHERE name = 'Cercle'"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->value(1).toString(), QStringLiteral("whitelist"));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM room_members WHERE room_id = ? AND user_id = ?"),
                           {created->value(0), userId("noah")}),
              1);
    ASSERT_TRUE(camille->currentRoom());
    EXPECT_EQ(camille->currentRoom()->name(), u"Cercle");

    // A fourth ordinary room is refused before anything is sent; an official one skips the limit and is
    // open to everyone.
    PublicRoomDialogModel fourth(&backend, &notice, false);
    awaitTask(fourth.save(QStringLiteral("Quatrième")));
    EXPECT_EQ(notice.text(), QStringLiteral("Vous avez atteint la limite de 3 salons créés. Supprimez un de vos salons pour en créer un autre."));
    EXPECT_FALSE(db.one(QStringLiteral("SELECT 1 FROM rooms WHERE name = 'Quatrième'")));
    PublicRoomDialogModel official(&backend, &notice, true);
    official.setAccessMode(QStringLiteral("whitelist"));
    EXPECT_EQ(official.accessMode(), QStringLiteral("public"));
    awaitTask(official.save(QStringLiteral("Annonces du site")));
    const auto site = db.one(QStringLiteral("SELECT access_mode, is_default FROM rooms WHERE name = 'Annonces du site'"));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->value(0).toString(), QStringLiteral("public"));
    EXPECT_EQ(site->value(1).toInt(), 1);
}

TEST_F(DirectoryAgainstStandin, OnlyAdministratorsCreateOfficialRooms)
{
    qv::test::StandinControllerServices services;
    QTemporaryDir cookies;
    auto noah = signIn(services, cookies, 1);
    AppControllerRooms backend(noah.get());
    TimedNotice notice(services.clock);
    PublicRoomDialogModel official(&backend, &notice, true);
    awaitTask(official.save(QStringLiteral("Faux officiel")));
    EXPECT_EQ(notice.text(), QStringLiteral("Action réservée aux administrateurs."));
    EXPECT_FALSE(server.service().database().one(QStringLiteral("SELECT 1 FROM rooms WHERE name = 'Faux officiel'")));
}

} // namespace
