/*
 * Drives the room list, the private page and the three dialog models against one fake backend
 * whose fields the tests set by hand. A test changes the state, calls `touch()` so that the models
 * built on it read it again, and then checks their values and signals; in the other direction, the
 * requests a model makes end up as text in `sent`. A text queued in `failures` makes a request
 * fail, and the model passes it on to the notice. Time moves when a test advances the fake clock,
 * which is what ends a held request or a notice.
 */
#include "fake_rooms_backend.h"
#include "l10n/app_language.h"
#include "support/await_task.h"

#include "ui/rooms/direct_messages_model.h"
#include "ui/rooms/friend_dialog_models.h"
#include "ui/rooms/web_room_list_model.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace qv::rooms;
using qv::Json;
using qv::test::member;
using qv::test::privateRoom;
using qv::test::publicRoom;

namespace {

// gtest builds a new fixture for each test, so logs and queued failures do not carry over. Models
// are declared inside the tests and get pointers to these members, which therefore outlive them.
// The clock comes first because the backend and the notice are built from it.
class RoomViews : public ::testing::Test
{
public:
    qv::FakeClock clock;
    qv::test::FakeRoomsBackend backend{clock};
    TimedNotice notice{clock};

    // Sets the user without telling anyone: a model that already exists sees it after the next
    // `touch()`.
    void signIn(const char* role = "member") { backend.me = QvUser::fromJson({{"id", 7}, {"username", "camille"}, {"role", role}}); }
    // Relies on `sections()` listing the sections in the order of the enum. The map is a copy, so
    // it has to be fetched again after a change.
    QVariantMap section(const WebRoomListModel& list, Section which) const
    {
        return list.sections().at(static_cast<int>(which)).toMap();
    }
    // A role of a row of the private rooms.
    static QVariant rowValue(PrivateRoomRowsModel* rows, int row, const char* role)
    {
        return rows->data(rows->index(row), rows->role(role));
    }
    // Rooms built without a name are called "salon-" and their id, which is what the tests
    // compare.
    QStringList roomNames(const WebRoomListModel& list, Section which) const
    {
        QStringList names;
        for (const QVariant& row : section(list, which).value("rooms").toList())
            names << row.toMap().value("name").toString();
        return names;
    }
};

TEST_F(RoomViews, SectionsFollowTheStateAndKeepTheirFlags)
{
    signIn();
    backend.publicList = {publicRoom(1, {{"is_default", true}, {"access_mode", "whitelist"}}), publicRoom(2)};
    WebRoomListModel list(&backend, &notice);
    ASSERT_EQ(list.sections().size(), 5);
    EXPECT_EQ(section(list, Section::officialRooms).value("title").toString(), u"SALONS OFFICIELS");
    EXPECT_EQ(roomNames(list, Section::officialRooms), QStringList{"salon-1"});
    EXPECT_EQ(roomNames(list, Section::privateRooms), QStringList{"salon-1"});
    // No official creation for a member who is not an admin; the public one always.
    EXPECT_EQ(section(list, Section::officialRooms).value("createTooltip"), QString());
    EXPECT_EQ(section(list, Section::officialVoice).value("createTooltip"), QString());
    EXPECT_EQ(section(list, Section::publicRooms).value("createTooltip").toString(), u"Créer un salon public");
    EXPECT_EQ(section(list, Section::privateRooms).value("createTooltip"), QString());

    // Both calls turn a flag away from its initial value, closed for public and open for official,
    // so a rebuild that reset either of them would show.
    list.toggle(static_cast<int>(Section::publicRooms));
    list.toggle(static_cast<int>(Section::officialRooms));
    backend.publicList.push_back(publicRoom(3));
    // The new room makes the sections again; the flags have to survive because they belong to the
    // list and not to the state.
    backend.touch();
    EXPECT_TRUE(section(list, Section::publicRooms).value("expanded").toBool());
    EXPECT_FALSE(section(list, Section::officialRooms).value("expanded").toBool());
    EXPECT_EQ(roomNames(list, Section::publicRooms), (QStringList{"salon-2", "salon-3"}));
    // A new list starts from the initial flags.
    WebRoomListModel again(&backend, &notice);
    EXPECT_FALSE(section(again, Section::publicRooms).value("expanded").toBool());
    EXPECT_TRUE(section(again, Section::officialRooms).value("expanded").toBool());

    signIn("admin");
    // The rights are read again on a notification, so the list that already exists gains the
    // official creation tooltips.
    backend.touch();
    EXPECT_EQ(section(list, Section::officialRooms).value("createTooltip").toString(), u"Créer un salon officiel");
    EXPECT_EQ(section(list, Section::officialVoice).value("createTooltip").toString(), u"Créer un vocal officiel");
}

TEST_F(RoomViews, TheCreationLimitShowsTheNoticeForFourSecondsInsteadOfTheDialog)
{
    signIn();
    backend.created = 3;
    WebRoomListModel list(&backend, &notice);
    QSignalSpy dialogs(&list, &WebRoomListModel::dialogChanged);
    EXPECT_EQ(section(list, Section::publicRooms).value("createTooltip").toString(), u"Limite de 3 salons créés atteinte");
    list.create(static_cast<int>(Section::publicRooms));
    EXPECT_EQ(list.dialog(), QString());
    // The signal must stay silent too: opening and closing the dialog at once would leave the same
    // empty text.
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(notice.text(), roomLimitNotice);
    // Probes both sides of the limit: the notice stands at 3999 ms and is gone at 4000.
    clock.advance(3999);
    EXPECT_EQ(notice.text(), roomLimitNotice);
    clock.advance(1);
    EXPECT_EQ(notice.text(), QString());

    backend.created = 2;
    backend.touch();
    list.create(static_cast<int>(Section::publicRooms));
    EXPECT_EQ(list.dialog(), u"public-room");
    // The official dialogs need the admin role even when asked directly.
    list.closeDialog();
    // After the close above, the empty name proves that nothing was opened.
    list.create(static_cast<int>(Section::officialRooms));
    EXPECT_EQ(list.dialog(), QString());
}

TEST_F(RoomViews, DropsSendTheirSectionsIdsAndARefusalShowsTheServersMessage)
{
    signIn();
    // Indexes count inside a section and not in this list: the public rows are 1, 3, 5 and the
    // private ones 2, 4. Room 4 is also official, which does not keep it out of the private order.
    backend.publicList = {publicRoom(1), publicRoom(2, {{"access_mode", "whitelist"}}), publicRoom(3),
                          publicRoom(4, {{"is_default", true}, {"access_mode", "whitelist"}}), publicRoom(5)};
    backend.voices = {{{"id", 20}, {"slug", "a"}}, {{"id", 21}, {"slug", "b"}},
                      {{"id", 22}, {"slug", "c"}, {"access_mode", "whitelist"}},
                      {{"id", 23}, {"slug", "d"}, {"access_mode", "whitelist"}}};
    WebRoomListModel list(&backend, &notice);

    // The flag picks voice or text inside a section, as the private one holds both: here the rows
    // 2, 4 become 4, 2, and with the flag set 22, 23 become 23, 22.
    awaitTask(list.reorder(Section::privateRooms, false, 0, 2));
    // The new index counts the dragged row, so 3 means the end: 1, 3, 5 becomes 3, 5, 1.
    awaitTask(list.reorder(Section::publicRooms, false, 0, 3));
    awaitTask(list.reorder(Section::voiceRooms, true, 1, 0));
    awaitTask(list.reorder(Section::privateRooms, true, 0, 2));
    awaitTask(list.reorder(Section::publicRooms, false, 1, 2)); // no move: nothing sent
    awaitTask(list.reorder(Section::officialRooms, false, 0, 1)); // not reorderable
    // Private rooms are sent under the same kind as public ones; the last word tells text from
    // voice, not the access mode.
    EXPECT_EQ(backend.sent, (QStringList{"reorderChannels 4,2 public", "reorderChannels 3,5,1 public",
                                         "reorderChannels 21,20 voice", "reorderChannels 23,22 voice"}));
    // The rows wait for the server's order.
    EXPECT_EQ(roomNames(list, Section::publicRooms), (QStringList{"salon-1", "salon-3", "salon-5"}));

    backend.failures.push_back(QStringLiteral("Ordre refusé."));
    awaitTask(list.reorder(Section::publicRooms, false, 2, 0));
    EXPECT_EQ(notice.text(), u"Ordre refusé.");
}

TEST_F(RoomViews, ServerChannelActionsNeedAManagedServerChannelAndDeletionAsksFirst)
{
    signIn();
    backend.publicList = {publicRoom(1, {{"can_manage", true}}), publicRoom(2, {{"server_id", 9}}),
                          publicRoom(3, {{"server_id", 9}, {"can_manage", true}, {"category_id", 4}, {"icon", "🎲"}})};
    WebRoomListModel list(&backend, &notice);
    EXPECT_TRUE(list.menuEntries(1).isEmpty());
    EXPECT_TRUE(list.menuEntries(2).isEmpty());
    EXPECT_TRUE(list.menuEntries(99).isEmpty());
    // The action checks the right itself and does not count on the menu being hidden.
    list.menuAction(2, QStringLiteral("delete"));
    EXPECT_TRUE(list.deletion().isEmpty());
    EXPECT_EQ(list.menuEntries(3), (QStringList{"Modifier le salon", "Permissions", "Supprimer le salon"}));

    list.menuAction(3, QStringLiteral("edit"));
    EXPECT_EQ(list.dialog(), u"channel-editor");
    EXPECT_EQ(list.dialogRoom().value("category_id"), 4);
    EXPECT_EQ(list.dialogRoom().value("access_mode").toString(), u"public");
    list.closeDialog();

    // Choosing delete just remembers the room; the request waits for `confirmDeletion()`, and
    // closing the dialog sends nothing.
    list.menuAction(3, QStringLiteral("delete"));
    EXPECT_EQ(list.deletion().value("name").toString(), u"salon-3");
    EXPECT_TRUE(backend.sent.isEmpty());
    list.closeDialog(); // "Annuler"
    EXPECT_TRUE(backend.sent.isEmpty());
    list.menuAction(3, QStringLiteral("delete"));
    list.confirmDeletion();
    // The confirmation is not awaited here, so the event loop is run to let the request finish.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.sent, QStringList{"deleteServerChannel 9 text 3"});
    EXPECT_TRUE(list.deletion().isEmpty());
}

TEST_F(RoomViews, BannerEmptyStateAndTiles)
{
    signIn();
    WebRoomListModel list(&backend, &notice);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.emptyText(), u"Aucun salon accessible pour le moment.");
    backend.busy = true;
    backend.touch();
    EXPECT_EQ(list.emptyText(), u"Chargement des discussions…");
    list.retry(); // disabled while a refresh runs
    EXPECT_TRUE(backend.sent.isEmpty());
    backend.status = QStringLiteral("Serveur injoignable.");
    backend.error = QStringLiteral("Serveur injoignable.");
    backend.busy = false;
    backend.touch();
    EXPECT_EQ(list.emptyText(), u"Serveur injoignable.");
    EXPECT_EQ(list.error(), u"Serveur injoignable.");
    list.retry();
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.sent, QStringList{"refreshAll"});

    // This channel is flagged official under a slug no section takes, so the sections stay empty
    // while the list no longer counts as empty.
    backend.voices = {{{"id", 30}, {"slug", "x"}, {"is_official", true}}};
    backend.touch();
    EXPECT_FALSE(list.empty());

    backend.publicList = {publicRoom(1, {{"unread_count", 0}}), publicRoom(2, {{"unread_count", 250}})};
    // The open conversation shares id 2 with a public room, so the selection has to compare the
    // type along with the id.
    backend.open = privateRoom(2);
    backend.touch();
    QVariantList rows = section(list, Section::publicRooms).value("rooms").toList();
    EXPECT_EQ(rows.at(0).toMap().value("counter"), QString());
    EXPECT_EQ(rows.at(1).toMap().value("counter").toString(), u"250");
    EXPECT_FALSE(rows.at(1).toMap().value("selected").toBool()); // same id, other type
    QSignalSpy opened(&list, &WebRoomListModel::opened);
    awaitTask(list.open(2));
    EXPECT_EQ(opened.count(), 1);
    rows = section(list, Section::publicRooms).value("rooms").toList();
    backend.touch();
    rows = section(list, Section::publicRooms).value("rooms").toList();
    EXPECT_TRUE(rows.at(1).toMap().value("selected").toBool());
}

