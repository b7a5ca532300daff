// The moderation dialogs over the real controllers of two members against the stand-in on loopback: the
// founder warns a member from the member's record and bans them from the members dialog; the member then
// loses the server.
#include "../servers_standin_fixture.h"
#include "ui/servers/members/server_infractions_dialog_model.h"
#include "ui/servers/members/server_members_dialog_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using qv::Json;

namespace {
// Runs the event loop until `done` holds (loopback replies take a few milliseconds).
template<class Done>
bool moderationWaitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
} // namespace

TEST(ModerationDialogsAgainstStandin, TheFounderWarnsAndBansAMemberWhoLosesTheServer)
{
    qv::test::ServersStandin standin;
    ASSERT_TRUE(standin.start());
    const QString& base = standin.base;
    const qint64 bobId = standin.bobId;

    qv::test::StandinControllerServices leaServices, bobServices;
    AppController lea(ServerClient::createWith(base, standin.leaCookies.path()), leaServices.environment());
    AppController bob(ServerClient::createWith(base, standin.bobCookies.path()), bobServices.environment());
    awaitTask(lea.bootstrap());
    awaitTask(bob.bootstrap());
    qint64 atelier = 0;
    for (const Json& entry : lea.servers())
        if (entry.value("name", "") == "Atelier Quorvane")
            atelier = entry["id"].get<qint64>();
    ASSERT_GT(atelier, 0);
    ASSERT_EQ(bob.servers().size(), 2u);

    auto access = std::make_shared<const ServerModerationAccess>(ServerModerationAccess::over(lea));
    ServerMembersDialogModel members(access, atelier);
    ASSERT_TRUE(moderationWaitFor([&] { return members.state() == u"loaded"; }));
    QStringList entries;
    for (const QVariant& entry : members.menuEntries(bobId))
        entries << entry.toMap().value(QStringLiteral("value")).toString();
    EXPECT_TRUE(entries.contains(QStringLiteral("ban")) && entries.contains(QStringLiteral("infractions"))) << entries.join(' ').toStdString();

    // The warning, from bob's record opened in the members dialog.
    const Json* bobEntry = nullptr;
    for (const Json& member : members.members())
        if (member["id"] == bobId)
            bobEntry = &member;
    ASSERT_NE(bobEntry, nullptr);
    ServerInfractionsDialogModel record(access, Json{{"id", atelier}, {"name", "Atelier Quorvane"}}, *bobEntry);
    ASSERT_TRUE(moderationWaitFor([&] { return !record.loading(); }));
    EXPECT_TRUE(record.empty());
    record.setWarningReason(QStringLiteral("Messages répétés."));
    record.addWarning();
    ASSERT_TRUE(moderationWaitFor([&] { return !record.acting() && !record.loading() && record.entries().size() == 1; }));
    EXPECT_EQ(record.entries().front()["kind"], "warning");
    EXPECT_TRUE(record.errorText().isEmpty()) << record.errorText().toStdString();

    // The ban, answered in its dialog.
    members.choose(bobId, QStringLiteral("ban"));
    members.answer(true, {QStringLiteral("Publicité")});
    ASSERT_TRUE(moderationWaitFor([&] { return !members.busy() && members.members().size() == 1; }));

    awaitTask(bob.refreshAll());
    ASSERT_EQ(bob.servers().size(), 1u);
    EXPECT_NE(bob.servers().front()["id"], atelier);
    ServerMembersDialogModel bobsView(std::make_shared<const ServerModerationAccess>(ServerModerationAccess::over(bob)), atelier);
    EXPECT_TRUE(moderationWaitFor([&] { return bobsView.state() == u"failed"; }));
}
