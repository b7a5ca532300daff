// The list models the views bind to: every change is applied as a diff (each step checked by Qt's model
// tester), a poll that changes one room reports that one row, and a sign-out leaves nothing of the account
// behind when its late replies arrive.
#include "controller_fixture.h"

#include "state/list_models/keyed_list_model.h"
#include "state/list_models/member_list_model.h"
#include "state/list_models/server_tree_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace qv::test;
using qv::Json;

namespace {

class LetterModel : public qv::KeyedListModel
{
public:
    LetterModel() : KeyedListModel({"value"}) {}
    // "a1 b2": rows a and b with values 1 and 2.
    void set(const QString& text)
    {
        std::vector<Row> rows;
        for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            rows.push_back(Row{item.left(1), {item.mid(1).toInt()}});
        applyRows(std::move(rows));
    }
    QString text() const
    {
        QStringList items;
        for (int i = 0; i < rowCount(); ++i)
            items << keyAt(i) + data(index(i), role("value")).toString();
        return items.join(QLatin1Char(' '));
    }
};

struct DiffCase
{
    const char* from;
    const char* to;
    const char* shown;
    int changedRows;
};

TEST(KeyedListModelTest, AppliesEachListAsADiff)
{
    const DiffCase cases[] = {
        {"", "a1 b2 c3", "a1 b2 c3", 0},
        {"a1 b2 c3", "a1 c3", "a1 c3", 0},
        {"a1 b2 c3", "a1 x9 b2 c3", "a1 x9 b2 c3", 0},
        {"a1 b2 c3 d4", "d4 c3 b2 a1", "d4 c3 b2 a1", 0},
        {"a1 b2 c3", "c3 a1 b5", "c3 a1 b5", 1},
        {"a1 b2 c3", "a1 b2 c3", "a1 b2 c3", 0},
        {"a1 b2 c3", "", "", 0},
        {"a1 b2 c3 d4 e5", "e5 x1 b2 y2", "e5 x1 b2 y2", 0},
        // A repeated key keeps its first row.
        {"a1", "b1 a2 b3", "b1 a2", 1},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        LetterModel model;
        model.set(QString::fromLatin1(c.from));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.set(QString::fromLatin1(c.to));
        EXPECT_EQ(model.text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(model.count(), model.rowCount());
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changed.count(), c.changedRows);
    }
}

Json serverJson(qint64 id, const char* name, Json voiceParticipants)
{
    return Json{{"id", id},
                {"name", name},
                {"text_channels", Json::array({Json{{"id", id * 10 + 1}, {"name", "général"}}})},
                {"voice_channels", Json::array({Json{{"id", id * 10 + 2}, {"name", "Vocal"},
                                                     {"participants", std::move(voiceParticipants)}}})}};
}

TEST(ServerTreeModelTest, ServersAndChannelsFollowByDiffAndPresenceChangesOneRow)
{
    qv::ServerTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setServers({serverJson(1, "Club", Json::array()), serverJson(2, "Atelier", Json::array())});
    std::vector<QString> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.push_back(model.keyAt(row));
    EXPECT_EQ(keys, (std::vector<QString>{"server:1", "text:11", "voice:12", "server:2", "text:21", "voice:22"}));
    EXPECT_EQ(model.data(model.index(1), model.role("depth")).toInt(), 1);
    EXPECT_EQ(model.data(model.index(1), model.role("serverId")).toLongLong(), 1);

    // Someone joins the voice channel of the second server: that row only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.setServers({serverJson(1, "Club", Json::array()), serverJson(2, "Atelier", Json::array({Json{{"id", 7}}}))});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 5);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 5);
    EXPECT_EQ(model.data(model.index(5), model.role("participantCount")).toLongLong(), 1);

    // The member leaves the first server: its three rows go, the others stay.
    model.setServers({serverJson(2, "Atelier", Json::array({Json{{"id", 7}}}))});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.keyAt(0), "server:2");
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_GE(removed.count(), 1);
}