TEST_F(RoomViews, ThePageShowsRequestsConversationsAndAnswers)
{
    // Built with nobody signed in, and kept: the checks after `signIn()` show that the same page
    // picks the user up.
    DirectMessagesModel page(&backend, &notice);
    EXPECT_FALSE(page.requestCard());
    EXPECT_FALSE(page.qrEnabled());
    EXPECT_TRUE(page.wideHeader(640));
    EXPECT_FALSE(page.wideHeader(639));

    signIn();
    // The third member has an id held as text and no name. Its row must still appear, with id 3 as
    // a number, the fallback name and the default colour.
    backend.members = {member(1, "outgoing", "sami"), member(2, "friends", "noah"), {{"id", "3"}, {"relationship", "outgoing"}}};
    backend.touch();
    EXPECT_TRUE(page.qrEnabled());
    EXPECT_TRUE(page.requestCard());
    EXPECT_TRUE(page.received().isEmpty());
    ASSERT_EQ(page.sent().size(), 2);
    EXPECT_EQ(page.sent().at(1).toMap().value("name").toString(), u"Membre");
    EXPECT_EQ(page.sent().at(1).toMap().value("profileColor").toString(), u"#94a5ff");
    EXPECT_EQ(page.sent().at(1).toMap().value("id"), 3); // read leniently

    awaitTask(page.sendAnswer(1, false));
    awaitTask(page.sendAnswer(3, true));
    EXPECT_EQ(backend.sent, (QStringList{"friendAction remove_friend 1", "friendAction accept_friend 3"}));
    backend.failures.push_back(QStringLiteral("Demande introuvable."));
    awaitTask(page.sendAnswer(1, false));
    EXPECT_EQ(notice.text(), u"Demande introuvable.");

    GroupCallPresence call;
    call.participants = {Json::object()};
    backend.calls = {{11, call}};
    // Room 11 has a blank message: the page falls back to the kind of conversation and shows the
    // call in a label of its own, while the pane puts the call in the subtitle.
    backend.privateList = {privateRoom(11, {{"is_group", true}, {"last_message", " "}, {"unread_count", 3}}),
                           privateRoom(12, {{"last_message", "Salut"}})};
    backend.open = privateRoom(12);
    backend.touch();
    PrivateRoomRowsModel* rows = page.rows();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rowValue(rows, 0, "roomId"), 11);
    EXPECT_EQ(rowValue(rows, 0, "subtitle").toString(), u"Groupe");
    EXPECT_EQ(rowValue(rows, 0, "callLabel").toString(), u"1 membre en appel");
    EXPECT_EQ(rowValue(rows, 0, "counter").toString(), u"3");
    EXPECT_EQ(rowValue(rows, 0, "navigationSubtitle").toString(), u"1 membre en appel");
    EXPECT_TRUE(rowValue(rows, 1, "selected").toBool());
    EXPECT_FALSE(rowValue(rows, 0, "selected").toBool());

    QSignalSpy opened(&page, &DirectMessagesModel::opened);
    backend.sent.clear();
    awaitTask(page.open(11));
    EXPECT_EQ(backend.sent, QStringList{"selectRoom private 11"});
    EXPECT_EQ(opened.count(), 1);
}

