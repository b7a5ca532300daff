// The composer as the application controller wires it: its store opened at sign-in under the
// application-support folder, drafts kept there, queued messages sent under the controller's send gate
// and acknowledged in the open room, and the composer detached at sign-out.
#include "controller_fixture.h"

#include "support/await_task.h"

#include <QDir>
#include <QTest>

namespace qv::test {
namespace {

class ControllerComposerTest : public ControllerFixture
{
};

TEST_F(ControllerComposerTest, DraftsAndQueuedMessagesGoThroughTheSignedInAccount)
{
    signIn();
    MessageComposerController& composer = controller->composer();
    EXPECT_EQ(composer.account(), 7);
    EXPECT_TRUE(composer.isReady());
    const QvRoom room = *controller->currentRoom();

    awaitTask(controller->saveDraft(room, QStringLiteral("brouillon"), ComposerReply{5, QStringLiteral("bob"), QString()}));
    EXPECT_EQ(controller->draftFor(room), QStringLiteral("brouillon"));
    const QStringList servers = QDir(temp.filePath(QStringLiteral("message-composer-v1"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(servers.size(), 1);
    const QString manifest = QStringLiteral("message-composer-v1/") + servers[0] + QStringLiteral("/account-7/manifest.json");
    EXPECT_TRUE(temp.read(manifest).contains("brouillon"));

    // A direct send holds the gate: nothing is queued meanwhile.
    api->setDefault(QStringLiteral("send_message"), Reply::held());
    auto direct = controller->sendMessageWithMedia({temp.write(QStringLiteral("note.ogg"), "OggS")}, std::nullopt);
    settle();
    EXPECT_FALSE(awaitTask(composer.enqueueDraft(room, QStringLiteral("brouillon"), std::nullopt)));
    ASSERT_TRUE(api->release(QStringLiteral("send_message")));
    EXPECT_TRUE(awaitTask(std::move(direct)));

    // Queued and delivered: the gate opens again and the open room scrolls to the own message.
    // The server confirms a queued send with the new message's id.
    api->setDefault(QStringLiteral("send_message"), Reply::of(Json{{"message_id", 41}}));
    const qint64 revision = controller->ownSendRevision();
    ASSERT_TRUE(awaitTask(composer.enqueueDraft(room, QStringLiteral("brouillon"), std::nullopt)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->sending() && composer.outboxFor(room).empty(); }, 5000));
    EXPECT_EQ(api->count("send_message"), 2);
    EXPECT_EQ(controller->ownSendRevision(), revision + 1);
    EXPECT_EQ(controller->draftFor(room), QString());

    start(controller->logout());
    EXPECT_FALSE(controller->composer().account());
}

} // namespace
} // namespace qv::test
