// The notification centre's dialog: what the list shows (filter, empty, unavailable, footer), where an
// entry leads (the private messages, a conversation with its message, a gone event) and the notified
// message's dialog, against a scripted server.
#include "support/drawn_item.h"
#include "support/markup_probe.h"
#include "scripted_server.h"

#include "core/fake_clock.h"
#include "services/api/server_client.h"
#include "state/notifications/notification_center_controller.h"
#include "ui/notifications/home_notifications.h"
#include "ui/notifications/notification_center_panel_model.h"
#include "ui/notifications/notification_message_preview_model.h"
#include "ui/shell/fake_shell_session.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/navigator_fixture.h"

#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QQuickWindow>
#include <QRegularExpression>

#include <QTest>
#include <gtest/gtest.h>

namespace {

using qv::Json;
using Reply = qv::test::ScriptedServer::Reply;

// The member signed in by the fixture and named in the replies; `kUser + 1` stands for somebody
// else.
constexpr qint64 kUser = 4;

// The id is fixed as "f:9:1", the one the tests tap and look up, and the destination is user 9.
// `read` defaults to false so that a test can watch the entry become read.
Json friendRequest(bool read = false)
{
    return Json{{"id", "f:9:1"}, {"kind", "friend_request"}, {"destination", {{"type", "friend_request"}, {"user_id", 9}}},
                {"created_at", "2026-04-30T10:00:00Z"}, {"title", "Demande d’ami de noah"}, {"read", read}};
}
// The entry's id comes from the message: message 41 gives "m:41". The room decides whether the
// entry leads anywhere, since the fixture's session knows public room 3 but not room 8.
Json mention(qint64 roomId, qint64 messageId, bool read = false)
{
    return Json{{"id", "m:" + std::to_string(messageId)}, {"kind", "mention"},
                {"destination", {{"type", "message"}, {"room_type", "public"}, {"room_id", roomId}, {"message_id", messageId}}},
                {"created_at", "2026-04-30T10:00:00Z"}, {"title", "noah vous a mentionné"}, {"body", "Salut"}, {"read", read}};
}
// Has no "read" field, and the tests expect such an entry to be unread. Its destination is event
// 5, which the session lacks until a test adds it.
Json reminder()
{
    return Json{{"id", "e:5:1:15"}, {"kind", "event_reminder"}, {"destination", {{"type", "event"}, {"event_id", 5}}},
                {"created_at", "2026-04-30T10:00:00Z"}, {"title", "Soirée jeux dans 15 minutes"}};
}
// Wraps the entries as the centre's reply for `kUser`. `available` false plays a server that does
// not offer the centre, and `hasMore` changes the footer of the list.
Json page(Json items, bool hasMore = false, bool available = true)
{
    return Json{{"available", available}, {"user_id", kUser}, {"items", std::move(items)}, {"has_more", hasMore}};
}

// The member's rooms and events as the home sees them.
class CentreSession : public qv::test::FakeShellSession {
public:
    std::vector<std::pair<QString, qint64>> rooms;
    std::map<qint64, Json> events;
    int awaitedRefreshes = 0;

    // Finishes at once, so opening an entry never waits here; the count lets a test see that the
    // refresh was asked for.
    QCoro::Task<void> refreshAllAndWait() override
    {
        ++awaitedRefreshes;
        co_return;
    }
    bool hasRoom(const QString& type, qint64 id) const override
    {
        // Type and id must both match: ("public", 3) does not stand for a room 3 of another type.
        return std::find(rooms.begin(), rooms.end(), std::make_pair(type, id)) != rooms.end();
    }
    bool selectRoomById(const QString& type, qint64 id) override
    {
        // An unknown room returns false and leaves the current selection alone, which is how a
        // conversation the member has left appears to the code under test.
        if (!hasRoom(type, id))
            return false;
        select(id, type);
        return true;
    }
    std::optional<Json> communityEvent(qint64 id) const override
    {
        // An event that is not in the map gives an empty optional, the same answer as for one
        // deleted since its reminder.
        const auto it = events.find(id);
        return it == events.end() ? std::nullopt : std::optional<Json>(it->second);
    }
};

// Runs the home and its notifications against a scripted server, a fake clock and frames advanced
// by hand. The home is declared last because it uses the members above it and so must be destroyed
// before them.
class CentreDialog : public ::testing::Test {
public:
    qv::FakeClock clock;
    qv::test::ScriptedServer server{clock};
    std::unique_ptr<ServerClient> client = server.makeClient();
    CentreSession session;
    qv::test::ManualFrames frames;
    std::unique_ptr<qv::shell::HomePageModel> home;