// A poll that changes one room reaches the views as a move and the changed roles of that row: a list of
// a thousand rooms keeps its delegates and its scroll position.
// "Joue à …" on a private conversation: the other member's game, unless they show as invisible; never on a
// group.
TEST_F(RoomViews, PrivateRowsCarryTheOtherMembersGame)
{
    DirectMessagesModel page(&backend, &notice);
    signIn();
    // The four rooms cover one rule each: spaces around the game are trimmed, an invisible
    // member's game is hidden, a group shows none, and a blank one counts as none.
    backend.privateList = {privateRoom(21, {{"game_activity", "  Celeste "}, {"presence_status", "online"}}),
                           privateRoom(22, {{"game_activity", "Hades"}, {"presence_status", "invisible"}}),
                           privateRoom(23, {{"is_group", true}, {"game_activity", "Hades"}}),
                           privateRoom(24, {{"game_activity", "   "}})};
    backend.touch();
    PrivateRoomRowsModel* rows = page.rows();
    ASSERT_EQ(rows->rowCount(), 4);
    const char* expected[] = {"Celeste", "", "", ""};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rowValue(rows, i, "gameActivity").toString(), QString::fromUtf8(expected[i])) << i;
}

TEST_F(RoomViews, ThePrivateRoomsChangeByDiffNotByReset)
{
    for (qint64 id = 1; id <= 5; ++id)
        backend.privateList.push_back(privateRoom(id, {{"last_message", "m" + std::to_string(id)}}));
    DirectMessagesModel page(&backend, &notice);
    PrivateRoomRowsModel* rows = page.rows();
    // Watches the model's signals and, in fatal mode, stops the whole run if the model breaks the
    // rules of Qt's item models.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);

    // Room 4 gets a message: it comes first with its new subtitle and badge.
    backend.privateList = {privateRoom(4, {{"last_message", "Nouveau"}, {"unread_count", 2}}), privateRoom(1, {{"last_message", "m1"}}),
                           privateRoom(2, {{"last_message", "m2"}}), privateRoom(3, {{"last_message", "m3"}}),
                           privateRoom(5, {{"last_message", "m5"}})};
    backend.touch();
    EXPECT_EQ(reset.count(), 0);
    // From 1, 2, 3, 4, 5 to 4, 1, 2, 3, 5 a single move is enough; a remove and an insert would
    // make a view drop that row's delegate.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(inserted.count() + removed.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    const QList<int> roles = changed.at(0).at(2).value<QList<int>>();
    // Compared as a set, since the order of the roles is free. The pane's subtitle is among them
    // because it also shows the last message.
    EXPECT_EQ(QSet<int>(roles.begin(), roles.end()),
              (QSet<int>{rows->role("subtitle"), rows->role("counter"), rows->role("navigationSubtitle")}));
    QList<qint64> order;
    for (int row = 0; row < rows->rowCount(); ++row)
        order << rowValue(rows, row, "roomId").toLongLong();
    EXPECT_EQ(order, (QList<qint64>{4, 1, 2, 3, 5}));

    // Opening a room changes its "selected" role only; a room that is gone is removed.
    changed.clear();
    backend.open = privateRoom(2);
    // Both changes arrive in one notification: room 5 goes, and room 2, at row 2 of 4, 1, 2, 3,
    // becomes the open one. No room was selected before, so a single row changes.
    backend.privateList.pop_back();
    backend.touch();
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{rows->role("selected")});
    EXPECT_EQ(reset.count(), 0);
}

