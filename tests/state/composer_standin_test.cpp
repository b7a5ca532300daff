// The composer against the stand-in server over loopback: a member queues a text with two images and a
// document, another member reads it with its files, and the first member's outbox and copies are gone.
#include "core/fake_clock.h"
#include "services/api/server_client.h"
#include "standin_controller_services.h"
#include "standin_server/standin_server.h"
#include "state/message_composer_controller.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using qv::Json;

namespace {

// Drives a MessageComposerController with a real store and a real client: text and media are saved
// as a draft, the draft is enqueued, and the outbox drains through sendMessageWithMedia while the
// test runs the event loop. The composer reaches the rest of the application through callbacks,
// and its send gate is the local flag sending. Each member has a cookie folder of their own, so
// the two sessions stay apart. After delivery the store is opened again from disk, which shows
// what was kept rather than what the composer remembers.
const QByteArray kStandinPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0\0\0\0\0", 33);
// The explicit lengths keep the zero bytes: without them QByteArray would stop at the first one,
// leaving 7 of these 13 bytes and 8 of the 33 above.
const QByteArray kGif = QByteArray("GIF89a\x02\0\x02\0\0\0\0", 13);

TEST(ComposerAgainstStandin, AQueuedMessageReachesTheOtherMemberWithItsFiles)
{
    // The folders are declared before the server and the clients, so they are removed after those
    // have been destroyed.
    QTemporaryDir data;
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    qv::standin::StandinServer server(qv::test::standinOptions(data.path()));
    // Port 0 lets the system pick a free port, so the base address is read after listening.
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();

    auto alice = ServerClient::createWith(base, aliceCookies.path());
    const QvUser aliceUser = awaitTask(alice->session.registerAccount(
        QStringLiteral("alice"), QStringLiteral("alice@test.example"), QStringLiteral("correct horse 1"), QString()));
    auto bob = ServerClient::createWith(base, bobCookies.path());
    (void)awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                                 QStringLiteral("correct horse 2"), QString()));
    const Json rooms = awaitTask(alice->transport().action(QStringLiteral("rooms")));
    // This has to stop the test when the list is empty, since the next line takes its first
    // element.
    ASSERT_FALSE(rooms["public"].empty());
    const QvRoom room = QvRoom::fromJson(rooms["public"][0], QStringLiteral("public"));

    qv::FakeClock clock;
    qv::test::TempAppFolder support;
    // Declared before the composer, whose callbacks hold a reference to it.
    bool sending = false;
    MessageComposerDependencies dependencies;
    MessagesApi* messages = &alice->messages;
    // The pointer leads into alice's client, which is declared earlier and so outlives the
    // composer.
    dependencies.sendMessageWithMedia = [messages](QvRoom target, QString body, QStringList attachments,
                                                   QStringList images, std::optional<qint64> replyTo,
                                                   SendMediaOptions sendOptions) {
        return messages->sendMessageWithMedia(std::move(target), std::move(body), std::move(attachments),
                                              std::move(images), replyTo, std::move(sendOptions));
    };
    dependencies.canStartSend = [&sending] { return !sending; };
    dependencies.setSending = [&sending](bool value) { sending = value; };
    dependencies.refreshMessages = []() -> QCoro::Task<void> { co_return; };
    // ADD_FAILURE marks the test as failed but lets it go on, so the wait below can still print
    // the entry's own error.
    dependencies.handleError = [](const QvApiException& error) { ADD_FAILURE() << error.message().toStdString(); };
    dependencies.acknowledgeOwnSend = [](const QvRoom&) {};
    dependencies.isOpenRoom = [](const QvRoom&) { return false; };
    const QString folder = support.path();
    dependencies.openStore = [folder, base, &clock](qint64 accountId) {
        return MessageComposerStore::open(folder, base, accountId, &clock);
    };
    dependencies.clock = &clock;
    MessageComposerController composer(std::move(dependencies));
    // The account comes before initialize because openStore needs its id.
    composer.setAccount(aliceUser.id());
    awaitTask(composer.initialize());

    const QString png = support.write(QStringLiteral("picked/plage.png"), kStandinPng);
    const QString gif = support.write(QStringLiteral("picked/chat.gif"), kGif);
    const QString pdf = support.write(QStringLiteral("picked/Programme.pdf"), QByteArray("%PDF-1.4 programme"));
    awaitTask(composer.saveText(room, QStringLiteral("Photos du week-end"), std::nullopt));
    // One kind applies to a whole call, so the document needs a second one. The order png, gif is
    // the order checked on bob's side.
    awaitTask(composer.addMedia(room, {png, gif}, ComposerMediaKind::image));
    awaitTask(composer.addMedia(room, {pdf}, ComposerMediaKind::attachment));
    const std::optional<OutboxMessage> entry =
        awaitTask(composer.enqueueDraft(room, QStringLiteral("Photos du week-end"), std::nullopt));
    ASSERT_TRUE(entry);
    // qWaitFor runs the event loop, without which the send could not advance. On a timeout the
    // message shows the first entry's error, and the empty check protects the index when sending
    // alone is still true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sending && composer.outboxFor(room).empty(); }, 10000))
        << (composer.outboxFor(room).empty() ? std::string()
                                             : composer.outboxFor(room)[0].error.value_or(QString()).toStdString());

    const Json read = awaitTask(bob->transport().action(QStringLiteral("messages"), {{"type", "public"}, {"room_id", room.id()}}));
    ASSERT_FALSE(read["messages"].empty());
    const Json& message = read["messages"].back();
    EXPECT_EQ(message["body"], "Photos du week-end");
    ASSERT_EQ(message["images"].size(), 2u);
    ASSERT_EQ(message["attachments"].size(), 1u);
    EXPECT_EQ(message["attachments"][0]["name"], "Programme.pdf");
    // The bytes are fetched through bob's session and compared whole, which also proves the order
    // of the images.
    EXPECT_EQ(awaitTask(bob->media.authenticatedMediaBytes(qv::toQString(message["images"][0]["url"]))), kStandinPng);
    EXPECT_EQ(awaitTask(bob->media.authenticatedMediaBytes(qv::toQString(message["images"][1]["url"]))), kGif);
    EXPECT_EQ(awaitTask(bob->media.authenticatedMediaBytes(qv::toQString(message["attachments"][0]["url"]))),
              QByteArray("%PDF-1.4 programme"));

    // Nothing is left on alice's machine but an empty manifest.
    const QString account = MessageComposerStore::accountFolderFor(support.path(), base, aliceUser.id());
    // A missing media folder gives an empty list too, so this holds whether the folder is kept or
    // removed.
    EXPECT_TRUE(QDir(account + QStringLiteral("/media")).entryList(QDir::Files).isEmpty());
    auto reopened = awaitTask(MessageComposerStore::open(support.path(), base, aliceUser.id()));
    EXPECT_TRUE(reopened->outbox().empty());
    EXPECT_TRUE(reopened->drafts().empty());
}

} // namespace
