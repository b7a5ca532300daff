/*
 * Loads room list, conversation and dialog QML views into a real window, drives them with
 * simulated mouse and keyboard input, and checks what they show and which commands they send. A
 * test fills the fake backend, loads a view by its type name, then finds items by object name;
 * commands arrive as strings in `backend.sent`. Backend data changed after loading is announced
 * with `backend.touch()`, and `settle()` lets the items catch up before they are read. List views
 * need `layOut()` as well, because their rows are otherwise placed at a later frame. The language,
 * the room screens and the call overlays are reached through process-wide instances, which outlive
 * a single test.
 */
#include "fake_rooms_backend.h"
#include "support/scene_changes.h"

#include "l10n/app_language.h"
#include "support/await_task.h"
#include "support/markup_probe.h"
#include "support/temp_app_folder.h"
#include "ui/calls/call_overlays.h"
#include "ui/rooms/room_screens.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::member;
using qv::test::privateRoom;
using qv::test::publicRoom;

namespace {

// Member order matters here. Destruction runs from the last member to the first, so the view goes
// before the window and the engine, and those go before the backend, the language and the clock
// they may still be using.
class RoomViewsQml : public ::testing::Test
{
public:
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    // The lambda reads `folder` through `this` when the coroutine runs, so `folder` and `clock`
    // must stay declared above this member.
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    qv::test::FakeRoomsBackend backend{clock};
    QQmlEngine engine;
    QQuickWindow window;
    // This pointer owns the loaded item. Placing it under the window's content item sets only its
    // visual parent, so the window does not delete it.
    std::unique_ptr<QQuickItem> view;