// Each change of the state reaches the private rows it changed and no other: row operations for rooms added,
// removed or moved, `dataChanged` with the changed roles for the rows whose values changed, and only those
// rows made again (a row made again asks for its picture again). A change the page does not show (a call
// poll, a refresh that read the same list) costs a comparison and tells the views nothing.
TEST_F(RoomViews, EachChangeReachesOnlyThePrivateRowsItChanged)
{
    using Backend = qv::test::FakeRoomsBackend;
    // Puts back the fields that the cases below change, as the backend is shared by the whole
    // loop; a field changed by a new case has to be reset here too. It builds new rooms with equal
    // values, so used as a case it checks that rows are compared by content.
    const auto base = [](Backend& state) {
        state.privateList.clear();
        for (qint64 id = 1; id <= 6; ++id) {
            state.privateList.push_back(privateRoom(id, {{"last_message", "m" + std::to_string(id)},
                                                         {"avatar_path", "a/" + std::to_string(id) + ".png"},
                                                         {"is_group", id == 3}}));
        }
        state.open = privateRoom(2);
        state.calls.clear();
        state.members.clear();
        state.busy = false;
        state.pictures = 0;
    };
    GroupCallPresence call;
    call.participants = {Json::object()};
    const struct
    {
        const char* name;
        std::function<void(Backend&)> change;
        // Rows are numbered as they stand after the change. Opening room 5 touches row 1, which
        // loses the selection, and row 4, which gains it.
        QList<int> changedRows;
        QStringList roles;
        // These count signals, and a row operation alone sends no `dataChanged`: the room added at
        // the top shifts six rows without changing their values.
        int inserted = 0;
        int removed = 0;
        int moved = 0;
        // Counted by the pictures asked for, as making a row asks for one. Pictures of another
        // session remake all six.
        int remade = 0;
        // Signals of the page itself, for values outside the rows such as the requests and the
        // refresh.
        int pageChanges = 0;
    } cases[] = {
        {"a notification that changed nothing", [](Backend&) {}, {}, {}},
        {"the same list read again", [&base](Backend& state) { base(state); }, {}, {}},
        {"another room opened", [](Backend& state) { state.open = privateRoom(5); }, {1, 4}, {"selected"}, 0, 0, 0, 2},
        {"a public room opened", [](Backend& state) { state.open = publicRoom(9); }, {1}, {"selected"}, 0, 0, 0, 1},
        {"an unread count", [](Backend& state) { state.privateList[3] = state.privateList[3].copyWith(5); }, {3},
         {"counter"}, 0, 0, 0, 1},
        {"a group call started", [&call](Backend& state) { state.calls = {{3, call}}; }, {2},
         {"callLabel", "groupCall", "navigationSubtitle"}, 0, 0, 0, 1},
        {"a new message brings a room first",
         [](Backend& state) {
             // Room 5 leaves index 4 and comes back first as a new object: the model must match it
             // by id and report a move, giving 5, 1, 2, 3, 4, 6.
             state.privateList.erase(state.privateList.begin() + 4);
             state.privateList.insert(state.privateList.begin(),
                                      privateRoom(5, {{"last_message", "Nouveau"}, {"avatar_path", "a/5.png"}}));
         },
         {0}, {"subtitle", "navigationSubtitle"}, 0, 0, 1, 1},
        {"a room added", [](Backend& state) { state.privateList.insert(state.privateList.begin(), privateRoom(7, {{"avatar_path", "a/7.png"}})); },
         {}, {}, 1, 0, 0, 1},
        {"a room removed", [](Backend& state) { state.privateList.erase(state.privateList.begin() + 4); }, {}, {}, 0,
         1, 0, 0},
        {"a refresh started", [](Backend& state) { state.busy = true; }, {}, {}, 0, 0, 0, 0, 1},
        {"a friend request arrived", [](Backend& state) { state.members = {member(8, "incoming", "lou")}; }, {}, {}, 0,
         0, 0, 0, 1},
        {"pictures of another session", [](Backend& state) { state.pictures = 1; }, {0, 1, 2, 3, 4, 5}, {"avatar"}, 0,
         0, 0, 6},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is reset before the page is built, so the spies hear just the change under
        // test.
        base(backend);
        DirectMessagesModel page(&backend, &notice);
        PrivateRoomRowsModel* rows = page.rows();
        QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        QSignalSpy pageChanges(&page, &DirectMessagesModel::changed);
        // Building the page asked for six pictures already, which do not count.
        backend.picturesAsked = 0;

        c.change(backend);
        backend.touch();
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(moved.count(), c.moved);
        QList<int> changedRows;
        for (const QList<QVariant>& signal : changed) {
            // First and last index have to be equal: a signal that spanned several rows would hide
            // untouched ones between them.
            const auto first = signal.at(0).value<QModelIndex>();
            EXPECT_EQ(first, signal.at(1).value<QModelIndex>());
            changedRows << first.row();
            QSet<int> expectedRoles;
            for (const QString& role : c.roles)
                expectedRoles << rows->role(role.toUtf8());
            const QList<int> roles = signal.at(2).value<QList<int>>();
            EXPECT_EQ(QSet<int>(roles.begin(), roles.end()), expectedRoles) << "row " << first.row();
        }
        // The order of the signals is not part of the rule, so the rows are sorted before
        // comparing.
        std::sort(changedRows.begin(), changedRows.end());
        EXPECT_EQ(changedRows, c.changedRows);
        // Checked before the fresh page below is built, as that one asks the same backend for
        // pictures.
        EXPECT_EQ(backend.picturesAsked, c.remade);
        EXPECT_EQ(pageChanges.count(), c.pageChanges);

        // Whatever the path, the rows read as a page made afresh from the same state reads them.
        DirectMessagesModel fresh(&backend, &notice);
        ASSERT_EQ(rows->rowCount(), fresh.rows()->rowCount());
        for (int row = 0; row < rows->rowCount(); ++row) {
            // Goes through the model's own roles, so a role added later is compared without a
            // change here.
            for (const QByteArray& role : rows->roleNames())
                EXPECT_EQ(rows->data(rows->index(row), rows->role(role)),
                          fresh.rows()->data(fresh.rows()->index(row), rows->role(role)))
                    << row << " " << role.constData();
        }
        EXPECT_EQ(page.received(), fresh.received());
        EXPECT_EQ(page.refreshing(), fresh.refreshing());
    }
}