    void SetUp() override
    {
        session.client = client.get();
        // Public room 3 is the only conversation within reach: a mention in room 3 can open, one
        // in room 8 cannot.
        session.rooms = {{QStringLiteral("public"), 3}};
        session.signIn(kUser, QStringLiteral("Camille"));
        home = std::make_unique<qv::shell::HomePageModel>(&session, nullptr, frames.scheduler(), clock);
    }
    HomeNotifications& notifications() { return *home->notifications(); }
    // The home's notification screens in a shown window, over an interface language of their own.
    struct Shown {
        qv::test::TempAppFolder folder;
        std::unique_ptr<AppLanguage> language;
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QQuickItem> view;
        // The view goes first, while its engine, its window and the language its texts use still
        // exist. Only then is the shared language pointer cleared, before `language` itself is
        // destroyed, so that no QML item or later test meets a dangling instance.
        ~Shown()
        {
            view.reset();
            AppLanguage::setQmlInstance(nullptr);
        }
    };
    void showScreens(Shown& shown, QSize size)
    {
        // The lambda holds a pointer to the folder, which is declared before `language` in `Shown`
        // and therefore outlives it.
        qv::test::TempAppFolder* folder = &shown.folder;
        shown.language = std::make_unique<AppLanguage>([folder]() -> QCoro::Task<QString> { co_return folder->path(); }, clock);
        // Set before the component is created, so that the texts have this language from their
        // first evaluation.
        AppLanguage::setQmlInstance(shown.language.get());
        shown.engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&shown.engine);
        // The outer Item exists to carry `source`: the C++ side sets that property and the screens
        // bind to it.
        component.setData("import QtQuick\nimport Quorvane.Notifications\n"
                          "Item { id: frame; property QtObject source\n"
                          "NotificationScreens { notifications: frame.source } }",
                          QUrl(QStringLiteral("qrc:/notifications-test/Screens.qml")));
        // A failed ASSERT only returns from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        // Initial properties are set before the bindings are first evaluated, so the screens never
        // see a null `source`.
        shown.view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"source", QVariant::fromValue<QObject*>(&notifications())}})));
        ASSERT_TRUE(shown.view);
        shown.window.resize(size);
        shown.view->setSize(QSizeF(size));
        // This sets the visual parent only; `view` keeps ownership, which is why the destructor
        // can delete the item before the window.
        shown.view->setParentItem(shown.window.contentItem());
        shown.window.show();
    }
    // Opens the dialog over a centre that loaded `reply`.
    NotificationCenterPanelModel& open(Json reply)
    {
        // The reply must be in place before the first frame, because that frame starts the
        // centre's first load and opening refreshes it again. Being the default, it can answer
        // both.
        server.setDefault(QStringLiteral("notification_center"), Reply::of(std::move(reply)));
        frames.next();
        notifications().openCentre();
        server.settle();
        return *qobject_cast<NotificationCenterPanelModel*>(notifications().panelObject());
    }
    void tap(NotificationCenterPanelModel& panel, const QString& id)
    {
        // Opening an entry takes several turns: the first settle delivers the target's reply, the
        // frame runs what was put off until the next frame, and the last settle answers any
        // request that followed.
        panel.open(id);
        server.settle();
        frames.next();
        server.settle();
    }
    bool unread(const QString& id)
    {
        // Reads the centre's own entries and not the panel's filtered list, so the result does not
        // depend on the unread filter. An id that is not there gives false.
        for (const auto& entry : notifications().centre()->entries())
            if (entry.id() == id)
                return !entry.read();
        return false;
    }
};

