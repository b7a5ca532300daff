/*
 * Checks atomic replacement of a file, reads with a size cap and the ordered writer against real
 * files in a temporary folder. A write goes to a sibling file that is then renamed over the
 * target, and a hook between these two steps lets the tests look at both files or inject a
 * failure. The writer tests use the same hook to record the order in which queued writes replace
 * one another.
 */
#include "core/atomic_file.h"
#include "support/temp_app_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

using test::TempAppFolder;

TEST(AtomicFile, WritesAndReplacesThroughTheSibling)
{
    TempAppFolder folder;
    const QString path = folder.filePath("settings.json");
    writeFileAtomically(path, "first");
    EXPECT_EQ(folder.read("settings.json"), "first");
    writeFileAtomically(path, "second, longer than the first");
    EXPECT_EQ(folder.read("settings.json"), "second, longer than the first");
    // Empty data is a valid write: it leaves an empty file and does not remove it.
    writeFileAtomically(path, "");
    EXPECT_EQ(folder.read("settings.json"), "");
    EXPECT_EQ(folder.entries(), QStringList{"settings.json"}); // no sibling left behind
}

TEST(AtomicFile, SiblingHoldsTheNewContentWhileTheTargetIsStillOld)
{
    TempAppFolder folder;
    const QString path = folder.write("state.json", "old");
    QString seenSibling;
    // The hook runs once the sibling is complete and before the rename, the one moment when old
    // and new content exist side by side.
    detail::writeFileAtomically(path, "new", ".part", [&](const QString& sibling) {
        seenSibling = sibling;
        EXPECT_EQ(folder.read("state.json"), "old");
        EXPECT_EQ(folder.read("state.json.part"), "new");
    });
    EXPECT_EQ(seenSibling, path + ".part");
    EXPECT_EQ(folder.read("state.json"), "new");
    EXPECT_FALSE(folder.exists("state.json.part"));
}

TEST(AtomicFile, FailureBeforeTheRenameLeavesTheOldFileWhole)
{
    TempAppFolder folder;
    const QString path = folder.write("drafts.json", R"({"drafts":["keep me"]})");
    // The cut-off JSON plays the part of an interrupted write. The exception passes through to the
    // caller, the sibling is removed and the target is untouched.
    EXPECT_THROW(detail::writeFileAtomically(path, "{\"dra", ".next",
                                             [](const QString&) { throw FileError("x", "disk full"); }),
                 FileError);
    EXPECT_EQ(folder.read("drafts.json"), R"({"drafts":["keep me"]})");
    EXPECT_FALSE(folder.exists("drafts.json.next"));
}

TEST(AtomicFile, RefusedRenameOrSiblingIsReportedAndCleanedUp)
{
    TempAppFolder folder;
    // A folder in the way of the rename: the write fails, no sibling stays.
    QDir(folder.path()).mkpath("taken/inner");
    EXPECT_THROW(writeFileAtomically(folder.filePath("taken"), "data"), FileError);
    // The suffix is .next when the caller gives none.
    EXPECT_FALSE(folder.exists("taken.next"));
    EXPECT_TRUE(folder.exists("taken/inner"));
    // The sibling cannot be created (missing folder, or a folder at the sibling's path).
    EXPECT_THROW(writeFileAtomically(folder.filePath("missing/file.json"), "data"), FileError);
    folder.write("held.json", "old");
    // A folder at the sibling's path makes the write fail before the target is touched.
    QDir(folder.path()).mkdir("held.json.next");
    EXPECT_THROW(writeFileAtomically(folder.filePath("held.json"), "new"), FileError);
    EXPECT_EQ(folder.read("held.json"), "old");
}