    // The shared instances are given pointers to this fixture's own members, so they must be set
    // again for each test and before `load()` creates a view. The import path must also be known
    // by then, or the `Quorvane.Rooms` import in `load()` has no module to find.
    void SetUp() override
    {
        AppLanguage::setQmlInstance(&language);
        qv::rooms::RoomScreens::instance().configure(&backend, clock);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(700, 760);
    }
    // Compiles a tiny document holding one instance of `type`, so "WebRoomList" becomes two
    // imports followed by "WebRoomList {}". A failed ASSERT returns from this helper only, not
    // from the test that called it. Calling it again replaces the former view, which is deleted
    // once the new one exists.
    void load(const QByteArray& type, QSize size = {300, 760})
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Rooms\n" + type + " {}", QUrl(QStringLiteral("qrc:/rooms-test/View.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        // This also fails when creation worked but the root object is not a QQuickItem, since the
        // cast then gives null.
        ASSERT_TRUE(view);
        view->setSize(size);
        view->setParentItem(window.contentItem());
        window.show();
        settle();
    }
    // Handling one event can post another, so a single pass may stop halfway through a chain of
    // updates; five passes follow such chains further. It does not wait for time to pass: timers
    // need `QTest::qWait()`, and delays on the fake clock need `clock.advance()`.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Searches depth first and returns the first visible match, or null. `isVisible()` also takes
    // the ancestors into account, so an item inside a hidden parent is not found, and a null
    // result can mean either absent or hidden. By default the search starts at the window's
    // content item rather than at `view`, so it also reaches items placed outside the view.
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const
    {
        from = from ? from : window.contentItem();
        if (from->objectName() == name && from->isVisible())
            return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(name, child))
                return found;
        }
        return nullptr;
    }
    QString textOf(const QString& name) const
    {
        QQuickItem* item = find(name);
        // The marker keeps a missing or hidden item apart from one that is shown with an empty
        // text.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // The items whose name matches `pattern` whole, shown or not (a list view keeps a few beyond its edges).
    static qsizetype countNamed(const QRegularExpression& pattern, QQuickItem* from)
    {
        // `match()` accepts a hit anywhere in the name, so the pattern must carry its own anchors
        // to match it whole. Without them, a card pattern would also count longer names that
        // merely contain a card's name.
        qsizetype found = pattern.match(from->objectName()).hasMatch() ? 1 : 0;
        for (QQuickItem* child : from->childItems())
            found += countNamed(pattern, child);
        return found;
    }
    // A list view lays its rows out at the next frame; tests ask for it at once.
    void layOut(const char* list)
    {
        // `findChild` walks the object tree and ignores visibility, unlike `find()`, so a list can
        // be laid out even while it is hidden.
        QMetaObject::invokeMethod(view->findChild<QQuickItem*>(QString::fromLatin1(list)), "forceLayout");
        settle();
        // `processEvents()` leaves deferred deletions pending when no event loop is running.
        // Without this call, released rows could remain in the tree and be counted by
        // `countNamed()`.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows it let go
    }
    // Where the member sees the item: a list changed a moment ago places its rows only in the next frame.
    QPoint centreOf(QQuickItem* item)
    {
        // The pending layout has to be drawn before the position is read, or the click could land
        // where the row used to be. The result is in window coordinates, as the QTest mouse
        // functions expect, and `item` must not be null.
        EXPECT_TRUE(qv::test::drawPendingLayout(window));
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
};

TEST_F(RoomViewsQml, TheEmptyListShowsItsTextAndRetryOnlyWithoutARefresh)
{
    // The same text is set as status and as error because the view shows them in different places:
    // the status replaces the empty list's text, and the error fills the banner.
    backend.status = QStringLiteral("Serveur injoignable.");
    backend.error = QStringLiteral("Serveur injoignable.");
    backend.busy = true;
    load("WebRoomList");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(find(QStringLiteral("room-section-%1").arg(i))) << i;
    EXPECT_EQ(textOf("room-list-empty-text"), u"Serveur injoignable.");
    EXPECT_TRUE(find("room-list-progress"));
    EXPECT_FALSE(find("room-list-empty-retry")->isEnabled());
    EXPECT_FALSE(find("room-list-banner-retry")->isEnabled());
    EXPECT_EQ(textOf("room-list-banner-text"), u"Serveur injoignable.");

    // With no status left, the list falls back to its own translated text, and with no error the
    // banner goes. The click can send `refreshAll` only because the retry button is enabled again
    // once `busy` is false.
    backend.busy = false;
    backend.status.clear();
    backend.error.clear();
    backend.touch();
    settle();
    EXPECT_EQ(textOf("room-list-empty-text"), u"Aucun salon accessible pour le moment.");
    EXPECT_FALSE(find("room-list-banner"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("room-list-empty-retry")));
    settle();
    EXPECT_EQ(backend.sent, QStringList{"refreshAll"});
}

TEST_F(RoomViewsQml, TheListAndThePaneFollowTheInterfaceLanguage)
{
    // The section titles, the create tooltips, the empty text and a room's fallback subtitle are keys the
    // view-models translate, again at each change of language.
    struct Case
    {
        const char* code;
        const char* title;
        const char* tooltip;
        const char* empty;
        const char* subtitle;
    };
    const Case cases[] = {
        {"en", "PUBLIC CHANNELS", "Create a public channel", "No channels available for now.", "Private conversation"},
        {"de", "ÖFFENTLICHE KANÄLE", "Öffentlichen Kanal erstellen", "Im Moment sind keine Kanäle verfügbar.",
         "Private Unterhaltung"},
        {"fr", "SALONS PUBLICS", "Créer un salon public", "Aucun salon accessible pour le moment.", "Conversation privée"},
    };
    // A bare private room has no status or last message, so the pane must use its fallback
    // subtitle. It does not count as a channel either: the room list still shows its empty text
    // below.
    backend.privateList = {privateRoom(4)};
    backend.touch();
    // The view is loaded once and the language changes under it, so the loop checks that existing
    // items are translated again, not just that new ones start out right.
    load("WebRoomList");
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        settle();
        QQuickItem* section = find("room-section-2");
        ASSERT_TRUE(section) << c.code;
        // `section-title` and `section-create` are looked up inside one section because the names
        // repeat; a search from the window would stop at the first section that has them.
        EXPECT_EQ(find("section-title", section)->property("text").toString(), QString::fromUtf8(c.title)) << c.code;
        EXPECT_EQ(find("section-create", section)->property("toolTip").toString(), QString::fromUtf8(c.tooltip))
            << c.code;
        EXPECT_EQ(textOf("room-list-empty-text"), QString::fromUtf8(c.empty)) << c.code;
    }
    load("PrivateConversationNavigation");
    for (const Case& c : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        // The rows are laid out and looked up again after each change of language, so the test
        // does not depend on the same row items being kept.
        layOut("private-rows");
        ASSERT_TRUE(find("private-row-4")) << c.code;
        EXPECT_EQ(find("private-row-subtitle", find("private-row-4"))->property("text").toString(),
                  QString::fromUtf8(c.subtitle))
            << c.code;
    }
}

