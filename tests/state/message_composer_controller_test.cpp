// The composer's controller over real stores in a private folder and a scripted send: queuing, delivery
// one at a time under the send gate, failures kept for a retry that reuses finished uploads, and a change
// of account in the middle of an upload.
#include "core/atomic_file.h"
#include "core/fake_clock.h"
#include "services/http/http_types.h"
#include "state/message_composer_controller.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tests in this file use id 4 throughout, so outbox() and the draft lookups address the same
// room however often it is rebuilt from JSON.
QvRoom room(qint64 id)
{
    return QvRoom::fromJson(qv::Json{{"id", id}, {"name", "Général"}}, QStringLiteral("public"));
}

// The explicit length 33 is needed because the bytes contain NULs: without it QByteArray would
// stop at the first one and keep just the first 8 bytes.
const QByteArray kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0\0\0\0\0", 33);

// The server side of a send: records each call, uploads like the real client (one file at a time, files
// with an uploaded path skipped), and can fail or hold an upload until released or cancelled.
struct ScriptedSend
{
    // Copies of what one attempt received, so a retry can be compared with the attempt before it.
    struct Call
    {
        QString body;
        QStringList attachmentNames;
        QStringList imageNames;
        std::map<int, QString> uploadedImages;
        std::optional<qint64> replyTo;
        std::optional<QString> clientMessageId;
    };
    // Filled at the very start of a send, before any upload. A non-empty list therefore means that
    // a send is running or has run, and tests wait on it to catch a held upload in the middle.
    std::vector<Call> calls;
    // Counts finished uploads over all attempts and is not reset by a new call. It also numbers
    // the returned paths, so a retry continues at 3 after a first attempt that finished 2.
    int uploads = 0;
    // Compared with the running total, not with the files of one attempt: 2 lets two files through
    // and throws at the third, 0 throws before the first.
    std::optional<int> failAfterUploads;
    // When set without failAfterUploads, the files all upload and the send itself then fails at
    // the end.
    std::optional<QvApiException> failure;
    // While set, each upload waits on this future. A test releases it with setValue(), and a
    // cancelled token ends the wait with an exception.
    std::optional<qv::SharedFuture<void>> hold;
};

// The lists, body and options are taken by value so that they live in the coroutine frame across
// its suspensions. The script is a plain pointer and must outlive the send.
QCoro::Task<void> scriptedSend(ScriptedSend* script, QStringList attachments, QStringList images,
                               std::optional<qint64> replyTo, QString body, SendMediaOptions options)
{
    // Recorded before anything can throw, so failed attempts count as calls too.
    script->calls.push_back({body, options.attachmentNames, options.imageNames, options.uploadedImages, replyTo,
                             options.clientMessageId});
    // The status 500 error stands in when a test sets failAfterUploads without choosing a failure.
    const QvApiException failure = script->failure.value_or(QvApiException(QStringLiteral("Erreur serveur."), 500));
    // Images go first, then attachments. Each kind has its own index range starting at 0, which is
    // why the upload callback needs isImage as well as i.
    for (int pass = 0; pass < 2; ++pass) {
        const bool isImage = pass == 0;
        const QStringList& files = isImage ? images : attachments;
        const auto& uploaded = isImage ? options.uploadedImages : options.uploadedAttachments;
        for (int i = 0; i < files.size(); ++i) {
            // Skipping keeps the original index: with 0 and 1 already uploaded out of three
            // images, the next upload is reported as index 2.
            if (uploaded.count(i))
                continue;
            // Checked before the upload is counted, so the total equals the threshold exactly when
            // this throws.
            if (script->failAfterUploads && script->uploads >= *script->failAfterUploads)
                throw failure;
            // The copy shares its state with script->hold, so a release by the test and a
            // cancellation by the controller both wake the same wait. The handler must be
            // registered before the co_await, or a cancellation during the wait would go
            // unnoticed.
            if (script->hold) {
                qv::SharedFuture<void> gate = *script->hold;
                options.cancelToken->onCancel(
                    [gate]() mutable { gate.setException(std::make_exception_ptr(HttpError(HttpError::Kind::Cancelled, {}))); });
                co_await gate;
            }
            // Checks that the controller's file is still on disk at the moment it is needed.
            // EXPECT is used because the ASSERT macros contain a plain return, which a coroutine
            // does not allow.
            EXPECT_TRUE(QFile::exists(files[i]));
            // Counted first, so that paths start at 1.bin. The callback is awaited so that the
            // controller has dealt with one finished upload before the next can fail.
            ++script->uploads;
            co_await options.onMediaUploaded(isImage, i, QStringLiteral("uploads/chat/%1.bin").arg(script->uploads));
        }
    }
    // Reached once no file is left to upload; models a server that takes the files but refuses the
    // message.
    if (script->failure)
        throw failure;
}

