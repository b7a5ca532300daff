// The room views over the real controller against the stand-in on loopback: camille accepts lea's request,
// creates a group with lea and noah that noah's client sees, opens a conversation from the dialog, and a
// dropped room keeps its place for the next client.
#include "state/standin_controller_services.h"
#include "support/await_task.h"

#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "ui/rooms/app_controller_rooms.h"
#include "ui/rooms/direct_messages_model.h"
#include "ui/rooms/friend_dialog_models.h"
#include "ui/rooms/web_room_list_model.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::rooms;

namespace {

// Keeps the rows' order, so a comparison with the result checks sorting as well as content. A row
// without a "name" gives an empty string instead of being skipped.
QStringList namesOf(const QVariantList& rows)
{
    QStringList names;
    for (const QVariant& row : rows)
        names << row.toMap().value("name").toString();
    return names;
}

// Returns the first match. An unknown name gives 0, which is not reported here but goes on as the
// id of the next call.
qint64 idOf(const QVariantList& rows, const QString& name)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value("name") == name)
            return row.toMap().value("id").toLongLong();
    }
    return 0;
}

// `server` is built from `data.path()`, so `data` has to stay declared before it; this order also
// destroys the folder after the server.
class RoomsAgainstStandin : public ::testing::Test
{
public:
    QTemporaryDir data;
    qv::standin::StandinServer server{qv::test::standinOptions(data.path())};
    QList<qv::standin::DemoAccount> accounts;

    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the accounts are seeded, and gtest then skips
        // the test body.
        ASSERT_NE(server.listenLoopback(0), 0);
        accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("camille pass 1"), QStringLiteral("noah pass 1")});
    }
    // Each call makes a separate client with its own cookie folder. Login, refresh and directory
    // are awaited in turn, so the controller comes back with its rooms loaded. Callers declare
    // `services` and `cookies` before the controller, so that both outlive it.
    std::unique_ptr<AppController> signIn(qv::test::StandinControllerServices& services, const QTemporaryDir& cookies, int account)
    {
        auto controller = std::make_unique<AppController>(
            ServerClient::createWith(server.baseUrl().toString(), cookies.path()), services.environment());
        awaitTask(controller->login(accounts[account].email, accounts[account].password, false));
        awaitTask(controller->refreshAll());
        awaitTask(controller->loadDirectory());
        return controller;
    }
};

TEST_F(RoomsAgainstStandin, FriendsGroupsConversationsAndTheRoomOrderGoThroughTheServer)
{
    qv::test::StandinControllerServices camilleServices;
    QTemporaryDir camilleCookies;
    auto camille = signIn(camilleServices, camilleCookies, 0);
    AppControllerRooms backend(camille.get());
    TimedNotice notice(camilleServices.clock);

    DirectMessagesModel page(&backend, &notice);
    EXPECT_EQ(namesOf(page.received()), QStringList{"lea"});
    EXPECT_EQ(namesOf(page.sent()), QStringList{"sami"});
    // The id is read from the received list before the answer empties that list.
    awaitTask(page.sendAnswer(idOf(page.received(), "lea"), true));
    EXPECT_TRUE(page.received().isEmpty());
    EXPECT_EQ(notice.text(), QString());

    GroupDialogModel group(&backend, &notice);
    awaitTask(group.load());
    QVariantList members = group.members();
    EXPECT_FALSE(namesOf(members).contains("yanis"));
    // Ticks go by member id, not by row.
    group.setTicked(idOf(members, "lea"), true);
    group.setTicked(idOf(members, "noah"), true);
    awaitTask(group.save(QStringLiteral("Lea et Noah")));
    ASSERT_TRUE(camille->currentRoom());
    EXPECT_EQ(camille->currentRoom()->name(), u"Lea et Noah");

    StartDirectMessageModel start(&backend, &notice);
    EXPECT_EQ(namesOf(start.friends()), (QStringList{"lea", "noah"}));
    // No explicit selection follows: starting the conversation must itself make it the current
    // room.
    awaitTask(start.start(idOf(start.friends(), "lea")));
    ASSERT_TRUE(camille->currentRoom());
    EXPECT_EQ(camille->currentRoom()->type(), u"private");
    EXPECT_EQ(camille->currentRoom()->name(), u"lea");

    WebRoomListModel list(&backend, &notice);
    const QStringList before = namesOf(list.sections().at(2).toMap().value("rooms").toList());
    ASSERT_GE(before.size(), 3);
    // The target 3 is an insertion place counted before the row is taken out: [a, b, c] with 0
    // moved to 3 gives [b, c, a]. At least three rooms are needed for this.
    awaitTask(list.reorder(Section::publicRooms, false, 0, 3));
    const QStringList after = {before[1], before[2], before[0]};
    EXPECT_EQ(namesOf(list.sections().at(2).toMap().value("rooms").toList()).mid(0, 3), after);

    // noah's client sees the group; camille's next client keeps the order.
    qv::test::StandinControllerServices noahServices;
    QTemporaryDir noahCookies;
    auto noah = signIn(noahServices, noahCookies, 1);
    QStringList noahRooms;
    for (const QvRoom& room : noah->privateRooms())
        noahRooms << room.name();
    EXPECT_TRUE(noahRooms.contains("Lea et Noah")) << noahRooms.join(", ").toStdString();

    // New services and a new cookie folder: the order cannot come from the first controller's
    // memory or its cookies.
    qv::test::StandinControllerServices againServices;
    QTemporaryDir againCookies;
    auto again = signIn(againServices, againCookies, 0);
    AppControllerRooms againBackend(again.get());
    WebRoomListModel againList(&againBackend, &notice);
    EXPECT_EQ(namesOf(againList.sections().at(2).toMap().value("rooms").toList()).mid(0, 3), after);
}

} // namespace
