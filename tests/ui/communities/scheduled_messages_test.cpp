// Scheduled messages: the editor and the list over the real controller against the stand-in on loopback
// (schedule from a conversation, a retry with the same request id, the list, an edit, a cancel, the delivery
// of a due message into its room), and the editor's fields over a recording access in a fixed time zone.
#include "state/standin_controller_services.h"
#include "support/await_task.h"

#include "models/community_event_schedule.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/demo_seed.h"
#include "standin_server/standin_database.h"
#include "ui/communities/scheduled/scheduled_messages.h"

#include "core/detached_task.h"
#include "ui/communities/community_view_fixture.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace qv::communities {
namespace {

using qv::test::FixedZone;

QVariantMap rowWithId(const QVariantList& rows, qint64 id)
{
    for (const QVariant& row : rows) {
        if (row.toMap().value("id").toLongLong() == id)
            return row.toMap();
    }
    return {};
}

TEST(ScheduledMessageRules, BodyTimeStatusAndRequestId)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, one character
    struct BodyCase
    {
        QString body;
        bool accepted;
    };
    for (const BodyCase& c : {BodyCase{"", false}, BodyCase{" \t\r\n ", false}, BodyCase{" x ", true},
                              BodyCase{QString(2000, u'a'), true}, BodyCase{QString(2001, u'a'), false},
                              BodyCase{emoji.repeated(2000), true}, BodyCase{emoji.repeated(2001), false},
                              BodyCase{QString(1999, u'a') + QStringLiteral("  "), false}})
        EXPECT_EQ(scheduledBodyAccepted(c.body), c.accepted) << c.body.size();

    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    struct DelayCase
    {
        qint64 ms;
        bool accepted;
    };
    for (const DelayCase& c : {DelayCase{59999, false}, DelayCase{60000, true}, DelayCase{3600000, true},
                               DelayCase{2592000000LL, true}, DelayCase{2592000001LL, false}, DelayCase{-60000, false}})
        EXPECT_EQ(scheduledDelayAccepted(now, now.addMSecs(c.ms)), c.accepted) << c.ms;

    EXPECT_EQ(scheduledStatusLabel("pending"), QStringLiteral("En attente"));
    EXPECT_EQ(scheduledStatusLabel("sent"), QStringLiteral("Envoyé"));
    EXPECT_EQ(scheduledStatusLabel("cancelled"), QStringLiteral("Annulé"));
    EXPECT_EQ(scheduledStatusLabel("failed"), QStringLiteral("Échec"));
    EXPECT_EQ(scheduledStatusLabel("queued"), QStringLiteral("queued"));

    const QString first = newScheduledRequestId();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern("[0-9a-f]{24}")).match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, newScheduledRequestId());
}

// The editor against a recording access: what it sends, in a zone one hour ahead of UTC.
class ScheduledEditorFields : public ::testing::Test
{
public:
    FixedZone zone{"UTC-1"};
    FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    std::vector<std::pair<QString, Json>> sent;
    std::optional<QString> refuseWith;

    CommunityAccess access()
    {
        CommunityAccess a;
        a.memberId = [] { return std::optional<qint64>(5); };
        a.sessionGeneration = [] { return qint64(1); };
        a.action = [this](QString action, Json fields) -> QCoro::Task<Json> {
            sent.emplace_back(action, fields);
            if (refuseWith)
                throw QvApiException(*refuseWith);
            co_return Json::object();
        };
        return a;
    }
};