TEST_F(RoomViewsQml, ARightClickOpensTheMenuOnlyOnAManagedServerChannel)
{
    // The rooms differ only in the two conditions: room 1 can be managed but has no server, room 2
    // has a server but cannot be managed, and room 3 has both. Only the last may open the menu.
    backend.publicList = {publicRoom(1, {{"is_default", true}, {"can_manage", true}}),
                          publicRoom(2, {{"is_default", true}, {"server_id", 5}}),
                          publicRoom(3, {{"is_default", true}, {"server_id", 5}, {"can_manage", true}})};
    load("WebRoomList");
    // The menu is fetched as a plain object from the object tree, since `find()` walks visual
    // items only and skips hidden ones. It exists before it is opened, so `visible` can be read
    // after each click.
    QObject* menu = view->findChild<QObject*>(QStringLiteral("room-channel-menu"));
    ASSERT_TRUE(menu);
    for (int id : {1, 2}) {
        QTest::mouseClick(&window, Qt::RightButton, {}, centreOf(find(QStringLiteral("room-tile-%1").arg(id))));
        settle();
        EXPECT_FALSE(menu->property("visible").toBool()) << id;
    }
    QTest::mouseClick(&window, Qt::RightButton, {}, centreOf(find(QStringLiteral("room-tile-3"))));
    settle();
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(menu->property("count").toInt(), 3);
}

TEST_F(RoomViewsQml, ALongPressDragsTheFirstRoomOntoTheThirdPlace)
{
    backend.publicList = {publicRoom(1), publicRoom(2), publicRoom(3)};
    load("WebRoomList");
    // Section 2 holds the public rooms; toggling it through the model brings up the rows that the
    // test drags.
    QMetaObject::invokeMethod(view->property("model").value<QObject*>(), "toggle", Q_ARG(int, 2));
    settle();
    // Both points are taken before the press, because rows may shift once a drag is under way.
    const QPoint from = centreOf(find("reorder-public-1"));
    const QPoint to = centreOf(find("reorder-public-3"));
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    // This waits in real time while events run. `settle()` would return too early, and the test
    // does not advance the fake clock here.
    QTest::qWait(600); // the long press that starts a drag
    // The pointer travels in four steps instead of jumping, so the drag sees movement on the way.
    // Over a distance of 100 pixels the moves land at 25, 50, 75 and 100, the last one exactly on
    // `to`.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&window, from + (to - from) * step / 4);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
    settle();
    // Room 1 is moved, not swapped: 1,2,3 becomes 2,3,1, where a swap would give 3,2,1. Comparing
    // the whole list also proves that releasing the button did not select a room as a tap would.
    EXPECT_EQ(backend.sent, QStringList{"reorderChannels 2,3,1 public"});

    // A short tap opens the room instead.
    backend.sent.clear();
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("reorder-public-2")));
    settle();
    EXPECT_EQ(backend.sent, QStringList{"selectRoom public 2"});
}

TEST_F(RoomViewsQml, VoiceRoomsAreTheCallTilesDraggedByALongPressAndJoinedByATap)
{
    // The first room holds members, so the rows differ in height and the drop must find its slot by position.
    const qv::Json people = qv::Json::array({{{"username", "noah"}}, {{"username", "lea"}}, {{"username", "sami"}}});
    backend.voices = {{{"id", 11}, {"name", "Détente"}, {"participants", people}, {"participant_count", 3}},
                      {{"id", 12}, {"name", "Jeux"}},
                      {{"id", 13}, {"name", "Musique"}, {"member_limit", 5}}};
    QStringList joined;
    CallOverlaySources sources;
    // The callback records the joined channel's id in a local list that it holds by reference, so
    // it must be removed from the shared `CallOverlays` instance before this test returns.
    sources.joinVoiceChannel = [&joined](qv::Json channel) -> QCoro::Task<void> {
        joined << QString::number(channel.value("id", 0));
        co_return;
    };
    CallOverlays::instance().configure(std::move(sources));
    load("WebRoomList");
    QMetaObject::invokeMethod(view->property("model").value<QObject*>(), "toggle", Q_ARG(int, 3));
    settle();
    QQuickItem* first = find("reorder-voice-11");
    ASSERT_TRUE(first);
    EXPECT_TRUE(find("voice-tile-11", first));
    // This confirms the uneven heights the drag relies on. If the rows were equally tall, a drop
    // slot worked out from a fixed row height would pass unnoticed.
    EXPECT_GT(first->height(), find("reorder-voice-12")->height());
    EXPECT_EQ(textOf("voice-tile-counter"), u"3");

    const QPoint from = centreOf(first);
    const QPoint to = centreOf(find("reorder-voice-13"));
    QTest::mousePress(&window, Qt::LeftButton, {}, from);
    QTest::qWait(600);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&window, from + (to - from) * step / 4);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(backend.sent, QStringList{"reorderChannels 12,13,11 voice"});
    // The press that began the drag must not count as a tap when it is released, or reordering
    // would also join the room.
    EXPECT_TRUE(joined.isEmpty());

    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("reorder-voice-12")));
    settle();
    EXPECT_EQ(joined, QStringList{"12"});

    // "Créer un salon vocal" opens the call screens' dialog, not a stand-in.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("section-create", find("room-section-3"))));
    settle();
    EXPECT_TRUE(CallOverlays::instance().voiceDialog());
    EXPECT_FALSE(find("room-list-dialog"));
    // The dialog belongs to the shared instance and would otherwise still be open for a later
    // test.
    CallOverlays::instance().closeVoiceDialog();
    // Empty sources replace the callback that refers to the local `joined`, which is about to be
    // destroyed.
    CallOverlays::instance().configure({});
}

