// Community events: the card's texts and its one-action-at-a-time rule, the panel's create button and filter,
// and the editor's fields, over a recording access in fixed time zones; then the whole path over the real
// controller against the stand-in on loopback (create with an icon, join with a reminder that reaches the
// notification centre, change, leave, delete).
#include "state/standin_controller_services.h"
#include "support/await_task.h"

#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "ui/communities/events/community_events.h"
#include "ui/conversations/room/room_tools_context.h"

#include "ui/communities/community_access.h"
#include "ui/communities/community_view_fixture.h"
#include "ui/foundation/qv_navigator.h"

#include <QImage>
#include <QScopeGuard>
#include <QTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <qcoro/qcorosignal.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace qv::communities {
namespace {

using qv::test::FixedZone;
const char* const kParis = qv::test::kParisZone;

TEST(CommunityEventTexts, ReminderParticipantsAndDate)
{
    struct Reminder
    {
        qint64 minutes;
        const char* text;
    };
    for (const Reminder& c : {Reminder{0, "Inscrit · sans rappel"}, Reminder{-5, "Inscrit · sans rappel"},
                              Reminder{1, "Inscrit · rappel 1 min"}, Reminder{59, "Inscrit · rappel 59 min"},
                              Reminder{60, "Inscrit · rappel 1 h"}, Reminder{90, "Inscrit · rappel 1 h"},
                              Reminder{1440, "Inscrit · rappel 24 h"}})
        EXPECT_EQ(eventReminderText(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
    EXPECT_EQ(eventParticipantsText(0), QStringLiteral("0 participant"));
    EXPECT_EQ(eventParticipantsText(1), QStringLiteral("1 participant"));
    EXPECT_EQ(eventParticipantsText(2), QStringLiteral("2 participants"));
    EXPECT_EQ(eventReminderValues(), (std::vector<qint64>{0, 5, 15, 30, 60, 1440}));

    FixedZone zone(kParis);
    // Tuesday 5 March 2024, 17:30 UTC is 18:30 in Paris; a start without a zone is UTC.
    EXPECT_EQ(eventDateLabel(Json("2024-03-05T17:30:00Z")), QStringLiteral("mar. 05/03 · 18:30"));
    EXPECT_EQ(eventDateLabel(Json("2024-03-05 17:30:00")), QStringLiteral("mar. 05/03 · 18:30"));
    EXPECT_EQ(eventDateLabel(Json("bientôt")), QStringLiteral("bientôt"));
}

// What the screens ask of the application, recorded; the controller's lists as the test sets them.
struct RecordingEvents
{
    std::vector<Json> events;
    std::vector<Json> servers;
    std::vector<Json> channels;
    bool workspace = true;
    std::vector<std::pair<QString, Json>> sent;
    std::optional<QString> refuseWith;
    // While set, every action waits until the test opens the gate.
    bool hold = false;
    std::unique_ptr<QTimer> gate;

    QCoro::Task<void> record(QString action, Json fields)
    {
        sent.emplace_back(action, fields);
        if (hold) {
            gate = std::make_unique<QTimer>();
            gate->setSingleShot(true);
            co_await qCoro(gate.get(), &QTimer::timeout);
        }
        if (refuseWith)
            throw QvApiException(*refuseWith);
    }

    CommunityEventsAccess access()
    {
        CommunityEventsAccess a;
        a.events = [this] { return events; };
        a.servers = [this] { return servers; };
        a.voiceChannels = [this] { return channels; };
        a.workspaceOn = [this] { return workspace; };
        a.join = [this](qint64 id, qint64 minutes) { return record("join", {{"event_id", id}, {"reminder_minutes", minutes}}); };
        a.leave = [this](qint64 id) { return record("leave", {{"event_id", id}}); };
        a.remove = [this](qint64 id) { return record("delete", {{"event_id", id}}); };
        a.save = [this](Json fields, std::optional<qint64> id) {
            if (id)
                fields["event_id"] = *id;
            return record(id ? "update" : "create", fields);
        };
        a.joinVoice = [this](Json channel) { return record("voice", channel); };
        return a;
    }
};

Json server(qint64 id, const char* name, bool manage)
{
    return Json{{"id", id}, {"name", name}, {"permissions", {{"can_manage_events", manage}}}};
}

TEST(CommunityEventCard, OneActionAtATimeAndWhatEachSends)
{
    RecordingEvents app;
    app.channels = {Json{{"id", 9}, {"name", "Scène"}, {"server_id", 1}}};
    CommunityEventCardModel card(app.access());
    card.setEvent({{"id", 4}, {"title", "Soirée"}, {"voice_channel_id", 9}, {"joined", false}});
    EXPECT_EQ(card.reminderText(), QStringLiteral("Inscrit · rappel 15 min")); // a missing reminder reads 15

    // Held: a second tap on any action while the first runs sends nothing.
    app.hold = true;
    card.join();
    EXPECT_TRUE(card.busy());
    card.leave();
    card.setReminder(60);
    card.joinVoice();
    card.remove();
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0].second.dump(), Json({{"event_id", 4}, {"reminder_minutes", 15}}).dump());
    app.hold = false;
    app.gate->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 1000));

    // A server error is shown as its message; the flag is cleared.
    QSignalSpy notices(&card, &CommunityEventCardModel::notice);
    app.refuseWith = QStringLiteral("Événement introuvable.");
    awaitTask(card.run([&] { return app.access().leave(4); }));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Événement introuvable."));
    EXPECT_FALSE(card.busy());
    app.refuseWith.reset();

    // The voice chip joins the listed channel; one the controller does not list leaves it inert.
    card.joinVoice();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.sent.back().first, QStringLiteral("voice"));
    const size_t before = app.sent.size();
    card.setEvent({{"id", 4}, {"voice_channel_id", 77}});
    card.joinVoice();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.sent.size(), before);
    EXPECT_EQ(card.title(), QStringLiteral("Événement"));
}

