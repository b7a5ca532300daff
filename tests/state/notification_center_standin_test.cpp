// The notification centre against the stand-in server on loopback: a member reads only their own entries,
// marks them read (one or several at a time) and finds what an entry points to.
#include "core/fake_clock.h"
#include "models/qv_user.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "standin_controller_services.h"
#include "standin_server/standin_server.h"
#include "state/notifications/notification_center_controller.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using qv::Json;

// Runs registration, listing, marking and target lookup over real HTTP, with the data placed
// directly in the server's service.
TEST(NotificationCenterAgainstStandin, AMemberReadsAndMarksOnlyTheirOwnEntries)
{
    QTemporaryDir data;
    QTemporaryDir aliceCookies;
    qv::standin::StandinOptions options = qv::test::standinOptions(data.path());
    // A fixed time lets createdAt be compared exactly.
    options.now = [] { return QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC); };
    qv::standin::StandinServer server(options);
    // Port 0 lets the system choose a free port; a result of 0 means that listening failed.
    ASSERT_NE(server.listenLoopback(0), 0);
    auto alice = ServerClient::createWith(server.baseUrl().toString(), aliceCookies.path());
    // Registration also leaves this client signed in, and the binding below relies on that
    // session.
    const QvUser me = awaitTask(alice->session.registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"),
                                                               QStringLiteral("correct horse 1"), QString()));
    auto& service = server.service();
    const qint64 other = service.createUser({QStringLiteral("bob"), QStringLiteral("bob@test.example"), QStringLiteral("correct horse 2")});
    const qint64 room = service.createPrivateRoom({me.id(), other});
    const qint64 message = service.addMessage(room, other, QStringLiteral("On se voit demain ?"));
    const QString replyId = QStringLiteral("m:%1").arg(message);
    // Two entries for alice and one for bob, so a list of two proves the separation. The time is
    // fixed, so both of hers carry the same timestamp, yet the reply, added later, is listed
    // first.
    service.addNotification(me.id(), QStringLiteral("f:%1:1").arg(other), QStringLiteral("friend_request"),
                            Json{{"type", "friend_request"}, {"user_id", other}}, QStringLiteral("Demande d’ami"), QString());
    service.addNotification(me.id(), replyId, QStringLiteral("reply"),
                            Json{{"type", "message"}, {"room_type", "private"}, {"room_id", room}, {"message_id", message}},
                            QStringLiteral("bob vous a répondu"), QStringLiteral("On se voit demain ?"));
    service.addNotification(other, QStringLiteral("e:4:1:15"), QStringLiteral("event_reminder"),
                            Json{{"type", "event"}, {"event_id", 4}}, QStringLiteral("Rappel"), QString());

    qv::FakeClock clock;
    auto binding = std::make_shared<AccountBinding>(alice->transport(), me.id(), [] { return true; });
    NotificationCenterController centre(binding, [] { return true; }, me.id(), clock);
    awaitTask(centre.refresh());
    ASSERT_EQ(centre.entries().size(), 2u);
    EXPECT_EQ(centre.entries()[0].id(), replyId);
    EXPECT_EQ(centre.entries()[0].createdAt(), QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(centre.unread(), 2);

    // Another member's entry is not marked.
    const Json foreign = awaitTask(binding->action(QStringLiteral("read_notification"), Json{{"notification_id", "e:4:1:15"}}));
    // The server answers normally with a count of 0 and does not report an error.
    EXPECT_EQ(foreign["marked_count"], 0);

    // Json takes std::string, hence the conversion. The answer holds both the entry and the
    // message it points to.
    const Json target = awaitTask(binding->action(QStringLiteral("notification_target"), Json{{"notification_id", replyId.toStdString()}}));
    EXPECT_EQ(target["user_id"], me.id());
    EXPECT_EQ(target["item"]["id"], replyId.toStdString());
    EXPECT_EQ(target["message"]["id"], message);

    EXPECT_TRUE(awaitTask(centre.markDisplayedRead()));
    // Read entries stay in the list after a reload; marking lowers just the unread count.
    awaitTask(centre.refresh());
    EXPECT_EQ(centre.unread(), 0);
    EXPECT_EQ(centre.entries().size(), 2u);
}

} // namespace