TEST_F(CentreDialog, ListTextsFollowTheFilterTheServerAndHasMore)
{
    // Both entries are already read, so there is nothing to mark and the unread filter below
    // leaves an empty list.
    NotificationCenterPanelModel& panel = open(page(Json::array({friendRequest(true), mention(3, 41, true)})));
    EXPECT_EQ(panel.body(), QStringLiteral("list"));
    EXPECT_EQ(panel.entries().size(), 2);
    EXPECT_EQ(panel.footerText(), QStringLiteral("Mentions, réponses, demandes d’amis et rappels récents."));
    EXPECT_FALSE(panel.markAllEnabled());
    panel.setUnreadOnly(true);
    EXPECT_EQ(panel.body(), QStringLiteral("empty"));
    EXPECT_EQ(panel.emptyText(), QStringLiteral("Aucune notification non lue dans les éléments récents."));

    struct Case {
        const char* name;
        Json reply;
        const char* body;
        QString text;
    };
    const Case cases[] = {
        {"has more", page(Json::array({mention(3, 41)}), true), "list",
         QStringLiteral("Les 100 notifications les plus récentes sont affichées.")},
        {"nothing recent", page(Json::array()), "empty", QStringLiteral("Aucune notification récente.")},
        {"server without the centre", page(Json::array(), false, false), "unavailable",
         NotificationCenterPanelModel::unavailableText},
    };
    // The filter is taken off first, since with it on an empty list shows the text about unread
    // entries and not "Aucune notification récente."
    panel.setUnreadOnly(false);
    for (const Case& c : cases) {
        server.queue(QStringLiteral("notification_center"), Reply::of(c.reply));
        panel.refresh();
        server.settle();
        EXPECT_EQ(panel.body(), QString::fromLatin1(c.body)) << c.name;
        // Each body has its own text: the footer under a list, the empty text for no entries, and
        // the fixed text when the server has no centre.
        const QString shown = panel.body() == QLatin1String("list") ? panel.footerText() : panel.body() == QLatin1String("empty") ? panel.emptyText() : NotificationCenterPanelModel::unavailableText;
        EXPECT_EQ(shown, c.text) << c.name;
    }
    // A failed load shows the centre's error over an empty list, not the update text.
    server.queue(QStringLiteral("notification_center"), Reply::fail(500));
    // The last case left the panel "unavailable", so this also shows that a failed load does not
    // keep that state.
    panel.refresh();
    server.settle();
    EXPECT_EQ(panel.centreError(), NotificationCenterController::loadErrorText);
    EXPECT_EQ(panel.body(), QStringLiteral("empty"));
}

TEST_F(CentreDialog, AFriendRequestOpensThePrivateMessagesMarksReadAndCloses)
{
    NotificationCenterPanelModel& panel = open(page(Json::array({friendRequest()})));
    // The two replies are queued in the order of use: the entry's target is looked up first, and
    // the entry is marked read only once the target has opened.
    server.queue(QStringLiteral("notification_target"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"item", friendRequest()}}));
    server.queue(QStringLiteral("read_notification"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"marked_count", 1}}));
    tap(panel, QStringLiteral("f:9:1"));
    EXPECT_EQ(home->section(), 1);
    // The session is refreshed once on the way, before the test looks at the private messages.
    EXPECT_EQ(session.awaitedRefreshes, 1);
    EXPECT_EQ(server.count(QStringLiteral("read_notification")), 1);
    EXPECT_FALSE(unread(QStringLiteral("f:9:1")));
    EXPECT_FALSE(notifications().centreOpen());
    EXPECT_EQ(home->contextDialogCount(), 0);
}