TEST(CommunityEventsPanel, CreateButtonAndServerFilter)
{
    RecordingEvents app;
    app.events = {Json{{"id", 1}, {"server_id", 1}}, Json{{"id", 2}, {"server_id", 2}}};
    app.servers = {server(1, "Atelier", false), server(2, "Club", true)};
    CommunityEventsPanelModel panel(app.access());
    EXPECT_TRUE(panel.canCreate()); // some server grants it
    EXPECT_EQ(panel.events().size(), 2);
    panel.setServerIds({1});
    EXPECT_FALSE(panel.canCreate()); // not that one
    ASSERT_EQ(panel.events().size(), 1);
    EXPECT_EQ(panel.events()[0].toMap().value("id").toLongLong(), 1);
    EXPECT_EQ(panel.initialServerId(), 1);
    panel.setServerIds({3});
    EXPECT_TRUE(panel.events().isEmpty());
    app.workspace = false;
    EXPECT_TRUE(panel.canCreate()); // without the workspace, everyone
}

class CommunityEventEditorFields : public ::testing::Test
{
public:
    FixedZone zone{kParis};
    RecordingEvents app;

    void SetUp() override
    {
        app.servers = {server(1, "Atelier", true), server(2, "Club", true), server(3, "Lecture", false)};
        app.channels = {Json{{"id", 10}, {"name", "Scène"}, {"server_id", 1}, {"permissions", {{"can_connect", true}}}},
                        Json{{"id", 11}, {"name", "Coulisses"}, {"server_id", 1}, {"permissions", {{"can_connect", false}}}},
                        Json{{"id", 20}, {"name", "Salon"}, {"server_id", 2}, {"permissions", {{"can_connect", true}}}},
                        Json{{"id", 30}, {"name", "Sans droits"}, {"server_id", 2}}};
    }
};