TEST(MemberListModelTest, MembersAreGroupedUnderTheirBestRoleAndFollowByDiff)
{
    const Json moderator = {{"id", 5}, {"name", "Modération"}, {"position", 3}, {"color", "#ff0000"}};
    const auto member = [&](qint64 id, const char* name, bool withRole) {
        Json map = {{"id", id}, {"username", name}};
        if (withRole)
            map["server_roles"] = Json::array({moderator});
        return map;
    };
    qv::MemberListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setMembers({member(1, "zoé", false), member(2, "bob", true), member(3, "anna", false)});
    std::vector<QString> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.push_back(model.keyAt(row));
    EXPECT_EQ(keys, (std::vector<QString>{"role:Modération", "member:2", "role:Membres sans rôle", "member:3",
                                          "member:1"}));
    EXPECT_TRUE(model.data(model.index(0), model.role("isHeading")).toBool());
    EXPECT_EQ(model.data(model.index(2), model.role("count")).toLongLong(), 2);

    // Zoé becomes a moderator: she moves under the heading and both counts change; nothing is reset.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setMembers({member(1, "zoé", true), member(2, "bob", true), member(3, "anna", false)});
    keys.clear();
    for (int row = 0; row < model.rowCount(); ++row)
        keys.push_back(model.keyAt(row));
    EXPECT_EQ(keys, (std::vector<QString>{"role:Modération", "member:2", "member:1", "role:Membres sans rôle",
                                          "member:3"}));
    EXPECT_EQ(reset.count(), 0);
}

class ControllerModelsTest : public ControllerFixture
{
protected:
    static Json rooms(qint64 unreadOfSecond)
    {
        return Json{{"public", Json::array({roomJson(1, "Général"), roomJson(2, "Jeux", {{"unread_count", unreadOfSecond}}),
                                            roomJson(3, "Musique")})},
                    {"private", Json::array()}};
    }
};

TEST_F(ControllerModelsTest, AnUnchangedPollChangesNoModelAndAChangedUnreadCountOnlyItsRow)
{
    api->setDefault(QStringLiteral("rooms"), Reply::of(rooms(0)));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(5, "bob", "salut")})));
    signIn();
    qv::RoomListModel& model = *controller->publicRoomModel();
    QAbstractItemModelTester roomTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester messageTester(controller->messageModel(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(controller->messageModel()->rowCount(), 1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy messageChanges(controller->messageModel(), &QAbstractItemModel::dataChanged);
    // An unchanged reply (the first automatic full refresh, and the message refreshes) changes no model.
    pass(8000);
    settle();
    ASSERT_GE(api->count("rooms"), 2);
    EXPECT_EQ(changed.count() + inserted.count() + removed.count() + moved.count() + reset.count(), 0);
    EXPECT_EQ(messageChanges.count(), 0);

    api->setDefault(QStringLiteral("rooms"), Reply::of(rooms(4)));
    const int roomsAsked = api->count("rooms");
    pass(60000); // the next full refresh
    settle();
    ASSERT_GT(api->count("rooms"), roomsAsked);

    ASSERT_EQ(changed.count(), 1);
    const QModelIndex top = changed[0][0].value<QModelIndex>();
    const QModelIndex bottom = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(top.row(), 1);
    EXPECT_EQ(bottom.row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{model.role("unreadCount")});
    EXPECT_EQ(model.data(model.index(1), model.role("unreadCount")).toLongLong(), 4);
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
    EXPECT_EQ(messageChanges.count(), 0);
}

TEST_F(ControllerModelsTest, TheOpenRoomsRefreshLeavesARepeatedLargeReplyUnreadAndKeepsTheRecordsOfUnchangedMessages)
{
    // A room long enough for its reply to be read on the worker (over 32 KiB); `edited` changes one body.
    const auto room = [](int count, std::optional<qint64> edited = std::nullopt) {
        std::vector<Json> messages;
        const std::string filler(400, 'x');
        for (qint64 id = 1; id <= count; ++id) {
            const std::string body = (id == edited ? "modifié " : "message ") + std::to_string(id) + " " + filler;
            messages.push_back(messageJson(id, "bob", body.c_str(), {{"created_at", "2026-12-01T10:00:00Z"}}));
        }
        return messagesReply(std::move(messages));
    };
    api->setDefault(QStringLiteral("rooms"), Reply::of(rooms(0)));
    api->setDefault(QStringLiteral("messages"), Reply::of(room(100)));
    signIn();
    pass(8000); // the first automatic refresh, a full one
    settle();
    ASSERT_EQ(controller->messages().size(), 100u);
    qv::MessageListModel& model = *controller->messageModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy controllerChanged(controller.get(), &AppController::changed);
    QSignalSpy rowsChanged(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // The next ticks refresh the open room and the calls only, with the same replies: nobody hears of them, and the
    // store's list is left where it is (no copy of the room made for the refresh and put back).
    const int asked = api->count("messages");
    const QvMessage* held = controller->messages().data();
    pass(8000);
    settle();
    ASSERT_GT(api->count("messages"), asked);
    EXPECT_EQ(controllerChanged.count(), 0);
    EXPECT_EQ(rowsChanged.count() + inserted.count(), 0);
    EXPECT_EQ(controller->messages().data(), held);

    // A new message comes: it is added, and the messages read again keep the records already held.
    const QString* firstBody = &controller->messages()[0].body();
    api->setDefault(QStringLiteral("messages"), Reply::of(room(101)));
    pass(8000);
    settle();
    ASSERT_EQ(controller->messages().size(), 101u);
    EXPECT_EQ(controller->messages()[100].id(), 101);
    EXPECT_EQ(&controller->messages()[0].body(), firstBody);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rowsChanged.count(), 0);
    EXPECT_GE(controllerChanged.count(), 1);

    // The new reading is the one known again: the next tick with the same reply tells nobody.
    const int toldAfterTheChange = controllerChanged.count();
    const int askedAfterTheChange = api->count("messages");
    pass(8000);
    settle();
    ASSERT_GT(api->count("messages"), askedAfterTheChange);
    EXPECT_EQ(controllerChanged.count(), toldAfterTheChange);
    EXPECT_EQ(inserted.count(), 1);

    // An edited message changes its row alone.
    api->setDefault(QStringLiteral("messages"), Reply::of(room(101, 7)));
    pass(8000);
    settle();
    EXPECT_TRUE(controller->messages()[6].body().startsWith(QStringLiteral("modifié 7 ")));
    EXPECT_EQ(&controller->messages()[0].body(), firstBody);
    ASSERT_EQ(rowsChanged.count(), 1);
    EXPECT_EQ(rowsChanged[0][0].value<QModelIndex>().row(), 6);
    EXPECT_EQ(rowsChanged[0][2].value<QList<int>>(), QList<int>{model.role("body")});
}

// A new reading of the open room is told to the listeners once, with its messages (the room's opening is laid out
// once); the typing members asked after it tell them again only when they changed.
TEST_F(ControllerModelsTest, ANewReadingOfTheOpenRoomIsToldOnceUnlessTheTypingMembersChange)
{
    api->setDefault(QStringLiteral("rooms"), Reply::of(rooms(0)));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(1, "bob", "un")})));
    api->setDefault(QStringLiteral("typing_members"), Reply::of(Json{{"members", Json::array()}}));
    signIn();
    settle();
    ASSERT_EQ(controller->messages().size(), 1u);
    const struct {
        const char* name;
        Json typing;
        int told;
    } cases[] = {
        {"the same typing members", Json::array(), 1},
        {"a member starts typing", Json::array({Json{{"id", 5}, {"username", "bob"}}}), 2},
        {"still typing", Json::array({Json{{"id", 5}, {"username", "bob"}}}), 1},
    };
    qint64 next = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api->setDefault(QStringLiteral("typing_members"), Reply::of(Json{{"members", c.typing}}));
        api->setDefault(QStringLiteral("messages"),
                        Reply::of(messagesReply({messageJson(1, "bob", "un"), messageJson(next, "bob", "nouveau")})));
        ++next;
        QSignalSpy told(controller.get(), &AppController::changed);
        const int asked = api->count("typing_members");
        start(controller->refreshMessages());
        settle();
        ASSERT_EQ(api->count("typing_members"), asked + 1);
        EXPECT_EQ(controller->messages().size(), 2u);
        EXPECT_EQ(controller->typingMembers().size(), c.typing.size());
        EXPECT_EQ(told.count(), c.told);
    }
}

