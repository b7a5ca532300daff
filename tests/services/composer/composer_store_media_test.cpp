// Files attached to drafts: private copies with their limits, queuing a draft with its files, the
// bookkeeping of a delivery and the clean-up of copies nothing refers to.
#include "composer_fixture.h"

#include <QFile>

#include <sys/stat.h>

namespace qv::composer_test {
namespace {

const QString kTooBig = QStringLiteral("Fichier vide ou trop volumineux : image 8 Mo, document 15 Mo maximum.");
const QString kFormat = QStringLiteral("Format de fichier non pris en charge.");
// Stands for a session that stays the same during the whole copy; addMedia asks it whether to go
// on.
const auto always = [] { return true; };
const QString kUnknown = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

class ComposerStoreMedia : public ComposerStoreTest
{
protected:
    // Waits for the copy to finish and lets a store exception through, which addError relies on.
    // Room 4 is the default, so successive calls without a room fill the same draft.
    std::vector<ComposerMedia> add(MessageComposerStore& store, QStringList files,
                                   ComposerMediaKind kind = ComposerMediaKind::attachment,
                                   std::optional<QString> append = std::nullopt, qint64 roomId = 4)
    {
        return awaitTask(store.addMedia(room(roomId), files, kind, append, always));
    }
    QString addError(MessageComposerStore& store, QStringList files, ComposerMediaKind kind)
    {
        return errorOf([&] { add(store, files, kind); });
    }
};

// One store serves the six cases in turn, so the two checks after the loop cover them together: no
// refused file may leave a draft or a copy behind.
TEST_F(ComposerStoreMedia, RefusesFilesItCannotKeep)
{
    auto store = openStore();
    QDir(temp.path()).mkpath(QStringLiteral("picked/folder"));
    struct Case
    {
        const char* name;
        QString file;
        ComposerMediaKind kind;
        QString error;
    };
    // The big image is 9 × 1,048,576 + 33 = 9,437,217 bytes, over the 8 Mo for images but under
    // the 15 Mo for documents, so it is refused because of its kind. The fake photo has an image's
    // extension but not its bytes. README and tool.exe are not empty, so only their names can
    // cause the format error.
    const Case cases[] = {
        {"empty", file(QStringLiteral("vide.pdf"), QByteArray()), ComposerMediaKind::attachment, kTooBig},
        {"folder", temp.filePath(QStringLiteral("picked/folder")), ComposerMediaKind::attachment, kTooBig},
        {"nine MiB image", file(QStringLiteral("big.png"), pngBytes(9 * 1024 * 1024)), ComposerMediaKind::image, kTooBig},
        {"not an image", file(QStringLiteral("photo.png"), QByteArray("BM not really a picture")), ComposerMediaKind::image, kFormat},
        {"no point", file(QStringLiteral("README"), QByteArray("text")), ComposerMediaKind::attachment, kFormat},
        {"unknown extension", file(QStringLiteral("tool.exe"), QByteArray("MZ")), ComposerMediaKind::attachment, kFormat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addError(*store, {c.file}, c.kind), c.error) << c.name;
    EXPECT_TRUE(store->drafts().empty());
    EXPECT_TRUE(mediaFiles().isEmpty());
}

// Drafts and queued messages are the member's own: every folder the store makes is 0700 and every file it
// writes 0600 whatever the process's umask, and what an earlier version left open becomes owner-only.
TEST_F(ComposerStoreMedia, FoldersAndFilesAreOwnerOnly)
{
    // Keeps the permission bits and drops the file type. When stat fails it gives 01, which
    // matches none of the modes expected below, so a missing path fails the check instead of
    // passing unseen.
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 01;
    };
    // With this umask a plainly created file gets 0644 and a folder 0755, so owner-only modes can
    // only come from the store itself. The umask belongs to the whole process, hence the old value
    // is kept and put back once both stores are done.
    const mode_t before = ::umask(022);
    const QString folder = MessageComposerStore::accountFolderFor(temp.path(), QStringLiteral("https://chat.example/"), 7);
    auto store = std::make_shared<MessageComposerStore>(folder);
    awaitTask(store->load());
    // These three changes make the store write its manifest, the backup and one media copy, which
    // are the files whose modes are checked further down.
    awaitTask(store->setText(room(4), QStringLiteral("brouillon"), true, std::nullopt));
    add(*store, {file(QStringLiteral("a.txt"), QByteArray("x"))});
    awaitTask(store->enqueue(room(4), std::nullopt, QStringLiteral("envoi")));

    // A second root keeps this account apart from the one above, although server and account
    // number are the same. Its folder and manifest are made with plain Qt calls, outside the
    // store.
    const QString earlier = MessageComposerStore::accountFolderFor(temp.filePath(QStringLiteral("earlier")),
                                                                   QStringLiteral("https://chat.example/"), 7);
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("/media")));
    const QString earlierCopy = earlier + QStringLiteral("/manifest.json");
    QFile earlierFile(earlierCopy);
    ASSERT_TRUE(earlierFile.open(QIODevice::WriteOnly));
    earlierFile.write(R"({"schema":1,"revision":3,"drafts":{},"outbox":[]})");
    earlierFile.close();
    // Proves the starting point: 0666 less the umask 022 gives 0644. Without it, the later 0600
    // could be the mode the file had from the start.
    ASSERT_EQ(modeOf(earlierCopy), 0644u);
    auto reopened = std::make_shared<MessageComposerStore>(earlier);
    // Loading alone has to tighten the modes, as nothing is changed through this store afterwards.
    awaitTask(reopened->load());
    ::umask(before);