TEST_F(CommunityEventEditorFields, StartIsCheckedAsLocalTimeAndSentInUtc)
{
    CommunityEventEditorModel editor(app.access());
    editor.open();
    EXPECT_EQ(editor.serverId(), 1); // the first managed server
    QSignalSpy notices(&editor, &CommunityEventEditorModel::notice);
    // No 29 February in 2025, a blank for "T", a time the clocks skip.
    for (const char* bad : {"2025-02-29T10:00", "2025-06-01 10:00", "2025-03-30T02:30", ""}) {
        editor.setStartsAt(QString::fromLatin1(bad));
        awaitTask(editor.saveNow());
    }
    EXPECT_EQ(notices.count(), 4);
    for (const QList<QVariant>& notice : notices)
        EXPECT_EQ(notice[0].toString(), QStringLiteral("Indiquez une date locale valide au format YYYY-MM-DDTHH:MM."));
    EXPECT_TRUE(app.sent.empty());
    EXPECT_FALSE(editor.saving());

    editor.setTitle(QStringLiteral("  Soirée  "));
    editor.setStartsAt(QStringLiteral("2025-06-01T10:00"));
    editor.chooseVoice(1);
    app.refuseWith = QStringLiteral("Refusé.");
    awaitTask(editor.saveNow());
    app.refuseWith.reset();
    awaitTask(editor.saveNow());
    ASSERT_EQ(app.sent.size(), 2u);
    const Json& fields = app.sent[1].second;
    EXPECT_EQ(app.sent[1].first, QStringLiteral("create"));
    EXPECT_EQ(fields.at("server_id"), 1);
    EXPECT_EQ(fields.at("title"), "Soirée");
    EXPECT_EQ(fields.at("starts_at"), "2025-06-01T08:00:00.000Z");
    EXPECT_EQ(fields.at("ends_at"), "");
    EXPECT_EQ(fields.at("voice_channel_id"), 10);
    // The same creation id for every attempt of this editor.
    EXPECT_EQ(app.sent[0].second.at("client_request_id"), fields.at("client_request_id"));
    EXPECT_EQ(toQString(fields.at("client_request_id")).size(), 24);
}

TEST_F(CommunityEventEditorFields, ServersChannelsAndAnExistingEvent)
{
    CommunityEventEditorModel editor(app.access());
    editor.setInitialServerId(2);
    editor.open();
    EXPECT_EQ(editor.serverId(), 2);
    // Managed servers only; channels of that server the member may connect to.
    EXPECT_EQ(editor.serverRows().size(), 2);
    ASSERT_EQ(editor.voiceRows().size(), 2);
    EXPECT_EQ(editor.voiceRows()[1].toMap().value("value").toLongLong(), 20);
    editor.chooseVoice(1);
    EXPECT_EQ(editor.voiceChannelId(), 20);
    // Another organiser: the voice channel goes back to none.
    editor.chooseServer(0);
    EXPECT_EQ(editor.serverId(), 1);
    EXPECT_EQ(editor.voiceChannelId(), 0);
    EXPECT_EQ(editor.voiceIndex(), 0);

    // An existing event: its start in local time without seconds, its server fixed, its end and an
    // unoffered channel sent back unchanged.
    CommunityEventEditorModel edit(app.access());
    edit.setEvent({{"id", 8}, {"server_id", 2}, {"title", "Club"}, {"starts_at", "2025-06-01 08:00:45"},
                   {"ends_at", "2025-06-01T10:00:00Z"}, {"voice_channel_id", 30}, {"icon_path", "uploads/chat/a.png"}});
    edit.open();
    EXPECT_EQ(edit.startsAt(), QStringLiteral("2025-06-01T10:00"));
    EXPECT_EQ(edit.voiceIndex(), -1);
    edit.chooseServer(0);
    EXPECT_EQ(edit.serverId(), 2);
    awaitTask(edit.saveNow());
    ASSERT_EQ(app.sent.size(), 1u);
    const Json& fields = app.sent[0].second;
    EXPECT_EQ(app.sent[0].first, QStringLiteral("update"));
    EXPECT_EQ(fields.at("event_id"), 8);
    EXPECT_EQ(fields.at("starts_at"), "2025-06-01T08:00:00.000Z");
    EXPECT_EQ(fields.at("ends_at"), "2025-06-01T10:00:00Z");
    EXPECT_EQ(fields.at("voice_channel_id"), 30);
    EXPECT_EQ(fields.at("icon_path"), "uploads/chat/a.png");
    EXPECT_FALSE(fields.contains("client_request_id"));

    // Without the workspace: no organiser is sent, every channel is offered.
    app.workspace = false;
    CommunityEventEditorModel plain(app.access());
    plain.open();
    EXPECT_EQ(plain.voiceRows().size(), 5);
    plain.setStartsAt(QStringLiteral("2025-06-01T10:00"));
    awaitTask(plain.saveNow());
    EXPECT_FALSE(app.sent.back().second.contains("server_id"));
}