TEST_F(CentreDialog, AGoneTargetShowsTheErrorAndLeavesTheEntryUnread)
{
    struct Case {
        const char* name;
        Json target;
    };
    // Each target fails for another reason: event 5 is not in the session, room 8 is not among the
    // rooms, the item is null, message 42 comes back for the tapped 41, or the server says it is
    // not available.
    const Case cases[] = {
        // The event was deleted since the reminder.
        {"deleted event", Json{{"available", true}, {"user_id", kUser}, {"item", reminder()}}},
        {"conversation left", Json{{"available", true}, {"user_id", kUser}, {"item", mention(8, 41)}}},
        {"no item", Json{{"available", true}, {"user_id", kUser}, {"item", nullptr}}},
        {"other entry", Json{{"available", true}, {"user_id", kUser}, {"item", mention(3, 42)}}},
        {"not available", Json{{"available", false}, {"user_id", kUser}, {"item", reminder()}}},
    };
    NotificationCenterPanelModel& panel =
        open(page(Json::array({reminder(), mention(8, 41)})));
    for (const Case& c : cases) {
        // The first and last cases tap the reminder, the other three the mention "m:41". The names
        // are wrapped in std::string because comparing two `const char*` would compare addresses
        // and not text.
        const QString id = QString::fromStdString(c.name == std::string("deleted event") || c.name == std::string("not available") ? "e:5:1:15" : "m:41");
        server.queue(QStringLiteral("notification_target"), Reply::of(c.target));
        tap(panel, id);
        EXPECT_EQ(panel.error(), NotificationCenterPanelModel::openFailedText) << c.name;
        EXPECT_FALSE(panel.opening()) << c.name;
        EXPECT_TRUE(unread(id)) << c.name;
        EXPECT_TRUE(notifications().centreOpen()) << c.name;
    }
    // Five failed openings must not have sent a single request to mark an entry read.
    EXPECT_EQ(server.count(QStringLiteral("read_notification")), 0);
    // A reply about another member stops without a word.
    server.queue(QStringLiteral("notification_target"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser + 1}, {"item", reminder()}}));
    // The last case left its error on the panel, so the empty error here also shows that a new
    // attempt clears the old one.
    tap(panel, QStringLiteral("e:5:1:15"));
    EXPECT_EQ(panel.error(), QString());
    EXPECT_TRUE(notifications().centreOpen());

    // Once the event exists it opens its dialog and the entry is read.
    session.events[5] = Json{{"id", "5"}, {"title", "Soirée jeux"}};
    server.queue(QStringLiteral("notification_target"), Reply::of(Json{{"available", true}, {"user_id", kUser}, {"item", reminder()}}));
    server.queue(QStringLiteral("read_notification"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"marked_count", 1}}));
    tap(panel, QStringLiteral("e:5:1:15"));
    EXPECT_EQ(notifications().eventTitle(), QStringLiteral("Soirée jeux"));
    EXPECT_FALSE(notifications().centreOpen());
    EXPECT_FALSE(unread(QStringLiteral("e:5:1:15")));
}

TEST_F(CentreDialog, AMessageOpensItsConversationAndItsDialogUntilTheRoomGoes)
{
    NotificationCenterPanelModel& panel = open(page(Json::array({mention(3, 41)})));
    // The body holds HTML tags to show that they survive as characters, and the attachment is what
    // makes the note appear under the text.
    const Json message = {{"id", 41}, {"author", "noah"}, {"body", "Salut <b>Camille</b>"},
                          {"created_at", "2026-04-30T10:00:00Z"}, {"attachments", Json::array({{{"path", "/f/a.pdf"}}})}};
    server.queue(QStringLiteral("notification_target"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"item", mention(3, 41)}, {"message", message}}));
    server.queue(QStringLiteral("read_notification"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"marked_count", 1}}));
    tap(panel, QStringLiteral("m:41"));
    // The session's room was changed through `selectRoomById`, which accepts room 3 because the
    // fixture lists it.
    EXPECT_EQ(session.room->id, 3);
    EXPECT_EQ(home->section(), 0);
    EXPECT_FALSE(notifications().centreOpen());
    EXPECT_FALSE(unread(QStringLiteral("m:41")));
    // The centre is closed by now, and the notified message has a model of its own that stays open
    // over the conversation.
    auto* preview = qobject_cast<NotificationMessagePreviewModel*>(notifications().previewObject());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->shown());
    EXPECT_EQ(preview->author(), QStringLiteral("noah"));
    // The text stays text: markup is not interpreted.
    EXPECT_EQ(preview->text(), QStringLiteral("Salut <b>Camille</b>"));
    EXPECT_TRUE(preview->noteShown());
    // The message list is hidden while the dialog is up, as it is for the centre.
    EXPECT_FALSE(home->messageListVisible());

    // With no rooms left, `hasRoom` is false for public room 3. The preview must hide on the
    // session's signal alone, before anything closes it.
    session.rooms.clear();
    emit session.changed();
    EXPECT_FALSE(preview->shown());
    notifications().closePreview();
    EXPECT_EQ(home->contextDialogCount(), 0);
}