    const QString root = temp.filePath(QStringLiteral("message-composer-v1"));
    // The parent of the account folder is listed too, since a nested path made in one call could
    // leave its middle levels open.
    for (const QString& path : {root, QFileInfo(folder).path(), folder, folder + QStringLiteral("/media"), earlier,
                                earlier + QStringLiteral("/media")})
        EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
    QStringList files{earlierCopy, folder + QStringLiteral("/manifest.json"), folder + QStringLiteral("/manifest.backup.json")};
    for (const QString& name : QDir(folder + QStringLiteral("/media")).entryList(QDir::Files))
        files << folder + QStringLiteral("/media/") + name;
    // Three manifests and one media copy. The count makes sure that the copy was found, as an
    // empty media folder would otherwise go unnoticed in the loop.
    ASSERT_EQ(files.size(), 4);
    for (const QString& path : files)
        EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
}

// The copy's extension is in lower case, while the shown name keeps its capitals and only has its
// tab turned into a space. The size of 8 is the length of %PDF-1.7.
TEST_F(ComposerStoreMedia, CopiesFilesUnderNamesOfItsOwn)
{
    auto store = openStore();
    const QString pdf = file(QStringLiteral("Rapport\tfinal.PDF"), QByteArray("%PDF-1.7"));
    const QString image = file(QStringLiteral("capture.bin"), pngBytes());
    const std::vector<ComposerMedia> documents = add(*store, {pdf});
    const std::vector<ComposerMedia> images = add(*store, {image}, ComposerMediaKind::image);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0].path.endsWith(QStringLiteral(".pdf"))) << documents[0].path.toStdString();
    EXPECT_EQ(documents[0].name, QStringLiteral("Rapport final.PDF"));
    EXPECT_EQ(documents[0].size, 8);
    // The image's kind comes from its bytes, never from its name.
    EXPECT_TRUE(images[0].path.endsWith(QStringLiteral(".png")));
    // Images and documents share one list, in the order they were added, and a second add extends
    // the list instead of replacing it.
    EXPECT_EQ(store->draftFor(room(4)).media(), (std::vector<ComposerMedia>{documents[0], images[0]}));
    QFile copy(store->mediaFile(documents[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.7"));
    // The originals are only read.
    EXPECT_TRUE(QFile::exists(pdf));
}

// The absent file is the probe: opening it first would give another error than the one about
// counts. Four images leave room for five documents, so each kind has its own limit. The same
// source picked several times counts each time.
TEST_F(ComposerStoreMedia, CountsAreCheckedBeforeAnyFileIsRead)
{
    auto store = openStore();
    const QString image = file(QStringLiteral("a.png"), pngBytes());
    add(*store, {image, image, image, image}, ComposerMediaKind::image);
    const QString missing = temp.filePath(QStringLiteral("picked/absent.png"));
    EXPECT_EQ(addError(*store, {missing}, ComposerMediaKind::image),
              QStringLiteral("Maximum quatre images et cinq documents par message."));
    const QString doc = file(QStringLiteral("a.txt"), QByteArray("x"));
    add(*store, {doc, doc, doc, doc, doc});
    EXPECT_EQ(addError(*store, {missing}, ComposerMediaKind::attachment),
              QStringLiteral("Maximum quatre images et cinq documents par message."));
}

TEST_F(ComposerStoreMedia, AFailureHalfwayLeavesTheDraftAndNoCopy)
{
    auto store = openStore();
    awaitTask(store->setText(room(4), QStringLiteral("texte"), false, std::nullopt));
    // The bytes are compared later, not just the drafts, so even a commit that only raised the
    // revision would be noticed.
    const QByteArray before = manifest();
    const QString good = file(QStringLiteral("a.txt"), QByteArray("un"));
    const QString bad = file(QStringLiteral("b.exe"), QByteArray("deux"));
    // The first file is acceptable and the second is not, so a copy already made for the first has
    // to be removed again.
    EXPECT_EQ(addError(*store, {good, bad, good}, ComposerMediaKind::attachment), kFormat);
    EXPECT_TRUE(store->draftFor(room(4)).media().empty());
    EXPECT_EQ(manifest(), before);
    EXPECT_TRUE(mediaFiles().isEmpty());

    // A session that ends while the files are copied leaves nothing either.
    int calls = 0;
    // Answers true three times and false from the fourth call on, so the session ends partway
    // through the work on two files. The point where it stops depends on how often addMedia asks.
    auto endsAfterFirstCopy = [&calls] { return ++calls < 4; };
    EXPECT_EQ(errorOf([&] {
                  awaitTask(store->addMedia(room(4), {good, good}, ComposerMediaKind::attachment, std::nullopt,
                                            endsAfterFirstCopy));
              }),
              QStringLiteral("La session a changé. Les originaux sont conservés."));
    EXPECT_TRUE(mediaFiles().isEmpty());
}

// Shared text becomes the draft's text when there was none, and otherwise goes after the existing
// text with one character between them.
TEST_F(ComposerStoreMedia, SharedTextIsAppendedWithinTheTextLimit)
{
    auto store = openStore();
    const QString doc = file(QStringLiteral("a.txt"), QByteArray("x"));
    add(*store, {doc}, ComposerMediaKind::attachment, QStringLiteral("partagé"), 1);
    EXPECT_EQ(store->draftFor(room(1)).text(), QStringLiteral("partagé"));
    awaitTask(store->setText(room(2), QString(1500, QLatin1Char('a')), false, std::nullopt));
    // 1500 + 1 + 500 = 2001 characters is one too many, and the whole share is refused rather than
    // cut. With 499 the sum is exactly 2000, which also shows that nothing of the refused text
    // stayed.
    EXPECT_EQ(errorOf([&] { add(*store, {doc}, ComposerMediaKind::attachment, QString(500, QLatin1Char('b')), 2); }),
              QStringLiteral("Le partage dépasserait 2 000 caractères. Le brouillon existant est conservé."));
    add(*store, {doc}, ComposerMediaKind::attachment, QString(499, QLatin1Char('b')), 2);
    EXPECT_EQ(store->draftFor(room(2)).text().size(), 2000);
}

TEST_F(ComposerStoreMedia, QueuingMovesTheFilesToTheEntry)
{
    auto store = openStore();
    const ComposerReply reply{3, QStringLiteral("bob"), QStringLiteral("?")};
    awaitTask(store->setText(room(4), QStringLiteral("brouillon"), true, reply));
    const std::vector<ComposerMedia> media = add(*store, {file(QStringLiteral("a.txt"), QByteArray("x"))});
    // Room 9 has no files, so white space alone leaves nothing to send.
    EXPECT_EQ(errorOf([&] { awaitTask(store->enqueue(room(9), std::nullopt, QStringLiteral("  "))); }),
              QStringLiteral("Le message est vide."));

    // Another text: the stored text and reply stay the room's draft, without the files.
    const OutboxMessage entry = awaitTask(store->enqueue(room(4), std::nullopt, QStringLiteral("autre")));
    EXPECT_EQ(entry.draft.media(), media);
    EXPECT_FALSE(entry.draft.reply());
    EXPECT_EQ(store->draftFor(room(4)), ComposerDraft(QStringLiteral("brouillon"), {}, reply));
    // The same text: the room's draft goes.
    awaitTask(store->enqueue(room(4), reply, QStringLiteral("brouillon")));
    EXPECT_TRUE(store->draftFor(room(4)).isEmpty());
    EXPECT_EQ(store->outbox().size(), 2u);
    // Still one file on disk: queuing hands the existing copy over to the entry and does not make
    // another.
    EXPECT_EQ(mediaFiles().size(), 1);
}

// Follows one entry through its status changes and upload checkpoint. Each step reads the entry
// again from the store, because the one returned by enqueue is a value from before the changes.
TEST_F(ComposerStoreMedia, DeliveryBookkeeping)
{
    auto store = openStore();
    add(*store, {file(QStringLiteral("a.txt"), QByteArray("x"))});
    const OutboxMessage entry = awaitTask(store->enqueue(room(4), std::nullopt, QStringLiteral("m")));
    const QString id = entry.clientMessageId;
    const QString mediaId = entry.draft.media()[0].id;

    // An error of 450 characters is cut to 400, not refused. Setting a status without an error
    // then clears the old one, so a stale reason does not stay.
    awaitTask(store->setStatus(id, OutboxStatus::failed, QString(450, QLatin1Char('e'))));
    EXPECT_EQ(store->message(id)->error->size(), 400);
    awaitTask(store->setStatus(id, OutboxStatus::failed));
    EXPECT_FALSE(store->message(id)->error);

    // A path of 2049 characters is refused as a whole, and the file stays marked as not uploaded.
    EXPECT_EQ(errorOf([&] { awaitTask(store->checkpointUpload(id, mediaId, QString(2049, QLatin1Char('u')))); }),
              QStringLiteral("Réponse de téléversement invalide."));
    EXPECT_FALSE(store->message(id)->draft.media()[0].uploadedPath);
    awaitTask(store->checkpointUpload(id, mediaId, QStringLiteral("uploads/chat/a.txt")));
    EXPECT_EQ(store->message(id)->draft.media()[0].uploadedPath, QStringLiteral("uploads/chat/a.txt"));
    // Recording an upload leaves the status alone; the entry is still failed from the step above.
    EXPECT_EQ(store->message(id)->status, OutboxStatus::failed);
    // The id is well formed but belongs to no entry, so it is the lookup that fails.
    EXPECT_EQ(errorOf([&] { awaitTask(store->setStatus(kUnknown, OutboxStatus::failed)); }),
              QStringLiteral("Envoi local introuvable."));
}

TEST_F(ComposerStoreMedia, ARetainedCopySurvivesItsEntryUntilReleased)
{
    auto store = openStore();
    add(*store, {file(QStringLiteral("a.txt"), QByteArray("x"))});
    const OutboxMessage entry = awaitTask(store->enqueue(room(4), std::nullopt, QStringLiteral("m")));
    // A file the store did not name is never deleted.
    temp.write(QStringLiteral("account/media/notes.txt"), "mine");
    // The stem has the 32 characters of a store name, but the extension is not one the store
    // accepts. The clean-up must therefore look at the whole name, not just its length.
    temp.write(QStringLiteral("account/media/") + QString(32, QLatin1Char('c')) + QStringLiteral(".exe"), "mine");

    // Must come before the removal, as the clean-up that follows it would otherwise delete the
    // copy while a send may still need it.
    store->retain(entry);
    awaitTask(store->removeOutbox(entry.clientMessageId));
    // The backup of the manifest before the removal is refreshed by the commit: only the retain holds it.
    EXPECT_TRUE(QFile::exists(store->mediaFile(entry.draft.media()[0])));
    awaitTask(store->release(entry));
    EXPECT_FALSE(QFile::exists(store->mediaFile(entry.draft.media()[0])));
    // The two left are the foreign files written above; the store's own copy is gone.
    EXPECT_EQ(mediaFiles().size(), 2);

    // A copy removed from disk is noticed before any send.
    add(*store, {file(QStringLiteral("b.txt"), QByteArray("y"))});
    const std::vector<ComposerMedia> media = store->draftFor(room(4)).media();
    QFile::remove(store->mediaFile(media[0]));
    EXPECT_EQ(errorOf([&] { awaitTask(store->validateMedia(media)); }),
              QStringLiteral("Une pièce jointe locale est manquante ou a changé. Retirez-la du brouillon avant de continuer."));
}

} // namespace
} // namespace qv::composer_test