TEST(AtomicFile, CappedReads)
{
    TempAppFolder folder;
    folder.write("ten.bin", "0123456789");
    folder.write("empty.bin", "");
    QDir(folder.path()).mkdir("dir");
    // An assertion, because the pipe case below would prove nothing if the pipe had not been
    // created.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0600), 0);
    QFile::link(folder.filePath("ten.bin"), folder.filePath("link.bin"));

    struct Case {
        QString path;
        qint64 cap;
        // No value means that the read was refused, which differs from the empty array of an empty
        // file.
        std::optional<QByteArray> expected;
    };
    // The cap is inclusive and does not truncate: ten bytes pass with a cap of 10 and are refused
    // as a whole with 9. The largest qint64 must work too, so a reader cannot simply add one to
    // the cap. A link to a regular file is followed.
    const Case cases[] = {
        {folder.filePath("ten.bin"), 10, QByteArray("0123456789")},
        {folder.filePath("ten.bin"), 9, std::nullopt},
        {folder.filePath("ten.bin"), std::numeric_limits<qint64>::max(), QByteArray("0123456789")},
        {folder.filePath("empty.bin"), 0, QByteArray("")},
        {folder.filePath("link.bin"), 10, QByteArray("0123456789")},
        {folder.filePath("absent.bin"), 10, std::nullopt},
        {folder.filePath("dir"), 10, std::nullopt},
        {folder.filePath("pipe"), 10, std::nullopt}, // would block forever if opened
        {"/dev/zero", 10, std::nullopt},             // endless device
        {folder.filePath("ten.bin"), -1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readFileCapped(c.path, c.cap), c.expected) << c.path.toStdString() << " cap " << c.cap;
    }
}

// Logs when a write ends, so the log gives the order of completion. Path and data are taken by
// value and live in the coroutine's frame; the writer and the log must outlive it.
QCoro::Task<void> writeAndRecord(AtomicFileWriter& writer, QString path, QByteArray data, QStringList* log)
{
    try {
        co_await writer.write(path, data);
        log->append(QString::fromUtf8(data));
    } catch (const FileError&) {
        log->append(QString::fromUtf8(data) + " failed");
    }
}

TEST(AtomicFileWriter, WritesOfOneFileLandInCallOrder)
{
    TempAppFolder folder;
    AtomicFileWriter writer;
    const QString path = folder.write("workspace.json", "v0");
    QStringList log;
    QStringList seenBeforeRename;
    std::vector<QCoro::Task<void>> tasks;
    writer.setBeforeRename([&](const QString&) {
        // Reads the target just before it is replaced, so each entry is the content left by the
        // previous write.
        seenBeforeRename.append(QString::fromUtf8(folder.read("workspace.json")));
        // A write started from inside another one (a change notified while saving) must wait its turn,
        // not reuse the sibling the first write is about to rename.
        if (seenBeforeRename.size() == 1) {
            tasks.push_back(writeAndRecord(writer, path, "nested", &log));
        }
    });
    tasks.push_back(writeAndRecord(writer, path, "v1", &log));
    tasks.push_back(writeAndRecord(writer, path, "v2", &log));
    // The same file by another spelling shares the order.
    tasks.push_back(writeAndRecord(writer, folder.path() + "/./workspace.json", "v3", &log));
    // Indexed, with the size read again each round, because the hook can add the nested task while
    // an earlier one is being waited for, and a growing vector invalidates iterators.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        QCoro::waitFor(tasks[i]);
    }
    // The nested write was requested while v1 was in progress, before v2 was asked for, so it
    // comes second.
    EXPECT_EQ(log, (QStringList{"v1", "nested", "v2", "v3"}));
    EXPECT_EQ(seenBeforeRename, (QStringList{"v0", "v1", "nested", "v2"})); // each replaced the one before
    EXPECT_EQ(folder.read("workspace.json"), "v3");
    EXPECT_EQ(folder.entries(), QStringList{"workspace.json"});
}

TEST(AtomicFileWriter, AFailedWriteKeepsTheOldFileAndLaterWritesProceed)
{
    TempAppFolder folder;
    AtomicFileWriter writer;
    const QString path = folder.write("drafts.json", "old");
    int calls = 0;
    writer.setBeforeRename([&](const QString&) {
        // Fails the first write alone; the second must still get its turn in the queue for the
        // same file.
        if (++calls == 1) {
            throw FileError("drafts.json", "injected");
        }
    });
    QStringList log;
    auto first = writeAndRecord(writer, path, "broken", &log);
    QCoro::waitFor(first);
    EXPECT_EQ(folder.read("drafts.json"), "old");
    auto second = writeAndRecord(writer, path, "new", &log);
    QCoro::waitFor(second);
    EXPECT_EQ(log, (QStringList{"broken failed", "new"}));
    EXPECT_EQ(folder.read("drafts.json"), "new");
    EXPECT_EQ(folder.entries(), QStringList{"drafts.json"});
}

} // namespace
} // namespace qv