// The notified message's dialog writes the text with the message markup: a spoiler stays hidden until tapped,
// bold is bold and never HTML; its time is the message card's label (day/month/year hours:minutes, local).
TEST_F(CentreDialog, ThePreviewHidesSpoilersAndShowsTheMessagesTime)
{
    // The screens are shown before the centre opens, so the dialogs are created by the same
    // bindings as in the home.
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showScreens(shown, QSize(1280, 720)));
    NotificationCenterPanelModel& panel = open(page(Json::array({mention(3, 41)})));
    // The time has no zone and counts as UTC. Where local time is UTC its label is "05/03/2024
    // 08:07", with the seconds dropped.
    const Json message = {{"id", 41}, {"author", "noah"}, {"body", "Le **code** : ||1234||"},
                          {"created_at", "2024-03-05 08:07:09"}};
    server.queue(QStringLiteral("notification_target"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"item", mention(3, 41)}, {"message", message}}));
    server.queue(QStringLiteral("read_notification"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"marked_count", 1}}));
    tap(panel, QStringLiteral("m:41"));
    // Several passes of the event loop let the popup be created and laid out before its items are
    // looked up.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The dialog is a popup: its items are in the window's overlay.
    QQuickItem* time = qv::test::drawnItem(shown.window.contentItem(), QStringLiteral("notification-message-time"));
    QQuickItem* text = qv::test::drawnItem(shown.window.contentItem(), QStringLiteral("notification-message-text"));
    ASSERT_TRUE(time && text);
    EXPECT_EQ(time->property("text").toString(),
              QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9), Qt::UTC).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    QTextDocument* document = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    // The markers ** and || are gone but 1234 is still in the document: a spoiler is hidden by its
    // colours and not by taking its text out.
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Le code : 1234"));
    QTextCursor cursor(document);
    // `charFormat()` describes the character before the cursor, hence the + 1. In "Le code : 1234"
    // the digits begin at index 10, so position 11 gives the format of the "1".
    cursor.setPosition(document->toPlainText().indexOf(QStringLiteral("1234")) + 1);
    // Text in the colour of its own background cannot be read, which is what keeps the spoiler
    // hidden.
    EXPECT_EQ(cursor.charFormat().foreground().color(), cursor.charFormat().background().color());
    cursor.setPosition(document->toPlainText().indexOf(QStringLiteral("code")) + 1);
    EXPECT_GT(cursor.charFormat().fontWeight(), QFont::Normal);
    notifications().closePreview();
}

// Entry times follow the interface language (French by default), whatever the system's locale says.
TEST(NotificationCentreTime, TheShortDateIsTheInterfaceLanguages)
{
    // A default-constructed QLocale copies the current default, so it can be put back below. That
    // happens before the expectation, so a mismatch leaves no US locale behind for other tests.
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A US short date would have slashes; the pattern below wants two-digit groups joined by dots,
    // then the time. It checks the form and leaves the digits open.
    const QString label =
        NotificationCenterPanelModel::timeLabel(QDateTime(QDate(2026, 12, 15), QTime(4, 57), Qt::UTC));
    QLocale::setDefault(system);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d · \\d\\d:\\d\\d$"))
                    .match(label)
                    .hasMatch())
        << label.toStdString();
}