// The room list's sections are made again only when what they show from changed, and the views hear of a
// change only when there is one.
TEST_F(RoomViews, TheSectionsFollowOnlyChangesTheyShow)
{
    using Backend = qv::test::FakeRoomsBackend;
    // The private list is left as it is, so cases after the private conversation keep it; the room
    // list shows nothing from it.
    const auto base = [](Backend& state) {
        state.publicList = {publicRoom(1, {{"avatar_path", "a/1.png"}}), publicRoom(2, {{"avatar_path", "a/2.png"}})};
        state.voices = {{{"id", 30}, {"slug", "x"}}};
        state.open = publicRoom(1);
        state.busy = false;
    };
    const struct
    {
        const char* name;
        std::function<void(Backend&)> change;
        int listChanges;
        // The sections are made together, so one changed room or voice channel asks for both
        // pictures again, unlike the private rows. A refresh is announced without making them
        // again.
        int remade;
        const char* selected;
    } cases[] = {
        {"a notification that changed nothing", [](Backend&) {}, 0, 0, "salon-1"},
        {"the same lists read again", [&base](Backend& state) { base(state); }, 0, 0, "salon-1"},
        {"a private conversation's change", [](Backend& state) { state.privateList = {privateRoom(4)}; }, 0, 0,
         "salon-1"},
        {"another room opened", [](Backend& state) { state.open = publicRoom(2); }, 1, 2, "salon-2"},
        {"an unread count", [](Backend& state) { state.publicList[1] = state.publicList[1].copyWith(3); }, 1, 2,
         "salon-1"},
        {"a voice channel's member", [](Backend& state) { state.voices[0]["participants"] = Json::array({1}); }, 1, 2,
         "salon-1"},
        {"a refresh started", [](Backend& state) { state.busy = true; }, 1, 0, "salon-1"},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base(backend);
        WebRoomListModel list(&backend, &notice);
        QSignalSpy listChanges(&list, &WebRoomListModel::changed);
        backend.picturesAsked = 0;
        c.change(backend);
        backend.touch();
        EXPECT_EQ(listChanges.count(), c.listChanges);
        EXPECT_EQ(backend.picturesAsked, c.remade);
        // Collects names rather than stopping at the first, so no selection or two of them also
        // fail.
        QStringList selected;
        for (const QVariant& row : section(list, Section::publicRooms).value("rooms").toList()) {
            if (row.toMap().value("selected").toBool())
                selected << row.toMap().value("name").toString();
        }
        EXPECT_EQ(selected, QStringList{QString::fromLatin1(c.selected)});
        WebRoomListModel fresh(&backend, &notice);
        // The skipped work must not show: the list kept through the change equals one built
        // afterwards from the same state.
        EXPECT_EQ(list.sections(), fresh.sections());
        EXPECT_EQ(list.refreshing(), fresh.refreshing());
    }
}