class CommunityEventsAgainstStandin : public ::testing::Test
{
public:
    qv::test::StandinControllerServices services;
    QTemporaryDir data;
    qv::standin::StandinServer server{[this] {
        auto options = qv::test::standinOptions(data.path());
        options.serverWorkspaces = true;
        options.now = [this] { return services.clock.nowUtc(); };
        return options;
    }()};
    QTemporaryDir cookies;
    QList<qv::standin::DemoAccount> accounts;
    std::unique_ptr<AppController> controller;

    void SetUp() override
    {
        services.clock.setNowUtc(QDateTime(QDate::currentDate(), QTime(9, 0), Qt::UTC));
        ASSERT_NE(server.listenLoopback(0), 0);
        accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("camille pass 1"), QStringLiteral("noah pass 1")});
        controller = std::make_unique<AppController>(ServerClient::createWith(server.baseUrl().toString(), cookies.path()),
                                                     services.environment());
        awaitTask(controller->login(accounts[0].email, accounts[0].password, false));
        awaitTask(controller->refreshAll());
    }
    const Json* eventTitled(const QString& title)
    {
        for (const Json& event : controller->communityEvents())
            if (toQString(event.value("title", Json(""))) == title)
                return &event;
        return nullptr;
    }
};

TEST_F(CommunityEventsAgainstStandin, CreateJoinRemindAndDelete)
{
    // The demo events: one of them in a voice channel, already joined with a one-hour reminder.
    ASSERT_EQ(server.service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM community_events")), 3);
    ASSERT_EQ(controller->communityEvents().size(), 3u);
    const Json* demo = eventTitled(QStringLiteral("Soirée démo de la semaine"));
    ASSERT_NE(demo, nullptr);
    EXPECT_GT(demo->value("voice_channel_id", 0), 0);
    EXPECT_EQ(demo->value("joined", false), true);

    const CommunityEventsAccess access = CommunityEventsAccess::over(controller.get());
    CommunityEventEditorModel editor(access);
    editor.open();
    ASSERT_GT(editor.serverId(), 0);
    QTemporaryDir pictures;
    const QString icon = pictures.filePath("icon.png");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(icon));
    editor.setTitle(QStringLiteral("Répétition"));
    const QDateTime start = services.clock.nowUtc().addSecs(3 * 3600).toLocalTime();
    editor.setStartsAt(start.toString(QStringLiteral("yyyy-MM-ddTHH:mm")));
    const QString stored = awaitTask(access.upload(icon, false));
    EXPECT_TRUE(stored.startsWith("uploads/"));
    QSignalSpy saved(&editor, &CommunityEventEditorModel::saved);
    QSignalSpy notices(&editor, &CommunityEventEditorModel::notice);
    awaitTask(editor.saveNow());
    EXPECT_EQ(notices.count(), 0) << (notices.isEmpty() ? QString() : notices[0][0].toString()).toStdString();
    EXPECT_EQ(saved.count(), 1);
    const Json* made = eventTitled(QStringLiteral("Répétition"));
    ASSERT_NE(made, nullptr);
    const qint64 id = made->value("id", 0);
    EXPECT_EQ(made->value("can_manage", false), true);
    EXPECT_EQ(made->value("participant_count", -1), 0);

    // Joined from the card: the reminder the member picks comes back, and reaches the notification centre
    // once its time has come.
    CommunityEventCardModel card(access);
    card.setEvent(jsonToVariant(*made).toMap());
    awaitTask(card.run([&] { return access.join(id, 60); }));
    made = eventTitled(QStringLiteral("Répétition"));
    ASSERT_NE(made, nullptr);
    card.setEvent(jsonToVariant(*made).toMap());
    EXPECT_TRUE(card.joined());
    EXPECT_EQ(card.reminderText(), QStringLiteral("Inscrit · rappel 1 h")) << made->dump();
    EXPECT_EQ(card.participantsText(), QStringLiteral("1 participant"));
    const auto reminders = [&] {
        return server.service().database().scalarInt(
            QStringLiteral("SELECT COUNT(*) FROM notifications WHERE kind = 'event_reminder' AND id LIKE ?"),
            {QStringLiteral("e:%1:%").arg(id)});
    };
    awaitTask(controller->refreshAll());
    EXPECT_EQ(reminders(), 0);
    services.clock.setNowUtc(services.clock.nowUtc().addSecs(2 * 3600 + 60));
    awaitTask(controller->refreshAll());
    EXPECT_EQ(reminders(), 1);

    awaitTask(card.run([&] { return access.leave(id); }));
    EXPECT_EQ(eventTitled(QStringLiteral("Répétition"))->value("joined", true), false);
    awaitTask(card.run([&] { return access.remove(id); }));
    EXPECT_EQ(eventTitled(QStringLiteral("Répétition")), nullptr);
}