TEST_F(ScheduledEditorFields, AnEditKeepsTheServersInstantAndSendsNoRoom)
{
    // The server's time without a zone is UTC: shown as 18:30 here and sent back unchanged.
    ScheduledMessageEditorModel editor(access(), clock);
    editor.setExisting({{"id", 7}, {"body", "Salut"}, {"send_at", "2026-03-01 17:30:00"}, {"status", "pending"}});
    editor.open();
    EXPECT_EQ(editor.date().toLocalTime().time(), QTime(18, 30));
    EXPECT_EQ(editor.body(), QStringLiteral("Salut"));
    QSignalSpy saved(&editor, &ScheduledMessageEditorModel::saved);
    awaitTask(editor.saveNow());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, QStringLiteral("update_scheduled_message"));
    EXPECT_EQ(sent[0].second.dump(),
              Json({{"scheduled_id", 7}, {"type", nullptr}, {"room_id", nullptr}, {"body", "Salut"},
                    {"send_at", "2026-03-01T17:30:00.000Z"}, {"client_request_id", toStd(editor.requestId())},
                    {"expected_user_id", 5}})
                  .dump());
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(ScheduledEditorFields, ChecksRefuseBeforeSendingAndRetriesKeepTheRequestId)
{
    ScheduledMessageEditorModel editor(access(), clock);
    editor.setRoomType("public");
    editor.setRoomId(3);
    editor.setInitialBody(QString(2001, u'a'));
    editor.open();
    // A composer text over the limit is shown whole; saving refuses it.
    EXPECT_EQ(editor.body().size(), 2001);
    awaitTask(editor.saveNow());
    EXPECT_EQ(editor.errorText(), QStringLiteral("Saisissez un message de 1 à 2 000 caractères."));
    editor.setBody(QStringLiteral("  Bonjour\n"));
    // The default time is one hour after the form was shown: more than 59 minutes later it is too close.
    clock.setNowUtc(clock.nowUtc().addSecs(59 * 60 + 1));
    awaitTask(editor.saveNow());
    EXPECT_EQ(editor.errorText(), QStringLiteral("Choisissez un envoi entre une minute et 30 jours à l’avance."));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(editor.requestId().isEmpty());

    // The last selectable day, later in the day than now, is more than 30 days ahead.
    editor.setPicked(editor.lastDay(), 23, 59);
    awaitTask(editor.saveNow());
    EXPECT_EQ(editor.errorText(), QStringLiteral("Choisissez un envoi entre une minute et 30 jours à l’avance."));

    // 14:30 local is 13:30 UTC; the untrimmed text goes; a refused save keeps the form and the request id.
    editor.setPicked(QDate(2026, 3, 1), 14, 30);
    refuseWith = QStringLiteral("Vous ne pouvez pas écrire dans ce salon.");
    awaitTask(editor.saveNow());
    EXPECT_EQ(editor.errorText(), *refuseWith);
    refuseWith.reset();
    awaitTask(editor.saveNow());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, QStringLiteral("schedule_message"));
    const Json& fields = sent[1].second;
    EXPECT_EQ(fields.at("scheduled_id"), nullptr);
    EXPECT_EQ(fields.at("type"), "public");
    EXPECT_EQ(fields.at("room_id"), 3);
    EXPECT_EQ(fields.at("body"), "  Bonjour\n");
    EXPECT_EQ(fields.at("send_at"), "2026-03-01T13:30:00.000Z");
    EXPECT_EQ(sent[0].second.at("client_request_id"), fields.at("client_request_id"));
    EXPECT_EQ(toQString(fields.at("client_request_id")), editor.requestId());
    // A new editor makes a new id.
    ScheduledMessageEditorModel other(access(), clock);
    other.setInitialBody("x");
    other.open();
    awaitTask(other.saveNow());
    EXPECT_NE(toQString(sent.back().second.at("client_request_id")), editor.requestId());
}

class ScheduledMessagesAgainstStandin : public ::testing::Test
{
public:
    FixedZone zone{"UTC-1"};
    qv::test::StandinControllerServices services;
    QTemporaryDir data;
    qv::standin::StandinServer server{[this] {
        auto options = qv::test::standinOptions(data.path());
        options.now = [this] { return services.clock.nowUtc(); };
        return options;
    }()};
    QTemporaryDir cookies;
    std::unique_ptr<AppController> controller;
    qint64 roomId = 0;

    void SetUp() override
    {
        services.clock.setNowUtc(QDateTime(QDate::currentDate(), QTime(12, 0), Qt::UTC));
        ASSERT_NE(server.listenLoopback(0), 0);
        const auto accounts = qv::standin::seedDemo(server.service(), {QStringLiteral("camille pass 1"), QStringLiteral("noah pass 1")});
        controller = std::make_unique<AppController>(ServerClient::createWith(server.baseUrl().toString(), cookies.path()),
                                                     services.environment());
        awaitTask(controller->login(accounts[0].email, accounts[0].password, false));
        roomId = server.service().database().scalarInt(QStringLiteral("SELECT id FROM rooms WHERE name = 'Général'"));
    }
    qint64 roomMessagesWith(const QString& body)
    {
        QSqlQuery rows = server.service().database().exec(QStringLiteral("SELECT COUNT(*) FROM messages WHERE room_id = ? AND body = ?"),
                                                          {roomId, body});
        return rows.next() ? rows.value(0).toLongLong() : -1;
    }
};