// Wires a controller to the script and to plain flags and counters. No account is set here: each
// test chooses one, since behaviour without an account is tested as well.
class ComposerController : public ::testing::Test
{
protected:
    ComposerController() { make(); }

    void make()
    {
        MessageComposerDependencies dependencies;
        ScriptedSend* script = &send;
        dependencies.sendMessageWithMedia = [script](QvRoom, QString body, QStringList attachments, QStringList images,
                                                     std::optional<qint64> replyTo, SendMediaOptions options) {
            return scriptedSend(script, attachments, images, replyTo, body, std::move(options));
        };
        // gateOpens() runs first and may use up a scripted answer even when sending is already
        // true. Swapping the operands would change which check gets which answer.
        dependencies.canStartSend = [this] { return gateOpens() && !sending; };
        // Writes the flag that canStartSend reads; this loop is what keeps a second delivery from
        // starting during the first.
        dependencies.setSending = [this](bool value) { sending = value; };
        dependencies.refreshMessages = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        // An error without an HTTP status is recorded as 0.
        dependencies.handleError = [this](const QvApiException& error) { handled.push_back(error.statusCode().value_or(0)); };
        dependencies.acknowledgeOwnSend = [this](const QvRoom& acknowledged) { acknowledgements.push_back(acknowledged.id()); };
        dependencies.isOpenRoom = [](const QvRoom&) { return true; };
        const QString folder = temp.path();
        // The attempt is counted before it can fail, so openings includes failed ones.
        dependencies.openStore = [this, folder](qint64 accountId) {
            ++openings;
            if (openingFails)
                return failingOpening();
            return MessageComposerStore::open(folder, QStringLiteral("https://chat.example"), accountId, &clock);
        };
        dependencies.clock = &clock;
        composer = std::make_unique<MessageComposerController>(std::move(dependencies));
        QObject::connect(composer.get(), &MessageComposerController::changed, [this] { ++told; });
    }
    // The co_return after the throw is never reached, but it makes the function a coroutine: the
    // error then travels in the task and appears when the controller awaits it, not at the call.
    static QCoro::Task<std::shared_ptr<MessageComposerStore>> failingOpening()
    {
        throw qv::FileError(QStringLiteral("/nowhere"), QStringLiteral("read-only"));
        co_return std::shared_ptr<MessageComposerStore>();
    }

    QString file(const QString& name, const QByteArray& bytes) { return temp.write(QStringLiteral("picked/") + name, bytes); }
    // Runs the event loop for up to 5 seconds. ASSERT_TRUE leaves just this helper, so after a
    // timeout the test is marked failed but continues with its next line.
    void waitUntil(const std::function<bool()>& condition) { ASSERT_TRUE(QTest::qWaitFor(condition, 5000)); }
    // Until no send runs and every entry of the room is delivered or failed.
    void waitForDelivery()
    {
        // A delivered entry leaves the outbox, so an empty list satisfies all_of. The sending flag
        // is checked too because the list may be settled while the send is still finishing.
        waitUntil([this] {
            const std::vector<OutboxMessage> entries = outbox();
            return !sending && std::all_of(entries.begin(), entries.end(), [](const OutboxMessage& entry) {
                       return entry.status == OutboxStatus::failed;
                   });
        });
    }
    std::vector<OutboxMessage> outbox() { return composer->outboxFor(room(4)); }
    // Looks in the folder of account 7, so it is meaningful just for tests that use that account.
    // A missing folder gives an empty list.
    QStringList mediaFiles()
    {
        return QDir(MessageComposerStore::accountFolderFor(temp.path(), QStringLiteral("https://chat.example"), 7) +
                    QStringLiteral("/media"))
            .entryList(QDir::Files);
    }
    // Writes the files, attaches them to the draft and queues it. Delivery then proceeds on its
    // own, so a failure or hold must be scripted before this call.
    OutboxMessage queueWithFiles(int images, int documents)
    {
        QStringList imageFiles;
        for (int i = 0; i < images; ++i)
            imageFiles.append(file(QStringLiteral("photo%1.png").arg(i), kPng));
        QStringList documentFiles;
        for (int i = 0; i < documents; ++i)
            documentFiles.append(file(QStringLiteral("doc%1.pdf").arg(i), QByteArray("%PDF-1.7")));
        // A kind without files is skipped, so addMedia is not called with an empty list.
        if (!imageFiles.isEmpty())
            awaitTask(composer->addMedia(room(4), imageFiles, ComposerMediaKind::image));
        if (!documentFiles.isEmpty())
            awaitTask(composer->addMedia(room(4), documentFiles, ComposerMediaKind::attachment));
        const std::optional<OutboxMessage> entry = awaitTask(composer->enqueueDraft(room(4), QStringLiteral("Bonjour"), std::nullopt));
        EXPECT_TRUE(entry);
        // If nothing was queued, the test fails above and gets a default entry here instead of
        // reading an empty optional.
        return entry.value_or(OutboxMessage());
    }