// The panel as the community page shows it, in a window root whose navigator shows the editor, over the
// same controller: a tap signs up with 15 minutes, the editor creates an event that the panel then shows.
constexpr const char* kPanelSource = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Communities
QvWindowRoot {
    width: 1000; height: 700
    initialPage: Component {
        Flickable {
            contentHeight: panel.implicitHeight
            CommunityEventsPanel { id: panel; width: 600; session: testController }
        }
    }
}
)";

class CommunityEventsPanelView : public CommunityEventsAgainstStandin, public qv::test::CommunityWindow
{
public:
    void show()
    {
        engine.rootContext()->setContextProperty(QStringLiteral("testController"), controller.get());
        showView(kPanelSource, "qrc:/events-test/View.qml");
    }
};

TEST_F(CommunityEventsPanelView, SignUpFromTheCardAndCreateFromTheEditor)
{
    show();
    const Json* other = eventTitled(QStringLiteral("Atelier accessibilité"));
    ASSERT_NE(other, nullptr);
    const QString card = QStringLiteral("community-event-card-%1").arg(other->value("id", 0));
    QQuickItem* cardItem = item(card);
    ASSERT_TRUE(cardItem);
    EXPECT_EQ(textOf("community-events-create"), QStringLiteral("Créer un événement"));
    EXPECT_TRUE(qv::test::drawsSvgPicture(item("community-events-create")));
    QQuickItem* main = qv::test::drawnItem(cardItem, QStringLiteral("community-event-main"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->property("text").toString(), QStringLiteral("Participer · rappel 15 min"));
    QMetaObject::invokeMethod(main, "clicked");
    // The list comes back from the server and the panel makes its cards again.
    const auto mainText = [&] {
        QQuickItem* found = item(card) ? qv::test::drawnItem(item(card), QStringLiteral("community-event-main")) : nullptr;
        return found ? found->property("text").toString() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainText() == QStringLiteral("Ne plus participer"); }, 5000));
    QQuickItem* chip = qv::test::drawnItem(item(card), QStringLiteral("community-event-reminder"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->property("text").toString(), QStringLiteral("Inscrit · rappel 15 min"));

    click("community-events-create");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("community-event-editor") != nullptr; }, 2000));
    item("community-event-title-field")->setProperty("text", QStringLiteral("Jam du jeudi"));
    item("community-event-start")->setProperty("text", QStringLiteral("2025-02-29T10:00"));
    click("community-event-save");
    QvNavigator* navigator = QvNavigator::of(item("community-event-editor"));
    ASSERT_TRUE(navigator);
    EXPECT_EQ(navigator->notice(), QStringLiteral("Indiquez une date locale valide au format YYYY-MM-DDTHH:MM."));
    const QDateTime start = services.clock.nowUtc().addDays(3).toLocalTime();
    item("community-event-start")->setProperty("text", start.toString(QStringLiteral("yyyy-MM-ddTHH:mm")));
    click("community-event-save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventTitled(QStringLiteral("Jam du jeudi")) != nullptr; }, 5000));
    const Json* made = eventTitled(QStringLiteral("Jam du jeudi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("community-event-card-%1").arg(made->value("id", 0))) != nullptr; }, 3000));
}

// The welcome page's event dialog, on the navigator of a window root over the same controller: its card's
// "Modifier" opens the editor for that event over it (the dialog was a popup of its own, outside the
// navigator, where the card's menu and editor opened nothing).
constexpr const char* kWelcomeSource = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Shell
QvWindowRoot {
    width: 1000; height: 700
    initialPage: Component { Item { objectName: "welcome-view" } }
    WelcomeEventDialog { objectName: "welcome-opener" }
}
)";

TEST_F(CommunityEventsPanelView, TheWelcomeEventDialogsCardOpensTheEditor)
{
    qv::conversations::roomTools().controller = controller.get();
    CommunityEventsAccess::setDefault(CommunityEventsAccess::over(controller.get()));
    const auto reset = qScopeGuard([] {
        qv::conversations::roomTools() = qv::conversations::RoomToolsContext{};
        CommunityEventsAccess::setDefault({});
    });
    showView(kWelcomeSource, "qrc:/events-test/Welcome.qml");
    const Json* event = eventTitled(QStringLiteral("Atelier accessibilité"));
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->value("can_manage", false), true);
    QObject* opener = view->findChild<QObject*>(QStringLiteral("welcome-opener"));
    ASSERT_TRUE(opener);
    opener->setProperty("context", QVariant::fromValue<QObject*>(item("welcome-view")));
    QMetaObject::invokeMethod(opener, "openFor", Q_ARG(QVariant, event->value("id", 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("welcome-event-dialog") != nullptr; }, 2000));
    QQuickItem* card = item(QStringLiteral("community-event-card-%1").arg(event->value("id", 0)), item("welcome-event-dialog"));
    ASSERT_TRUE(card);
    // The dialog's close button and the card's marks (its menu, the place) are tinted pictures, no character of
    // the symbol blocks.
    EXPECT_EQ(qv::test::symbolsIn(card) + qv::test::symbolsIn(item("welcome-event-close")), QString());
    EXPECT_TRUE(qv::test::drawsSvgPicture(item("welcome-event-close")));
    EXPECT_TRUE(qv::test::drawsSvgPicture(item("community-event-options", card)));
    ASSERT_TRUE(item("community-event-location", card));
    EXPECT_TRUE(qv::test::drawsSvgPicture(item("community-event-location", card)->parentItem()));

    click(item("community-event-options", card));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* entry = item("qvMenuItem0");
        return entry && entry->isVisible() && entry->opacity() == 1.0;
    }, 2000));
    QTest::qWait(300); // the menu's opening runs out before a click
    QQuickItem* entry = item("qvMenuItem0");
    EXPECT_EQ(entry->property("label").toString(), QStringLiteral("Modifier"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, entry->mapToScene(QPointF(20, entry->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("community-event-editor") != nullptr; }, 3000));
    EXPECT_EQ(textOf("community-event-title-field"), QStringLiteral("Atelier accessibilité"));
    // Escape leaves the editor, then the event dialog, as their buttons do.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("community-event-editor") == nullptr; }, 3000));
    EXPECT_TRUE(item("welcome-event-dialog"));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("welcome-event-dialog") == nullptr; }, 3000));
}