TEST_F(RoomViewsQml, ThePageHeaderWrapsBelow640AndTheQrButtonNeedsAMember)
{
    backend.members = {member(3, "outgoing", "sami")};
    load("DirectMessagesPage", {700, 700});
    // The pointer is kept across the change of width: the header moves the same buttons to a lower
    // line, so their `y` can be compared before and after.
    QQuickItem* buttons = find("private-header-buttons");
    EXPECT_EQ(buttons->y(), 0);
    EXPECT_FALSE(find("private-qr")->isEnabled());
    EXPECT_TRUE(find("friend-requests-sent"));
    EXPECT_FALSE(find("friend-requests-received"));
    view->setWidth(600);
    settle();
    EXPECT_GT(buttons->y(), 12);
    // The page was loaded without a signed-in member, which is why the QR button was disabled.
    // Setting one and calling `touch()` must enable it without loading the page again.
    backend.me = QvUser::fromJson({{"id", 1}, {"username", "camille"}});
    backend.touch();
    settle();
    EXPECT_TRUE(find("private-qr")->isEnabled());
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("friend-cancel")));
    settle();
    // Cancelling a request that was sent uses the same `remove_friend` action, with the other
    // member's id.
    EXPECT_EQ(backend.sent, QStringList{"friendAction remove_friend 3"});
}

// With many conversations the page makes the cards its height shows (and a cache beyond it), not one per
// room: 1,000 cards were 240 MiB.
TEST_F(RoomViewsQml, ThePageMakesCardsForItsHeightNotForEveryRoom)
{
    for (qint64 id = 1; id <= 500; ++id)
        backend.privateList.push_back(privateRoom(id));
    // The window is made tall enough from the start for the later height of 1400, so only the
    // view's height changes between the two counts.
    window.resize(900, 1400);
    load("DirectMessagesPage", {900, 350});
    auto* list = view->findChild<QQuickItem*>(QStringLiteral("private-list"));
    ASSERT_TRUE(list);
    const qreal cache = list->property("cacheBuffer").toReal();
    // The list is laid out before each count, so new cards are made and released ones are gone by
    // then.
    const auto cards = [this] {
        layOut("private-list");
        return countNamed(QRegularExpression(QStringLiteral("\\Aprivate-card-\\d+\\z")), view.get());
    };
    // Upper limit on the cards: the visible height plus a cache on both sides, divided by a card
    // of 64 and its gap of 7, plus 2 for cards cut at the edges. With a cache of 320, a height of
    // 350 gives 990 / 71 = 13, so 15 cards; a height of 1400 gives 2040 / 71 = 28, so 30, far
    // below the 500 rooms.
    const auto most = [cache](qreal height) { return int((height + 2 * cache) / (64 + 7)) + 2; };
    const qsizetype shortPage = cards();
    EXPECT_GT(shortPage, 0);
    EXPECT_LE(shortPage, most(350));
    view->setHeight(1400);
    settle();
    const qsizetype tallPage = cards();
    EXPECT_GT(tallPage, shortPage);
    EXPECT_LE(tallPage, most(1400));

    // The last room is reached by scrolling, in the controller's order.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    layOut("private-list");
    EXPECT_TRUE(find("private-card-500"));
    EXPECT_FALSE(find("private-card-1"));
    // The limit must still hold at the end of the list, which shows that cards left behind by
    // scrolling are released and do not pile up.
    EXPECT_LE(cards(), most(1400));
}