TEST(NotificationMessagePreview, TheNoteShowsForAttachmentsOrNoText)
{
    const Json image = Json::array({{{"path", "/i.png"}}});
    struct Case {
        const char* name;
        Json message;
        bool note;
    };
    // The note appears when there are attachments or when the body is empty. Images or a GIF next
    // to some text do not call for it, while images with an empty body do.
    const Case cases[] = {
        {"text and an attachment", {{"body", "Voici"}, {"attachments", image}}, true},
        {"images alone", {{"body", ""}, {"images", image}}, true},
        {"text and images", {{"body", "Regarde"}, {"images", image}}, false},
        {"text and a GIF", {{"body", "Ha"}, {"gif_path", "/g.gif"}}, false},
        {"text alone", {{"body", "Salut"}}, false},
    };
    for (const Case& c : cases) {
        NotificationMessagePreviewModel preview(QvMessage::fromJson(c.message), [] { return true; });
        EXPECT_EQ(preview.noteShown(), c.note) << c.name;
    }
    // The server's own time form reads as UTC and is shown in local time, as the message card shows it.
    NotificationMessagePreviewModel preview(QvMessage::fromJson({{"body", "x"}, {"created_at", "2026-12-15 04:57:37"}}),
                                            [] { return true; });
    // The seconds are left out of the label: 04:57:37 UTC reads "15/12/2026 04:57" where local
    // time is UTC.
    EXPECT_EQ(preview.time(), QDateTime(QDate(2026, 12, 15), QTime(4, 57, 37), Qt::UTC)
                                  .toLocalTime()
                                  .toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

QQuickItem* inTree(QQuickItem* from, const QString& name)
{
    return qv::test::drawnItem(from, name);
}

// The kind icons are black strokes: drawn as they are they vanish on the dark palettes' cards.
TEST_F(CentreDialog, KindIconsTakeThePalettesTextColour)
{
    qv::test::TempAppFolder folder;
    // The lambda refers to `folder`, which is declared first and so outlives the language.
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // The centre is opened before the component is made, because its panel is handed over as an
    // initial property.
    NotificationCenterPanelModel& panel =
        open(page(Json::array({mention(3, 41), friendRequest(), reminder()})));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Loads the dialog by itself. `panel` is an alias that passes the model through, and
    // `textColour` exposes the palette in use, so the test compares against it and names no colour
    // of its own.
    component.setData("import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Notifications\n"
                      "Item { property color textColour: QvTheme.palette.text; property alias panel: centre.panel\n"
                      "NotificationCenterDialog { id: centre; anchors.fill: parent } }",
                      QUrl(QStringLiteral("qrc:/notifications-test/View.qml")));
    ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"panel", QVariant::fromValue<QObject*>(&panel)}})));
    ASSERT_TRUE(view);
    QQuickWindow window;
    window.resize(760, 600);
    view->setSize(QSizeF(760, 600));
    view->setParentItem(window.contentItem());
    window.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QColor text = view->property("textColour").value<QColor>();
    // One entry of each kind: mention, friend request and reminder. An icon is found by its object
    // name, "notification-kind-" followed by the entry's id.
    for (const char* id : {"m:41", "f:9:1", "e:5:1:15"}) {
        SCOPED_TRACE(id);
        QQuickItem* icon = inTree(view.get(), QStringLiteral("notification-kind-") + QString::fromLatin1(id));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->property("color").value<QColor>(), text);
    }
    // The view is deleted while the language and the window still exist, and the shared pointer is
    // cleared because `language` is a local that ends with this test.
    view.reset();
    AppLanguage::setQmlInstance(nullptr);
}

// The centre's own texts are keys the dialog translates, again at each change of language.
TEST_F(CentreDialog, TheCentresTextsFollowTheInterfaceLanguage)
{
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showScreens(shown, QSize(900, 700)));
    // The only entry is already read, so switching the unread filter is enough to go between the
    // list with its footer and the empty text.
    NotificationCenterPanelModel& panel = open(page(Json::array({mention(3, 41, true)})));
    struct Case {
        const char* code;
        const char* footer;
        const char* empty;
    };
    // French is the default and comes last, so each round is a real change of language, including
    // the way back.
    const Case cases[] = {
        {"en", "Recent mentions, replies, friend requests and reminders.", "No unread notifications among recent items."},
        {"de", "Neue Erwähnungen, Antworten, Freundschaftsanfragen und Erinnerungen.",
         "Keine ungelesenen Benachrichtigungen unter den neuesten Einträgen."},
        {"fr", "Mentions, réponses, demandes d’amis et rappels récents.",
         "Aucune notification non lue dans les éléments récents."},
    };
    // An item that is not drawn gives a marker text, so the comparison fails with a readable
    // message and no null pointer is followed.
    const auto shownText = [&shown](const char* name) {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QQuickItem* item = inTree(shown.window.contentItem(), QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<not drawn>");
    };
    for (const Case& c : cases) {
        // The change of language is a coroutine, so it has to finish before the texts are read.
        // The screens stay the same throughout, which proves that existing items translate again.
        awaitTask(shown.language->setLanguage(QString::fromLatin1(c.code)));
        // The previous round left the filter on, and the footer can only be read with the list
        // showing.
        panel.setUnreadOnly(false);
        EXPECT_EQ(shownText("notification-footer"), QString::fromUtf8(c.footer)) << c.code;
        panel.setUnreadOnly(true);
        EXPECT_EQ(shownText("notification-empty"), QString::fromUtf8(c.empty)) << c.code;
    }
}