// The other community screens, each shown as members reach it over the same controller, with what makes its
// marks appear (a managed advertisement with a link, a server tag and a tag card whose pictures fail to load,
// the feature editor for the entrance sound and for a server's tag): every mark is a tinted picture, and no
// text lays out a character of the symbol blocks (each was drawn from another family).
constexpr const char* kMarksSource = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Communities
QvWindowRoot {
    id: root
    width: 1000; height: 700
    initialPage: Component {
        Column {
            objectName: "marks-view"
            ServerTagBadge {
                memberId: 1
                tag: ({ server_id: 1, label: "ATQ", server_name: "Atelier", icon_path: "uploads/server-tags/" + "0".repeat(48) + ".png" })
            }
            ServerTagPreviewCard {
                objectName: "marks-tag-card"
                width: 420
                card: ({ name: "Atelier", hasIcon: true, iconSource: "qrc:/absent/icon.png" })
            }
        }
    }
    property Component details: Component { AdvertisementDetailsDialog {} }
    property Component adEditor: Component { AdvertisementDialog {} }
    property Component features: Component { FeatureEditorDialog {} }
    function open(context, which, properties) {
        return Qv.showDialog(context, which === "details" ? details : which === "editor" ? adEditor : features,
                             { properties: properties })
    }
}
)";