TEST_F(RoomViews, TheAddFriendDialogSendsAsTypedAndStaysOpenOnARefusal)
{
    AddFriendDialogModel dialog(&backend, &notice);
    QSignalSpy closed(&dialog, &AddFriendDialogModel::closed);
    // Keeps a request pending until the clock has moved 100 ms, which makes the sending state
    // visible to the test.
    backend.holdMs = 100;
    backend.failures.push_back(QStringLiteral("Pseudo introuvable."));
    // The empty name goes out like any other text, and the refusal comes back as the failure of
    // the request.
    dialog.send(QString());
    EXPECT_TRUE(dialog.sending());
    dialog.send(QStringLiteral("again")); // ignored while sending
    clock.advance(100);
    EXPECT_FALSE(dialog.sending());
    // One entry proves that the second call was dropped. The brackets in the log make an empty or
    // padded text visible.
    EXPECT_EQ(backend.sent, QStringList{"sendFriendRequestByUsername []"});
    EXPECT_EQ(notice.text(), u"Pseudo introuvable.");
    EXPECT_EQ(closed.count(), 0);

    dialog.send(QStringLiteral(" lea "));
    clock.advance(100);
    EXPECT_EQ(backend.sent.last(), u"sendFriendRequestByUsername [ lea ]");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(notice.text(), u"Demande d’ami envoyée.");
}