// Escape closes the centre as its close button does (it used to reach the window under it, and the next
// click only closed the centre).
TEST_F(CentreDialog, EscapeClosesTheCentre)
{
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showScreens(shown, QSize(900, 700)));
    // The window asks to be active so that the key press can reach the dialog's focus.
    shown.window.requestActivate();
    open(page(Json::array({mention(3, 41)})));
    // The dialog has to be up before the key is sent, otherwise Escape would find nothing to
    // close.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(notifications().centreOpen());
    QTest::keyClick(&shown.window, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(notifications().centreOpen());
}

// Markup in what the server says of a notification (its title and text) and of the notified message (its
// author and text) is shown as its characters in the centre and in the message's dialog, and its picture is
// never asked for.
TEST_F(CentreDialog, MarkupInTheRowsAndTheNotifiedMessageIsShownAsWrittenAndFetchesNothing)
{
    qv::test::MarkupProbe probe;
    // Without a listening probe, an empty list of requests at the end would prove nothing, so the
    // test stops here.
    ASSERT_TRUE(probe.listening());
    const std::string markup = probe.markupUtf8();
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showScreens(shown, QSize(900, 700)));
    // The mention carries the markup in its title and its body and the reminder in its title,
    // which makes the three plain texts expected below.
    Json row = mention(3, 41);
    row["title"] = markup;
    row["body"] = markup;
    Json event = reminder();
    event["title"] = markup;
    NotificationCenterPanelModel& panel = open(page(Json::array({row, event})));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qv::test::MarkupProbe::Shown centre = probe.texts(shown.window.contentItem());
    // `rich` has to be empty, and the minimum for `plain` shows that the texts were really drawn
    // and not just absent.
    EXPECT_EQ(centre.rich, QStringList());
    EXPECT_GE(centre.plain.size(), 3) << centre.plain.join(' ').toStdString();

    // The author and the body both carry the markup, so the message's dialog is tested on each
    // text the server supplies.
    const Json message = {{"id", 41}, {"author", markup}, {"body", markup}, {"created_at", "2026-04-30T10:00:00Z"}};
    server.queue(QStringLiteral("notification_target"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"item", row}, {"message", message}}));
    server.queue(QStringLiteral("read_notification"),
                 Reply::of(Json{{"available", true}, {"user_id", kUser}, {"marked_count", 1}}));
    tap(panel, QStringLiteral("m:41"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qv::test::MarkupProbe::Shown dialog = probe.texts(shown.window.contentItem());
    EXPECT_EQ(dialog.rich, QStringList());
    EXPECT_GE(dialog.plain.size(), 1) << dialog.plain.join(' ').toStdString();
    // The body is the message card's document, made from the escaped message: its characters are the markup.
    QQuickItem* body = qv::test::drawnItem(shown.window.contentItem(), QStringLiteral("notification-message-text"));
    // Checked before use, since the next lines follow the item's property to its document.
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText().contains(
        probe.markup()))
        << body->property("textDocument").value<QQuickTextDocument*>()->textDocument()->toPlainText().toStdString();
    // Asked last, once the centre and the message's dialog have both been drawn, so that a picture
    // requested by either would be in the list.
    EXPECT_EQ(probe.requestsBesidesASentinel(shown.engine, shown.window.contentItem()), QStringList());
}

} // namespace