TEST_F(CommunityEventsPanelView, TheCommunityScreensDrawTheirMarksAsPictures)
{
    CommunityAccess::setDefault(CommunityAccess::over(controller.get()));
    const auto reset = qScopeGuard([] { CommunityAccess::setDefault({}); });
    showView(kMarksSource, "qrc:/events-test/Marks.qml");
    QQuickItem* page = item("marks-view");
    ASSERT_TRUE(page);
    for (const char* name : {"server-tag-badge", "marks-tag-card"}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return qv::test::drawsSvgPicture(item(name)); }, 5000)) << name;
        EXPECT_EQ(qv::test::symbolsIn(item(name)), QString()) << name;
    }
    const qint64 serverId = controller->servers().empty() ? 0 : controller->servers().front().value("id", qint64(0));
    struct Case
    {
        const char* which;
        QVariantMap properties;
        const char* dialog;
        std::vector<const char*> marked;
    };
    const Case cases[] = {
        {"details",
         {{"card", QVariantMap{{"id", 1}, {"title", "Atelier"}, {"canManage", true}, {"link", "https://example.org/a"}}}},
         "advertisement-details",
         {"advertisement-edit", "advertisement-delete", "advertisement-open-link"}},
        {"editor", {}, "advertisement-editor", {"advertisement-icon", "advertisement-banner"}},
        {"features", {{"feature", "entrance"}}, "feature-editor", {"feature-editor-sound"}},
        {"features", {{"feature", "tag"}, {"server", QVariantMap{{"id", serverId}}}}, "feature-editor", {"feature-editor-icon"}},
    };
    for (const Case& c : cases) {
        QVariant route;
        QMetaObject::invokeMethod(view.get(), "open", Q_RETURN_ARG(QVariant, route), Q_ARG(QVariant, QVariant::fromValue<QObject*>(page)),
                                  Q_ARG(QVariant, QString::fromLatin1(c.which)), Q_ARG(QVariant, c.properties));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(QString::fromLatin1(c.dialog)) != nullptr; }, 3000)) << c.dialog;
        QQuickItem* dialog = item(QString::fromLatin1(c.dialog));
        for (const char* name : c.marked)
            EXPECT_TRUE(QTest::qWaitFor([&] { return qv::test::drawsSvgPicture(item(QString::fromLatin1(name), dialog)); }, 3000))
                << c.dialog << " " << name;
        EXPECT_EQ(qv::test::symbolsIn(dialog), QString()) << c.dialog;
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(QString::fromLatin1(c.dialog)) == nullptr; }, 3000)) << c.dialog;
    }
}