TEST_F(ControllerModelsTest, NothingOfTheFirstAccountSurvivesItsLateReplies)
{
    // Member A signs in, sees rooms and messages, and has a message refresh and a room list in flight.
    api->setDefault(QStringLiteral("rooms"), Reply::of(rooms(2)));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(5, "bob", "pour alice")})));
    signIn();
    ASSERT_EQ(controller->messages().size(), 1u);
    api->setDefault(QStringLiteral("messages"), Reply::held());
    api->setDefault(QStringLiteral("rooms"), Reply::held());
    start(controller->refreshMessages());
    start(controller->refreshAll());
    ASSERT_GE(api->heldCount("messages"), 1);
    ASSERT_GE(api->heldCount("rooms"), 1);

    // A signs out and B signs in while A's replies are still on their way.
    start(controller->logout());
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    api->queue(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({roomJson(40, "Atelier")})},
                                                        {"private", Json::array()}}));
    api->queue(QStringLiteral("messages"), Reply::of(messagesReply({})));
    const std::size_t toastsBefore = toasts.size();
    const std::size_t soundsBefore = sounds.size();
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), false));
    ASSERT_EQ(controller->user()->id(), 9);

    while (api->release(QStringLiteral("messages"),
                        messagesReply({messageJson(5, "bob", "pour alice"), messageJson(6, "bob", "encore")}))) {
    }
    while (api->release(QStringLiteral("rooms"), rooms(7))) {
    }
    settle();

    EXPECT_EQ(controller->user()->id(), 9);
    ASSERT_EQ(controller->publicRooms().size(), 1u);
    EXPECT_EQ(controller->publicRooms()[0].id(), 40);
    EXPECT_TRUE(controller->messages().empty());
    ASSERT_EQ(controller->publicRoomModel()->rowCount(), 1);
    EXPECT_EQ(controller->publicRoomModel()->keyAt(0), "public:40");
    EXPECT_EQ(controller->messageModel()->rowCount(), 0);
    EXPECT_EQ(controller->privateRoomModel()->rowCount(), 0);
    EXPECT_EQ(toasts.size(), toastsBefore);
    EXPECT_EQ(sounds.size(), soundsBefore);
    EXPECT_EQ(controller->composer().account(), 9);
}