    // Takes the next scripted answer and leaves it in gateOpen, so the last answer stays in force.
    // With {true, false} the first check passes, the second fails, and later ones fail until a
    // test sets gateOpen again.
    bool gateOpens() { return gateAnswers.empty() ? gateOpen : (gateOpen = gateAnswers.front(), gateAnswers.erase(gateAnswers.begin()), gateOpen); }

    qv::FakeClock clock;
    qv::test::TempAppFolder temp;
    ScriptedSend send;
    bool sending = false;
    bool gateOpen = true;
    std::vector<bool> gateAnswers;
    bool openingFails = false;
    int openings = 0;
    int refreshes = 0;
    int told = 0;
    std::vector<int> handled;
    std::vector<qint64> acknowledgements;
    // Declared last and so destroyed first, while the script, clock and folder its callbacks use
    // still exist.
    std::unique_ptr<MessageComposerController> composer;
};

// Follows one message with a reply, two images and a document from draft to delivery, then checks
// that the outbox, the draft and the copied files are gone.
TEST_F(ComposerController, AQueuedMessageGoesOutWithItsFilesAndLeavesNothingBehind)
{
    composer->setAccount(7);
    awaitTask(composer->initialize());
    EXPECT_TRUE(composer->isReady());
    const ComposerReply reply{31, QStringLiteral("bob"), QStringLiteral("?")};
    awaitTask(composer->saveText(room(4), QStringLiteral("Bonjour"), reply));
    // The lambda lets entry stay const although the media must be added before the draft is
    // queued.
    const OutboxMessage entry = [&] {
        awaitTask(composer->addMedia(room(4), {file(QStringLiteral("a.png"), kPng), file(QStringLiteral("b.png"), kPng)},
                                     ComposerMediaKind::image));
        awaitTask(composer->addMedia(room(4), {file(QStringLiteral("plan.PDF"), QByteArray("%PDF"))},
                                     ComposerMediaKind::attachment));
        return *awaitTask(composer->enqueueDraft(room(4), QStringLiteral("Bonjour"), reply));
    }();
    // The typed text and reply went with the message.
    EXPECT_EQ(composer->textFor(room(4)), QString());
    waitForDelivery();

    ASSERT_EQ(send.calls.size(), 1u);
    const ScriptedSend::Call& call = send.calls[0];
    EXPECT_EQ(call.body, QStringLiteral("Bonjour"));
    // The names are those of the picked files, in picking order and with their case kept, as in
    // plan.PDF.
    EXPECT_EQ(call.imageNames, (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
    EXPECT_EQ(call.attachmentNames, QStringList{QStringLiteral("plan.PDF")});
    EXPECT_EQ(call.replyTo, 31);
    // The id given at queuing is the one sent, which ties the server's message to the entry.
    EXPECT_EQ(call.clientMessageId, entry.clientMessageId);
    EXPECT_EQ(send.uploads, 3);
    EXPECT_TRUE(outbox().empty());
    EXPECT_TRUE(mediaFiles().isEmpty());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(acknowledgements, std::vector<qint64>{4});
    EXPECT_TRUE(composer->draftFor(room(4)).isEmpty());
}

TEST_F(ComposerController, AFailedSendIsKeptAndARetryReusesFinishedUploads)
{
    composer->setAccount(7);
    // Of three images, two upload and the third throws.
    send.failAfterUploads = 2;
    send.failure = QvApiException(
        QStringLiteral("Le serveur n’a pas confirmé cet envoi. Le message est conservé pour une nouvelle tentative."));
    const OutboxMessage entry = queueWithFiles(3, 0);
    waitForDelivery();
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox()[0].status, OutboxStatus::failed);
    // This failure carries no HTTP status, and its own message is shown unchanged.
    EXPECT_EQ(outbox()[0].error, send.failure->message());
    // The copies of the two uploaded images stay as well, until the whole message is delivered.
    EXPECT_EQ(mediaFiles().size(), 3);

    // Both must be cleared. With the threshold left, 2 >= 2 would throw at once; with the failure
    // left, the send would throw after its last upload.
    send.failAfterUploads.reset();
    send.failure.reset();
    awaitTask(composer->retry(entry.clientMessageId));
    ASSERT_EQ(send.calls.size(), 2u);
    // The keys are positions in the image list and the paths come from the first attempt.
    EXPECT_EQ(send.calls[1].uploadedImages,
              (std::map<int, QString>{{0, QStringLiteral("uploads/chat/1.bin")}, {1, QStringLiteral("uploads/chat/2.bin")}}));
    EXPECT_EQ(send.calls[1].clientMessageId, entry.clientMessageId);
    // Two uploads before the failure and one after it; starting over would have given 5.
    EXPECT_EQ(send.uploads, 3);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ComposerController, FailuresShowTheirReasonOnTheEntry)
{
    composer->setAccount(7);
    // A signed-out session: the server's text on the entry, and the controller signs the member out.
    send.failure = QvApiException(QStringLiteral("Session expirée."), 401);
    send.failAfterUploads = 0;
    const OutboxMessage entry = queueWithFiles(0, 1);
    waitForDelivery();
    EXPECT_EQ(outbox().at(0).error, QStringLiteral("Session expirée."));
    EXPECT_EQ(handled, std::vector<int>{401});

    // A copy gone from disk: nothing is uploaded.
    QFile::remove(*composer->fileFor(entry.draft.media()[0]));
    // With the script cleared, the next failure can come just from the missing file.
    send.failure.reset();
    send.failAfterUploads.reset();
    awaitTask(composer->retry(entry.clientMessageId));
    // Still the first call: the controller checks its files before it starts a send.
    EXPECT_EQ(send.calls.size(), 1u);
    EXPECT_EQ(outbox().at(0).error,
              QStringLiteral("Une pièce jointe locale est manquante ou a changé. Retirez-la du brouillon avant de continuer."));
    EXPECT_FALSE(sending);

    awaitTask(composer->discard(entry.clientMessageId));
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ComposerController, OneSendAtATime)
{
    composer->setAccount(7);
    awaitTask(composer->saveText(room(4), QStringLiteral("attente"), std::nullopt));
    // A direct send holds the gate: nothing is queued.
    sending = true;
    // The refusal is an empty optional, not an exception, and the typed text stays in the draft.
    EXPECT_FALSE(awaitTask(composer->enqueueDraft(room(4), QStringLiteral("attente"), std::nullopt)));
    sending = false;
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(composer->textFor(room(4)), QStringLiteral("attente"));

    // The gate closes between the queuing and the delivery: the entry shows as failed, never silently
    // "sending", and waits for a retry.
    gateAnswers = {true, false};
    // The queuing uses the first answer, true, and the delivery the second, false.
    const std::optional<OutboxMessage> entry = awaitTask(composer->enqueueDraft(room(4), QStringLiteral("attente"), std::nullopt));
    ASSERT_TRUE(entry);
    waitUntil([this] { return outbox().at(0).error.has_value(); });
    EXPECT_EQ(outbox().at(0).status, OutboxStatus::failed);
    EXPECT_EQ(outbox().at(0).error, QStringLiteral("Envoi interrompu. Réessayez lorsque vous êtes prêt."));
    // Lets pending events run, so that a send started late would show in the calls.
    QTest::qWait(0);
    EXPECT_TRUE(send.calls.empty());

    // Discarding an entry being delivered does nothing.
    gateOpen = true;
    // Parks the next send inside its upload, which keeps its entry in delivery while the discard
    // is tried.
    send.hold = qv::SharedFuture<void>();
    send.calls.clear();
    const OutboxMessage held = queueWithFiles(1, 0);
    waitUntil([this] { return !send.calls.empty(); });
    awaitTask(composer->discard(held.clientMessageId));
    // The entry that failed earlier and the held one.
    EXPECT_EQ(outbox().size(), 2u);
    send.hold->setValue();
    waitForDelivery();
    // The held message was delivered. The earlier failed entry stays, as another delivery does not
    // retry it.
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(ComposerController, ASignOutDuringAnUploadStopsIt)
{
    composer->setAccount(7);
    send.hold = qv::SharedFuture<void>();
    const OutboxMessage entry = queueWithFiles(1, 0);
    // The send must have started before the clock moves, or its 2 seconds would not have begun.
    waitUntil([this] { return !send.calls.empty(); });
    clock.advance(2000);
    EXPECT_TRUE(composer->deliveryNotice().visibleFor(room(4)));

    composer->setAccount(std::nullopt, true);
    // Checked without running the event loop: the gate is free as soon as setAccount returns,
    // before the cancelled upload has wound down.
    EXPECT_FALSE(sending);
    EXPECT_FALSE(composer->deliveryNotice().visibleFor(room(4)));
    // The entry failed in the signed-out account's own store.
    const QString manifest =
        MessageComposerStore::accountFolderFor(temp.path(), QStringLiteral("https://chat.example"), 7) +
        QStringLiteral("/manifest.json");
    // The failure is written after setAccount returns, so the file is reopened and read again
    // until the text appears.
    waitUntil([&] {
        QFile file(manifest);
        return file.open(QIODevice::ReadOnly) &&
               QString::fromUtf8(file.readAll())
                   .contains(QStringLiteral("Envoi interrompu par le changement de session. Réessayez depuis ce compte."));
    });
    auto store = awaitTask(MessageComposerStore::open(temp.path(), QStringLiteral("https://chat.example"), 7));
    // Cancellation threw out of the wait before the upload was counted. It is not passed to
    // handleError either, as it is no server error.
    EXPECT_EQ(send.uploads, 0);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(store->outbox()[0].clientMessageId, entry.clientMessageId);
    // Nothing of the account shows without it.
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ComposerController, TextsAndStorageErrors)
{
    // Too long a text is refused before anything else, even without an account.
    EXPECT_THROW(awaitTask(composer->enqueueDraft(room(4), QString(2001, QLatin1Char('a')), std::nullopt)),
                 MessageStoreException);
    // An empty list of files throws as well, here also without an account.
    EXPECT_THROW(awaitTask(composer->addMedia(room(4), {}, ComposerMediaKind::image)), MessageStoreException);

    composer->setAccount(7);
    openingFails = true;
    // Saving cuts a long text to 2000 characters, whereas queuing 2001 throws. The text stays
    // readable although the store could not be opened.
    awaitTask(composer->saveText(room(4), QString(2500, QLatin1Char('x')), std::nullopt));
    EXPECT_EQ(composer->textFor(room(4)).size(), 2000);
    EXPECT_EQ(composer->storageError(), MessageComposerController::storageUnavailableMessage);
    // A failed opening still ends initialization, so the composer stays usable with the error
    // shown.
    EXPECT_TRUE(composer->isReady());
    EXPECT_FALSE(composer->saving());

    // The next operation tries the store again.
    openingFails = false;
    awaitTask(composer->saveText(room(4), QStringLiteral("enfin"), std::nullopt));
    // One failed opening and one that worked.
    EXPECT_EQ(openings, 2);
    EXPECT_FALSE(composer->storageError());
    // Account 8 does not see the text of account 7, which is back as soon as that account returns.
    composer->setAccount(8);
    EXPECT_EQ(composer->textFor(room(4)), QString());
    composer->setAccount(7);
    EXPECT_EQ(composer->draftFor(room(4)).text(), QStringLiteral("enfin"));

    composer->dispose();
    const int before = told;
    // After dispose the call still completes, but changed is no longer emitted.
    awaitTask(composer->saveText(room(4), QStringLiteral("après"), std::nullopt));
    EXPECT_EQ(told, before);
}

} // namespace