// The advertisement editor as the advertising page opens it, in a 1280 × 720 window and in the 600 logical
// pixels that window leaves at a 120 % interface scale: scrolled to its end, the icon and banner buttons lie
// whole inside the dialog's scroll area and the window (the scroll area kept 440 high and ran under the
// dialog's buttons: its end was out of reach).
TEST_F(CommunityEventsPanelView, TheAdvertisementEditorScrollsToItsLastRowWhole)
{
    CommunityAccess::setDefault(CommunityAccess::over(controller.get()));
    const auto reset = qScopeGuard([] { CommunityAccess::setDefault({}); });
    showView(R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Communities
QvWindowRoot {
    width: 1280; height: 720
    initialPage: Component { Item { objectName: "ad-view" } }
    property Component adEditor: Component { AdvertisementDialog {} }
    function open(context, entry) { return Qv.showDialog(context, adEditor, { properties: { entry: entry } }) }
}
)", "qrc:/events-test/AdEditor.qml");
    const QString lines = QStringLiteral("Une ligne de texte assez longue pour passer à la suivante dans le champ.\n").repeated(6);
    // A new one (short fields) and one changed, its fields full: the editor then scrolls.
    const QVariantMap entries[] = {{}, {{"id", 5}, {"title", "Atelier"}, {"description", lines}, {"body", lines},
                                        {"link_url", "https://example.org/a"}}};
    for (const int height : {720, 600})
    for (const QVariantMap& entry : entries) {
        SCOPED_TRACE(entry.isEmpty() ? "new" : "changed");
        SCOPED_TRACE(height);
        window.resize(1280, height);
        view->setSize({1280.0, qreal(height)});
        pump();
        QVariant route;
        QMetaObject::invokeMethod(view.get(), "open", Q_RETURN_ARG(QVariant, route),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(item("ad-view"))), Q_ARG(QVariant, entry));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("advertisement-banner") != nullptr; }, 3000));
        QTest::qWait(400); // the opening transition runs out
        QQuickItem* dialog = item("advertisement-editor");
        QQuickItem* scroll = item("advertisement-fields");
        scroll = scroll ? scroll->property("contentItem").value<QQuickItem*>() : item("advertisement-banner");
        while (scroll && !scroll->inherits("QQuickFlickable"))
            scroll = scroll->parentItem();
        ASSERT_TRUE(dialog && scroll);
        const qreal end = std::max<qreal>(0, scroll->property("contentHeight").toReal() - scroll->height());
        scroll->setProperty("contentY", end);
        pump();
        // What shows of the fields: inside the scroll area, the dialog and the window, above the dialog's buttons.
        QQuickItem* cancel = item("advertisement-cancel");
        ASSERT_TRUE(cancel);
        QRectF visible = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()))
                             .intersected(dialog->mapRectToScene(QRectF(0, 0, dialog->width(), dialog->height())))
                             .intersected(QRectF(0, 0, window.width(), window.height()));
        visible.setBottom(std::min(visible.bottom(), cancel->mapToScene(QPointF(0, 0)).y()));
        for (const char* name : {"advertisement-icon", "advertisement-banner"}) {
            QQuickItem* button = item(QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            const QRectF drawn = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            EXPECT_TRUE(visible.contains(drawn)) << name << " at " << drawn.y() << "–" << drawn.bottom() << ", visible "
                                                << visible.y() << "–" << visible.bottom();
        }
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("advertisement-editor") == nullptr; }, 3000));
    }
}

} // namespace
} // namespace qv::communities