TEST_F(RoomViews, TheConversationDialogListsFriendsAndClosesOnceOpened)
{
    backend.members = {member(1, "incoming", "lea"), member(2, "friends", "noah")};
    StartDirectMessageModel dialog(&backend, &notice);
    QSignalSpy closed(&dialog, &StartDirectMessageModel::closed);
    ASSERT_EQ(dialog.friends().size(), 1);
    EXPECT_EQ(dialog.friends().at(0).toMap().value("name").toString(), u"noah");
    backend.failures.push_back(QStringLiteral("Membre indisponible."));
    // The same call is made twice: the first uses up the queued failure and leaves the dialog
    // open, the second succeeds and closes it.
    awaitTask(dialog.start(2));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(notice.text(), u"Membre indisponible.");
    awaitTask(dialog.start(2));
    EXPECT_EQ(closed.count(), 1);
    backend.members = {member(1, "incoming", "lea")};
    // No `touch()` came before this: `friends()` reads the members at the time of the call.
    EXPECT_TRUE(dialog.friends().isEmpty());
}

// A member without a name is shown under the fallback name of the interface language, in the page's requests
// and in the conversation dialog, as the page's own subtitles are.
TEST_F(RoomViews, NamelessMembersFollowTheInterfaceLanguage)
{
    QTemporaryDir folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // The instance is global, so it is reset even when an ASSERT leaves the test early. Being
    // declared after `language`, the guard runs before that object is destroyed.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    signIn();
    backend.members = {member(1, "outgoing"), member(2, "friends"), member(3, "friends", "noah")};
    backend.privateList = {privateRoom(11, {{"is_group", true}})};
    // Both models are built once, before the loop, and no `touch()` follows a language change:
    // their texts have to follow the language without being told by the backend.
    DirectMessagesModel page(&backend, &notice);
    StartDirectMessageModel dialog(&backend, &notice);
    const struct
    {
        const char* code;
        const char* name;
        const char* subtitle;
    } cases[] = {{"en", "Member", "Group"}, {"de", "Mitglied", "Gruppe"}, {"fr", "Membre", "Groupe"}};
    for (const auto& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        ASSERT_EQ(page.sent().size(), 1);
        EXPECT_EQ(page.sent().at(0).toMap().value("name").toString(), QString::fromUtf8(c.name)) << c.code;
        ASSERT_EQ(dialog.friends().size(), 2);
        EXPECT_EQ(dialog.friends().at(0).toMap().value("name").toString(), QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(dialog.friends().at(1).toMap().value("name").toString(), u"noah") << c.code;
        EXPECT_EQ(rowValue(page.rows(), 0, "subtitle").toString(), QString::fromUtf8(c.subtitle)) << c.code;
    }
}

TEST_F(RoomViews, TheGroupDialogLoadsChecksAndCreatesInTickOrder)
{
    // Makes requests last 50 ms, so that the loading and saving states can be checked.
    backend.holdMs = 50;
    backend.members = {member(1, "friends", "lea"), member(2, "blocked", "yanis"), member(3, "blocked_by"),
                       member(4, "incoming", "sami"), member(5, "outgoing", "noah")};
    // The constructor starts the load itself, which is why the model is loading before any call.
    GroupDialogModel dialog(&backend, &notice);
    QSignalSpy closed(&dialog, &GroupDialogModel::closed);
    EXPECT_TRUE(dialog.loading());
    // Queued while the load is held: the fake takes it when the hold ends, so it fails the load
    // and is used up before `createGroup`.
    backend.failures.push_back(QStringLiteral("Annuaire indisponible."));
    clock.advance(50);
    EXPECT_FALSE(dialog.loading()); // a failed load still ends the loading
    QStringList names;
    // The members the backend already had are listed despite the failure, without those blocked in
    // either direction.
    for (const QVariant& row : dialog.members())
        names << row.toMap().value("name").toString();
    EXPECT_EQ(names, (QStringList{"lea", "sami", "noah"}));

    dialog.create(QStringLiteral("Ab"));
    EXPECT_EQ(notice.text(), groupInputNotice);
    // Ticks 5 before 1, against the order of the list, and takes 4 back, so the request must name
    // 5 and then 1.
    dialog.setTicked(5, true);
    dialog.setTicked(1, true);
    dialog.setTicked(4, true);
    dialog.setTicked(4, false);
    // Two members are ticked by now, so it is the name, one letter once trimmed, that stops it. No
    // request goes out.
    dialog.create(QStringLiteral(" A "));
    EXPECT_EQ(backend.sent, QStringList{"loadDirectory"});

    dialog.create(QStringLiteral("Amis"));
    EXPECT_TRUE(dialog.saving());
    dialog.setTicked(4, true); // the boxes are disabled while saving
    clock.advance(50);
    EXPECT_FALSE(dialog.saving());
    EXPECT_EQ(backend.sent.last(), u"createGroup [Amis] 5,1");
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
