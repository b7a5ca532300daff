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
    writeFileAtomically(path, "");
    EXPECT_EQ(folder.read("settings.json"), "");
    EXPECT_EQ(folder.entries(), QStringList{"settings.json"}); // no sibling left behind
}

TEST(AtomicFile, SiblingHoldsTheNewContentWhileTheTargetIsStillOld)
{
    TempAppFolder folder;
    const QString path = folder.write("state.json", "old");
    QString seenSibling;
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
    EXPECT_FALSE(folder.exists("taken.next"));
    EXPECT_TRUE(folder.exists("taken/inner"));
    // The sibling cannot be created (missing folder, or a folder at the sibling's path).
    EXPECT_THROW(writeFileAtomically(folder.filePath("missing/file.json"), "data"), FileError);
    folder.write("held.json", "old");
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
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0600), 0);
    QFile::link(folder.filePath("ten.bin"), folder.filePath("link.bin"));

    struct Case {
        QString path;
        qint64 cap;
        std::optional<QByteArray> expected;
    };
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

} // namespace
} // namespace qv