// Each card follows its room's rules, the empty text shows without rooms, and a poll keeps the cards shown
// (their items are updated, not made again).
TEST_F(RoomViewsQml, ThePageCardsFollowTheirRoomsAndSurviveAPoll)
{
    window.resize(900, 760);
    load("DirectMessagesPage", {900, 700});
    EXPECT_TRUE(find("private-empty"));
    EXPECT_FALSE(find("private-card-1"));

    GroupCallPresence call;
    // One participant is enough for the room to show a call, even an empty object without a name.
    call.participants = {qv::Json::object()};
    backend.calls = {{1, call}};
    // The three rooms cover the subtitle's choices: a blank last message in a group gives
    // "Groupe", a real message is shown as it is, and a private room with no message gives
    // "Discussion privée".
    backend.privateList = {privateRoom(1, {{"is_group", true}, {"last_message", "  "}, {"unread_count", 3}}),
                           privateRoom(2, {{"last_message", "Salut"}}), privateRoom(3)};
    backend.touch();
    layOut("private-list");
    EXPECT_FALSE(find("private-empty"));
    struct Case
    {
        qint64 id;
        const char* subtitle;
        const char* counter; // empty: no badge
        bool call;
    };
    for (const Case& c : {Case{1, "Groupe", "3", true}, Case{2, "Salut", "", false}, Case{3, "Discussion privée", "", false}}) {
        QQuickItem* card = find(QStringLiteral("private-card-%1").arg(c.id));
        ASSERT_TRUE(card) << c.id;
        EXPECT_EQ(find("private-card-subtitle", card)->property("text").toString(), QString::fromUtf8(c.subtitle)) << c.id;
        // The badge is null when it is hidden, which the next line reads as an empty string so
        // that one comparison serves rooms with and without unread messages.
        QQuickItem* badge = find("private-card-counter-text", card);
        EXPECT_EQ(badge ? badge->property("text").toString() : QString(), QString::fromUtf8(c.counter)) << c.id;
        EXPECT_EQ(find("group-call-presence-label", card) != nullptr, c.call) << c.id;
        EXPECT_EQ(find("_RoomManagementMenu", card)->property("toolTip").toString(), QStringLiteral("Options : conv-%1").arg(c.id));
    }
    // Controller order, 7 pixels apart.
    EXPECT_EQ(find("private-card-2")->y() - find("private-card-1")->y(), 64 + 7);
    EXPECT_EQ(find("private-card-3")->y() - find("private-card-2")->y(), 64 + 7);

    // A QPointer turns null when its item is deleted, so the later comparison fails if the card
    // was made anew, and no dangling pointer is read.
    const QPointer<QQuickItem> second = find("private-card-2");
    // The order changes from 1,2,3 to 3,1,2 and one message is new, so the poll has to move cards
    // and update a text while keeping the card of room 2.
    backend.privateList = {privateRoom(3, {{"last_message", "Nouveau"}}), privateRoom(1, {{"is_group", true}}),
                           privateRoom(2, {{"last_message", "Salut"}})};
    backend.touch();
    layOut("private-list");
    EXPECT_EQ(find("private-card-2"), second.data());
    EXPECT_LT(find("private-card-3")->y(), find("private-card-1")->y());
    EXPECT_EQ(find("private-card-subtitle", find("private-card-3"))->property("text").toString(), u"Nouveau");

    // A tap opens the room and hands over to the shell.
    QSignalSpy opened(view->property("model").value<QObject*>(), SIGNAL(opened()));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("private-card-subtitle", find("private-card-2"))));
    settle();
    // `sent` was never cleared in this test, so this also shows that loading the page and the two
    // updates sent no command.
    EXPECT_EQ(backend.sent, QStringList{"selectRoom private 2"});
    EXPECT_EQ(opened.count(), 1);
}

// A full refresh tells the lists of its start and its end, most often with every room as it was: with rooms to
// show, neither the room list nor the private conversations page is asked for a frame or lays anything out
// (their empty state, hidden, follows the refresh only when it shows).
TEST_F(RoomViewsQml, ARefreshThatChangesNoRoomDrawsNoFrame)
{
    window.resize(900, 760);
    backend.publicList = {publicRoom(1), publicRoom(2)};
    backend.privateList = {privateRoom(3, {{"last_message", "Salut"}}), privateRoom(4)};
    for (const char* page : {"WebRoomList", "DirectMessagesPage"}) {
        SCOPED_TRACE(page);
        load(page, {900, 700});
        if (view->findChild<QQuickItem*>(QStringLiteral("private-list")))
            layOut("private-list");
        // The first frames and any opening animations must be over before the spy is created, or
        // their frames would be counted against the refresh.
        ASSERT_TRUE(qv::test::drawUntilStill(window)) << qv::test::sceneChanges(window).join(QLatin1Char('\n')).toStdString();
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        // The start and the end of a refresh are played in turn, with the rooms left untouched, so
        // any change reported comes from the busy state alone.
        for (const bool running : {true, false}) {
            backend.busy = running;
            backend.touch();
            settle();
            // The changes are compared as text so that a failure prints which items changed, not
            // merely that something did.
            EXPECT_EQ(qv::test::sceneChanges(window).join(QLatin1Char('\n')).toStdString(), "") << running;
        }
        EXPECT_EQ(frames.count(), 0);
        view.reset();
    }
}