TEST_F(ControllerModelsTest, TheNextAccountStartsFromEmptyStoresAndItsOwnAlerts)
{
    // Member A has a server, a directory and has seen message 5 of channel 21.
    const Json server = {{"id", 11},
                         {"name", "Club"},
                         {"text_channels", Json::array({roomJson(21, "général")})},
                         {"voice_channels", Json::array({roomJson(31, "Vocal")})}};
    api->setDefault(QStringLiteral("rooms"),
                    Reply::of(Json{{"public", Json::array()},
                                   {"private", Json::array()},
                                   {"capabilities", Json{{"server_workspaces", true}, {"schema_version", 1}}},
                                   {"servers", Json::array({server})}}));
    api->setDefault(QStringLiteral("directory"), Reply::of(Json{{"members", Json::array({Json{{"id", 3}}})}}));
    api->setDefault(QStringLiteral("messages"), Reply::of(messagesReply({messageJson(5, "bob", "pour alice")})));
    signIn();
    ASSERT_EQ(controller->servers().size(), 1u);
    ASSERT_EQ(controller->selectedServerId(), 11);
    ASSERT_EQ(controller->directory().size(), 1u);
    ASSERT_EQ(controller->currentRoom()->id(), 21);
    controller->setServerMembers(11, {Json{{"id", 4}, {"username", "carl"}}});
    ASSERT_EQ(controller->serverTreeModel()->rowCount(), 3);
    ASSERT_EQ(controller->memberListModel()->rowCount(), 2);
    api->setDefault(QStringLiteral("directory"), Reply::held());
    start(controller->refreshAll());
    ASSERT_EQ(api->heldCount("directory"), 1);

    // B has a plain room 21 and no server; A's directory reply arrives after B signed in.
    start(controller->logout());
    api->setDefault(QStringLiteral("rooms"), Reply::of(Json{{"public", Json::array({roomJson(21, "Atelier")})},
                                                            {"private", Json::array()}}));
    api->setDefault(QStringLiteral("directory"), Reply::of(Json{{"members", Json::array()}}));
    api->setDefault(QStringLiteral("messages"),
                    Reply::of(messagesReply({messageJson(5, "bob", "ancien"), messageJson(6, "carl", "bienvenue")})));
    api->queue(QStringLiteral("login"), Reply::of(Json{{"user", userJson(9, "bea")}}));
    const std::size_t soundsBefore = sounds.size();
    start(controller->login(QStringLiteral("bea@example.org"), QStringLiteral("secret-pass"), false));
    ASSERT_EQ(controller->user()->id(), 9);
    while (api->release(QStringLiteral("directory"), Json{{"members", Json::array({Json{{"id", 3}}})}})) {
    }
    settle();

    EXPECT_FALSE(controller->serverWorkspacesEnabled());
    EXPECT_TRUE(controller->servers().empty());
    EXPECT_TRUE(controller->voiceChannels().empty());
    EXPECT_FALSE(controller->selectedServerId());
    EXPECT_TRUE(controller->directory().empty());
    EXPECT_EQ(controller->serverTreeModel()->rowCount(), 0);
    EXPECT_EQ(controller->memberListModel()->rowCount(), 0);
    EXPECT_EQ(controller->messages().size(), 2u);
    // B's first load of room 21 is a first load: A's seen messages do not count for B.
    EXPECT_EQ(sounds.size(), soundsBefore);

    // From then on, B's own new messages alert.
    api->setDefault(QStringLiteral("messages"),
                    Reply::of(messagesReply({messageJson(5, "bob", "ancien"), messageJson(6, "carl", "bienvenue"),
                                             messageJson(7, "dora", "nouveau")})));
    start(controller->refreshMessages());
    EXPECT_EQ(sounds.size(), soundsBefore + 1);
}

} // namespace