TEST_F(ScheduledMessagesAgainstStandin, ScheduleListEditCancelAndDeliver)
{
    const CommunityAccess access = CommunityAccess::over(controller.get());
    ScheduledMessageEditorModel editor(access, services.clock);
    editor.setRoomType("public");
    editor.setRoomId(roomId);
    editor.setInitialBody(QStringLiteral(" À demain "));
    editor.open();
    // Sent twice with the same request id (a retry): the server keeps one entry.
    awaitTask(editor.saveNow());
    awaitTask(editor.saveNow());
    EXPECT_EQ(editor.errorText(), QString());
    EXPECT_EQ(server.service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM scheduled_messages")), 1);

    ScheduledMessagesModel list(access);
    EXPECT_TRUE(list.busy());
    list.open();
    awaitTask(list.load());
    ASSERT_EQ(list.rows().size(), 1);
    const QVariantMap row = list.rows().front().toMap();
    EXPECT_EQ(row.value("body").toString(), QStringLiteral(" À demain "));
    EXPECT_EQ(row.value("statusLabel").toString(), QStringLiteral("En attente"));
    EXPECT_TRUE(row.value("pending").toBool());
    // One hour after 12:00 UTC, shown in the zone one hour ahead.
    EXPECT_EQ(row.value("sendTime").toString(), QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 14:00"));

    // Edited from the list: the same entry, a new time two minutes ahead.
    ScheduledMessageEditorModel edit(access, services.clock);
    edit.setExisting(row.value("entry").toMap());
    edit.open();
    edit.setBody(QStringLiteral("Dans deux minutes"));
    const QDateTime soon = services.clock.nowUtc().addSecs(120).toLocalTime();
    edit.setPicked(soon.date(), soon.time().hour(), soon.time().minute());
    awaitTask(edit.saveNow());
    EXPECT_EQ(edit.errorText(), QString());
    awaitTask(list.load());
    EXPECT_EQ(rowWithId(list.rows(), row.value("id").toLongLong()).value("body").toString(), QStringLiteral("Dans deux minutes"));

    // A second one, cancelled: it never goes out.
    ScheduledMessageEditorModel second(access, services.clock);
    second.setRoomType("public");
    second.setRoomId(roomId);
    second.setInitialBody(QStringLiteral("Annulé avant l’heure"));
    second.open();
    awaitTask(second.saveNow());
    awaitTask(list.load());
    ASSERT_EQ(list.rows().size(), 2);
    const qint64 cancelled = list.rows().back().toMap().value("id").toLongLong();
    awaitTask(list.cancelNow(cancelled));
    EXPECT_FALSE(list.busy());
    EXPECT_EQ(rowWithId(list.rows(), cancelled).value("statusLabel").toString(), QStringLiteral("Annulé"));
    EXPECT_FALSE(rowWithId(list.rows(), cancelled).value("pending").toBool());

    // Past its time, the next request of anyone delivers it into the room, once.
    services.clock.setNowUtc(services.clock.nowUtc().addSecs(2 * 3600));
    awaitTask(list.load());
    EXPECT_EQ(rowWithId(list.rows(), row.value("id").toLongLong()).value("statusLabel").toString(), QStringLiteral("Envoyé"));
    awaitTask(list.load());
    EXPECT_EQ(roomMessagesWith(QStringLiteral("Dans deux minutes")), 1);
    EXPECT_EQ(roomMessagesWith(QStringLiteral("Annulé avant l’heure")), 0);
    // Nothing left to cancel.
    awaitTask(list.cancelNow(cancelled));
    EXPECT_FALSE(list.errorText().isEmpty());
}

TEST_F(ScheduledMessagesAgainstStandin, TheServerRefusesWhatTheEditorWouldRefuse)
{
    // Another client's request with a bad body or time is refused with the same texts; an empty list says so.
    const CommunityAccess access = CommunityAccess::over(controller.get());
    const qint64 member = *access.memberId();
    struct Case
    {
        Json body;
        Json sendAt;
        QString error;
    };
    const QString tooSoon = QvEventSchedule::utcText(services.clock.nowUtc().addSecs(30));
    const QString tooLate = QvEventSchedule::utcText(services.clock.nowUtc().addDays(31));
    for (const Case& c : {Case{"   ", "", "Saisissez un message de 1 à 2 000 caractères."},
                          Case{"ok", toStd(tooSoon), "Choisissez un envoi entre une minute et 30 jours à l’avance."},
                          Case{"ok", toStd(tooLate), "Choisissez un envoi entre une minute et 30 jours à l’avance."}}) {
        Json fields = {{"scheduled_id", nullptr}, {"type", "public"}, {"room_id", roomId}, {"body", c.body},
                       {"send_at", c.sendAt}, {"client_request_id", toStd(newScheduledRequestId())}, {"expected_user_id", member}};
        try {
            awaitTask(access.action(QStringLiteral("schedule_message"), fields));
            ADD_FAILURE() << "accepted " << fields.dump();
        } catch (const QvApiException& error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
    ScheduledMessagesModel list(access);
    list.open();
    awaitTask(list.load());
    EXPECT_TRUE(list.empty());
}

// The dialogs as members reach them: the composer's opener over a view in a window root, then the list.
class ScheduledMessagesView : public ScheduledMessagesAgainstStandin, public qv::test::CommunityWindow
{
public:
    void TearDown() override
    {
        view.reset();
        CommunityAccess::setDefault({});
    }
    void show()
    {
        // The editor QML makes reads the access's clock: the stand-in's, so that its time stays one hour ahead of
        // the server's at any time of day (with the system's it was in the server's past late in the day).
        CommunityAccess access = CommunityAccess::over(controller.get());
        access.clock = &services.clock;
        CommunityAccess::setDefault(access);
        showView("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot { width: 1000; height: 700; "
                 "initialPage: Component { Item { objectName: \"composer-view\" } } }",
                 "qrc:/scheduled-test/View.qml");
    }
};

TEST_F(ScheduledMessagesView, TheComposersEditorSchedulesAndTheListCancels)
{
    show();
    std::optional<bool> scheduled;
    auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<bool> shown = showScheduledMessageEditor(item("composer-view"), QStringLiteral(" Salut "), {},
                                                             QStringLiteral("public"), roomId);
        scheduled = co_await shown;
    };
    qv::startDetached(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("scheduled-editor") != nullptr; }, 3000));
    EXPECT_EQ(item("scheduled-editor-body")->property("text").toString(), QStringLiteral(" Salut "));
    EXPECT_FALSE(item("scheduled-editor-date")->property("text").toString().isEmpty());
    // The date button's calendar and the picker's month arrows are tinted pictures, no character of the symbol
    // blocks.
    EXPECT_TRUE(qv::test::drawsSvgPicture(item("scheduled-editor-date")));
    EXPECT_EQ(qv::test::symbolsIn(item("scheduled-editor")), QString());
    click(item("scheduled-editor-date"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("schedule-date-picker") != nullptr; }, 3000));
    for (const char* name : {"schedule-date-previous", "schedule-date-next"})
        EXPECT_TRUE(qv::test::drawsSvgPicture(item(name))) << name;
    // Drawn with no text, the arrows are named for screen readers and by their tooltips (both were empty).
    const auto attached = [&](const char* name, const char* type, const char* property) {
        for (QObject* child : item(name)->children())
            if (child->inherits(type))
                return child->property(property).toString().toStdString();
        return std::string("<none>");
    };
    for (const auto& [name, label] : {std::pair{"schedule-date-previous", "Mois précédent"}, std::pair{"schedule-date-next", "Mois suivant"}}) {
        EXPECT_EQ(attached(name, "QQuickAccessibleAttached", "name"), label) << name;
        EXPECT_EQ(attached(name, "QQuickHoverHandler", "text"), label) << name;
    }
    EXPECT_EQ(qv::test::symbolsIn(item("schedule-date-picker")), QString());
    click(item("schedule-date-cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("schedule-date-picker") == nullptr; }, 3000));
    click(item("scheduled-editor-save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduled.has_value(); }, 5000));
    EXPECT_TRUE(*scheduled);
    EXPECT_EQ(roomMessagesWith(QStringLiteral(" Salut ")), 0);

    ScheduledMessagesOpener opener;
    ASSERT_TRUE(opener.showList(item("composer-view")));
    const qint64 id = server.service().database().scalarInt(QStringLiteral("SELECT id FROM scheduled_messages"));
    const QString cardName = QStringLiteral("scheduled-card-%1").arg(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(cardName) != nullptr; }, 5000));
    EXPECT_EQ(item("scheduled-status", item(cardName))->property("text").toString(), QStringLiteral("En attente"));
    click(item("scheduled-cancel", item(cardName)));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* card = item(cardName);
        return card && item("scheduled-status", card)->property("text").toString() == QStringLiteral("Annulé");
    }, 5000));
    // No buttons once it is not pending.
    ASSERT_TRUE(item("scheduled-cancel", item(cardName)));
    EXPECT_FALSE(item("scheduled-cancel", item(cardName))->isVisible());
}

} // namespace
} // namespace qv::communities