// Markup in the names, last messages and statuses a server sends is shown as its characters in the private
// list, the pane beside a conversation and the room list with its call tiles, and its picture is never asked
// for.
TEST_F(RoomViewsQml, MarkupInNamesLastMessagesAndCallTilesIsShownAsWrittenAndFetchesNothing)
{
    qv::test::MarkupProbe probe;
    // The probe must be listening before its markup is used; otherwise an absence of requests
    // would prove nothing.
    ASSERT_TRUE(probe.listening());
    const std::string markup = probe.markupUtf8();
    backend.privateList = {privateRoom(1, {{"name", markup}, {"last_message", markup}}),
                           privateRoom(2, {{"name", markup}, {"is_group", true}, {"last_message", markup}}),
                           privateRoom(3, {{"name", markup}, {"custom_status", markup}})};
    backend.publicList = {publicRoom(4, {{"name", markup}})};
    backend.voices = {{{"id", 11}, {"name", markup}, {"participants", qv::Json::array({{{"username", markup}}})}, {"participant_count", 1}}};
    struct Case {
        const char* view;
        const char* list;
        qsizetype least; // texts showing the markup
    };
    window.resize(900, 760);
    // The counts are minimums, so a view may show the markup in more places. The room list has no
    // list to lay out by name; its voice section is opened instead, so that the call tile and its
    // participant are on screen.
    for (const Case& c : {Case{"DirectMessagesPage", "private-list", 4}, Case{"PrivateConversationNavigation", "private-rows", 4},
                          Case{"WebRoomList", nullptr, 2}}) {
        load(c.view, {900, 700});
        if (c.list)
            layOut(c.list);
        else
            QMetaObject::invokeMethod(view->property("model").value<QObject*>(), "toggle", Q_ARG(int, 3));
        settle();
        const qv::test::MarkupProbe::Shown shown = probe.texts(window.contentItem());
        EXPECT_EQ(shown.rich, QStringList()) << c.view;
        EXPECT_GE(shown.plain.size(), c.least) << c.view << ": " << shown.plain.join(' ').toStdString();
    }
    // Requests are checked once, after the three views have been shown, so a fetch started by any
    // of them makes this fail.
    EXPECT_EQ(probe.requestsBesidesASentinel(engine, window.contentItem()), QStringList());
}

// The pane beside an open conversation reads the same rows: its own subtitles, the call label in place of
// the subtitle, and the open room selected.
TEST_F(RoomViewsQml, ThePaneShowsItsSubtitlesAndTheOpenRoom)
{
    GroupCallPresence call;
    call.participants = {qv::Json::object()};
    backend.calls = {{1, call}};
    // The pane's rules differ from the page's cards: a blank last message is kept as it is, a
    // custom status wins over the last message, and a room with neither gets the fallback text.
    backend.privateList = {privateRoom(1, {{"is_group", true}}), privateRoom(2, {{"last_message", "  "}}),
                           privateRoom(3, {{"custom_status", "En jeu"}, {"last_message", "Salut"}}), privateRoom(4)};
    backend.open = privateRoom(3);
    load("PrivateConversationNavigation");
    layOut("private-rows");
    ASSERT_TRUE(find("private-row-1"));
    EXPECT_TRUE(find("group-call-presence-label", find("private-row-1")));
    EXPECT_FALSE(find("private-row-subtitle", find("private-row-1")));
    EXPECT_EQ(find("private-row-subtitle", find("private-row-2"))->property("text").toString(), u"  ");
    EXPECT_EQ(find("private-row-subtitle", find("private-row-3"))->property("text").toString(), u"En jeu");
    EXPECT_EQ(find("private-row-subtitle", find("private-row-4"))->property("text").toString(), u"Conversation privée");
    // The colours are compared with each other, not with fixed values, so the test holds for any
    // palette: the open room 3 must differ from room 2, while rooms 2 and 4 must match.
    const auto colour = [this](int id) { return find(QStringLiteral("private-row-%1").arg(id))->property("color").value<QColor>(); };
    EXPECT_NE(colour(3), colour(2));
    EXPECT_EQ(colour(2), colour(4));
}

TEST_F(RoomViewsQml, WhileSendingBothButtonsAreDisabledAndTheMainOneReadsEnvoi)
{
    // The backend holds its answer for 100 ms of the fake clock. That time moves only through
    // `advance()`, so the sending state lasts as long as the checks need it.
    backend.holdMs = 100;
    load("AddFriendDialog", {420, 240});
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("add-friend-send")));
    settle();
    EXPECT_EQ(textOf("add-friend-send"), u"Envoi…");
    EXPECT_FALSE(find("add-friend-send")->isEnabled());
    EXPECT_FALSE(find("add-friend-cancel")->isEnabled());
    clock.advance(100);
    settle();
    EXPECT_EQ(textOf("add-friend-send"), u"Envoyer la demande");
    // The brackets mark where the name starts and ends. The dialog passes on an empty name as it
    // stands and leaves the refusal to the backend.
    EXPECT_EQ(backend.sent, QStringList{"sendFriendRequestByUsername []"});
}

TEST_F(RoomViewsQml, TheGroupDialogsTickBoxesAreThemedAndTickTheMember)
{
    backend.members = {member(3, "friends", "lea"), member(4, "incoming", "sami")};
    load("GroupDialog", {548, 640});
    QQuickItem* tick = find("group-tick-4");
    ASSERT_TRUE(tick);
    // Qt's own box is a white square on every palette; the shared one takes the palette's field colour.
    auto* indicator = tick->property("indicator").value<QQuickItem*>();
    ASSERT_TRUE(indicator);
    EXPECT_NE(indicator->property("color").value<QColor>(), QColor(Qt::white));
    // `tick` and `indicator` belong to a row that this click causes to be replaced, so neither may
    // be used afterwards; the box is looked up again by name.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(indicator));
    settle();
    // The rows are drawn again from the model's new list.
    ASSERT_TRUE(find("group-tick-4"));
    EXPECT_TRUE(find("group-tick-4")->property("checked").toBool());
    // The other member's box must stay clear, which shows that the tick follows the member's id
    // through the rebuilt rows.
    EXPECT_FALSE(find("group-tick-3")->property("checked").toBool());
}

// Escape closes the page's dialogs (it used to be swallowed, and the next click went to closing the dialog
// instead of to the button under the pointer).
TEST_F(RoomViewsQml, EscapeClosesADialogAndTheNextClickOpensTheNext)
{
    window.resize(900, 760);
    load("DirectMessagesPage", {900, 700});
    // Key events go to the item with focus in an active window, so the window asks to be activated
    // before Escape is sent.
    window.requestActivate();
    settle();
    // Both popups exist while closed, so they are fetched once from the object tree and only their
    // `visible` state is watched.
    QObject* addFriend = view->findChild<QObject*>(QStringLiteral("add-friend-popup"));
    QObject* group = view->findChild<QObject*>(QStringLiteral("group-popup"));
    ASSERT_TRUE(addFriend && group);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("private-add-friend")));
    settle();
    ASSERT_TRUE(addFriend->property("visible").toBool());
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(addFriend->property("visible").toBool());
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("private-group")));
    settle();
    EXPECT_TRUE(group->property("visible").toBool());
}

// A refused friend request keeps its dialog open: the server's message must stand above the dialog's shade.
TEST_F(RoomViewsQml, ARefusedFriendRequestsNoticeStandsAboveItsOpenDialog)
{
    window.resize(900, 760);
    load("DirectMessagesPage", {900, 700});
    // One refusal is queued before the dialog is used, so the request sent below fails with this
    // text.
    backend.failures.push_back(QStringLiteral("Indiquez le pseudo du membre."));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("private-add-friend")));
    settle();
    QQuickItem* send = find("add-friend-send");
    ASSERT_TRUE(send);
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(send));
    settle();
    QQuickItem* notice = find("rooms-notice-text");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("text").toString(), u"Indiquez le pseudo du membre.");
    ASSERT_TRUE(find("add-friend-send")) << "the dialog stays open";
    // Compares the two branches under the items' nearest common ancestor, as the scene draws them.
    const auto chain = [](QQuickItem* item) {
        // Lists the item's ancestors from the root down to the item itself, so two such lists
        // begin with the same entries for as long as the items share parents.
        QList<QQuickItem*> up;
        for (; item; item = item->parentItem())
            up.prepend(item);
        return up;
    };
    const QList<QQuickItem*> a = chain(notice), b = chain(send);
    qsizetype i = 0;
    // Skips the shared ancestors. For root, layer, A, notice and root, layer, B, button it stops
    // at index 2, leaving A and B as the two branches to compare under the layer.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // The items must share at least the root, and neither may be an ancestor of the other, or
    // there would be no two siblings to compare.
    ASSERT_TRUE(i > 0 && i < a.size() && i < b.size());
    const QList<QQuickItem*> siblings = a[i - 1]->childItems();
    // Among siblings the higher `z` is drawn on top; when `z` is equal, the later child is drawn
    // over the earlier one.
    const bool above = a[i]->z() != b[i]->z() ? a[i]->z() > b[i]->z() : siblings.indexOf(a[i]) > siblings.indexOf(b[i]);
    EXPECT_TRUE(above);
}

} // namespace

// The member directory: each relationship's buttons and menu, the administrators' entries, a friend action
// and a permanent ban through the ban dialog; large text puts the actions under the identity.
TEST_F(RoomViewsQml, TheDirectoryOffersEachRelationshipsControlsAndBansThroughItsDialog)
{
    // The ban entries in the menu are for administrators, so the signed-in member needs this role
    // before the dialog loads.
    backend.me = QvUser::fromJson({{"id", 1}, {"username", "camille"}, {"role", "admin"}});
    qv::Json banned = member(6, "friends", "sami");
    // The ban ends far in the future, so the member counts as banned and the menu offers to lift
    // the ban.
    banned["banned_until"] = "2099-01-01 00:00:00";
    backend.members = {member(2, "none", "lea"), member(3, "blocked", "yanis"), member(4, "blocked_by", "zoe"),
                       member(5, "pending_review", "<b>nina</b>"), banned};
    window.resize(760, 700);
    load("DirectoryDialog", {700, 640});
    layOut("directory-list");
    EXPECT_TRUE(find("directory-write-2") && find("directory-add-2") && find("directory-more-2"));
    EXPECT_TRUE(find("directory-unblock-3"));
    EXPECT_FALSE(find("directory-write-3") || find("directory-more-3"));
    EXPECT_FALSE(find("directory-actions-4"));
    EXPECT_EQ(textOf("directory-relationship-4"), u"Indisponible");
    EXPECT_EQ(textOf("directory-relationship-5"), u"Membre Quorvane");
    EXPECT_EQ(textOf("directory-name-5"), u"<b>nina</b>");
    EXPECT_TRUE(find("directory-write-5") && find("directory-more-5"));
    EXPECT_FALSE(find("directory-add-5"));
    // Wide: the actions stand beside the identity.
    EXPECT_GT(find("directory-actions-2")->x(), find("directory-identity-2")->width());

    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("directory-add-2")));
    settle();
    // `loadDirectory` comes from opening the dialog; the click adds only the friend request.
    EXPECT_EQ(backend.sent, (QStringList{"loadDirectory", "friendAction friend_request 2"}));

    // The administrator's menu of a banned member, then a permanent ban of that member.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("directory-more-6")));
    settle();
    for (const char* entry : {"directory-menu-block-6", "directory-menu-unban-6", "directory-menu-ban-6", "directory-menu-permaban-6"})
        EXPECT_TRUE(find(QString::fromLatin1(entry))) << entry;
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("directory-menu-permaban-6")));
    settle();
    ASSERT_TRUE(find("_MemberBanDialog"));
    EXPECT_EQ(textOf("ban-member-name"), u"sami");
    EXPECT_FALSE(find("ban-duration"));
    EXPECT_EQ(textOf("ban-confirm"), u"Permaban");
    // The spaces around the reason are deliberate: the dialog must hand the text over as typed,
    // and the brackets in the recorded command make them visible.
    find("ban-reason")->setProperty("text", QStringLiteral("  flood  "));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("ban-confirm")));
    settle();
    EXPECT_EQ(backend.sent.last(), u"setUserBan 6 1 permanent [  flood  ]");
    EXPECT_FALSE(find("_MemberBanDialog"));

    // Larger text: the actions go under the identity, indented.
    view->setProperty("textScale", 1.5);
    settle();
    EXPECT_EQ(find("directory-actions-2")->x(), 54);
    EXPECT_GT(find("directory-actions-2")->y(), find("directory-identity-2")->height());
}

TEST_F(RoomViewsQml, ThePublicRoomDialogOffersAllowedMembersOnlyForAPrivateRoom)
{
    // One member for each outcome: a friend and a member with no relationship can be allowed in,
    // while a blocked member must not be offered.
    backend.members = {member(3, "friends", "lea"), member(4, "blocked", "yanis"), member(5, "none", "noah")};
    window.resize(700, 760);
    load("PublicRoomDialog", {548, 700});
    EXPECT_TRUE(find("public-room-visibility"));
    EXPECT_FALSE(find("public-room-members"));
    // The mode is set on the model directly; the list of members appears only once the room is
    // private, so it can be laid out only after this.
    QMetaObject::invokeMethod(view->property("model").value<QObject*>(), "setAccessMode", Q_ARG(QString, QStringLiteral("whitelist")));
    settle();
    layOut("public-room-members");
    EXPECT_TRUE(find("public-room-tick-3") && find("public-room-tick-5"));
    EXPECT_FALSE(find("public-room-tick-4"));
    QObject* model = view->property("model").value<QObject*>();
    QMetaObject::invokeMethod(model, "setTicked", Q_ARG(qint64, 5), Q_ARG(bool, true));
    settle();
    layOut("public-room-members");
    EXPECT_TRUE(find("public-room-tick-5")->property("checked").toBool());
    find("public-room-name")->setProperty("text", QStringLiteral(" Cercle "));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(find("public-room-create")));
    settle();
    // The command carries the name with its spaces, the chosen access mode and member 5, the only
    // one ticked.
    EXPECT_EQ(backend.sent.last(), u"createPublicRoom [ Cercle ] whitelist 5 0");
}
