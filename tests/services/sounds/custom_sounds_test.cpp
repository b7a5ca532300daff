// The member's own sounds: the format sniffer, the import's limits and errors, the use of a stored file and
// the deletion guard of the custom-sounds folder.
#include "services/sounds/sound_fixture.h"

#include "l10n/app_language.h"

#include <QScopeGuard>

#include <QFileInfo>

namespace qv::test {
namespace {

using CustomSoundsTest = SoundFixture;

// Each format is paired with a near miss where one exists: a byte too few, another brand or
// another container name. This shows both what is accepted and where acceptance stops.
TEST(SoundFormat, SniffsEachFormatFromItsFirstBytes)
{
    const auto bytes = [](std::initializer_list<int> values, qsizetype size = 0) {
        QByteArray result;
        for (int v : values)
            result += char(v);
        // Zero-fills up to `size` and never cuts, since the larger length wins: bytes({0xFF,
        // 0xF1}, 6) is the two bytes plus four zeros. The default of 0 leaves the listed bytes as
        // they are.
        result.resize(std::max(size, result.size()), '\0');
        return result;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> format;
    };
    // QByteArrayLiteral takes its length from the literal, so the leading \0 bytes count. The
    // split before "ftyp" is needed because a hex escape runs on through hex digits and would take
    // in the f.
    const Case cases[] = {
        {"wav at 12 bytes", QByteArrayLiteral("RIFF\x01\x02\x03\x04WAVE"), QStringLiteral("wav")},
        {"wav cut to 11 bytes", QByteArrayLiteral("RIFF\x01\x02\x03\x04WAV"), std::nullopt},
        {"m4a", QByteArrayLiteral("\0\0\0\x20" "ftypM4A "), QStringLiteral("m4a")},
        {"mp4 of another brand", QByteArrayLiteral("\0\0\0\x20" "ftypqt  "), std::nullopt},
        {"ogg", QByteArrayLiteral("OggS"), QStringLiteral("ogg")},
        {"adts at 7 bytes", bytes({0xFF, 0xF1}, 7), QStringLiteral("aac")},
        {"adts at 6 bytes", bytes({0xFF, 0xF1}, 6), std::nullopt},
        {"id3 at 4 bytes", QByteArrayLiteral("ID3\x04"), QStringLiteral("mp3")},
        {"id3 at 3 bytes", QByteArrayLiteral("ID3"), std::nullopt},
        {"mpeg frame", bytes({0xFF, 0xFB, 0x90, 0x00}), QStringLiteral("mp3")},
        {"mpeg frame without layer", bytes({0xFF, 0xE0, 0x90, 0x00}), std::nullopt},
        {"webm", bytes({0x1A, 0x45, 0xDF, 0xA3}) + QByteArrayLiteral("\x42\x82\x84webm"), QStringLiteral("webm")},
        {"matroska", bytes({0x1A, 0x45, 0xDF, 0xA3}) + QByteArrayLiteral("\x42\x82\x88matroska"), std::nullopt},
        {"text", QByteArrayLiteral("hello world!"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundService::sniffFormat(c.bytes), c.format) << c.name;
}

TEST(SoundNames, OwnedNamesAndSafeLabels)
{
    // An owned name is the sound's slot, a dash, 24 lowercase hex digits and an extension. Given a
    // sound, the slot must match it too; without one, another slot such as friend passes.
    EXPECT_TRUE(SoundService::ownedName(QStringLiteral("message-0123456789abcdef01234567.wav"), QvSound::message));
    EXPECT_FALSE(SoundService::ownedName(QStringLiteral("message-0123456789abcdef01234567.wav"), QvSound::mention));
    EXPECT_TRUE(SoundService::ownedName(QStringLiteral("friend-0123456789abcdef01234567.webm")));
    EXPECT_FALSE(SoundService::ownedName(QStringLiteral("message-0123456789ABCDEF01234567.wav")));
    // A trailing newline must fail: the whole name has to match, not just the part before a line
    // end.
    EXPECT_FALSE(SoundService::ownedName(QStringLiteral("message-0123456789abcdef01234567.wav\n")));
    // Both kinds of slash end a folder part, and the tab, the 0x7F and the outer space go as well,
    // while the inner space stays.
    EXPECT_EQ(SoundService::safeLabel(QStringLiteral("C:\\sons/\tmon\x7f son.mp3 ")), QStringLiteral("mon son.mp3"));
    // The limit counts characters, not UTF-8 bytes: é takes two bytes there, yet 60 of the 70 are
    // kept.
    EXPECT_EQ(SoundService::safeLabel(QString(70, u'é')), QString(60, u'é'));
}

TEST_F(CustomSoundsTest, ImportAcceptsUpToItsLimitsAndNamesTheFileByItsContent)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    const QString tooBig = QStringLiteral("Taille du fichier non autorisée.");
    // Size is bounded at both ends, so an empty file gets the same message as one over 2 MiB. The
    // `dur:` notes are in microseconds: 10000000 is exactly 10 s and passes, 10001000 is one
    // millisecond over.
    const Case cases[] = {
        {"2 MiB exactly", wavBytes(SoundService::maxSoundBytes), QString()},
        {"one byte more", wavBytes(SoundService::maxSoundBytes + 1), tooBig},
        {"empty", QByteArray(), tooBig},
        {"unknown format", QByteArrayLiteral("plain text, not a sound"),
         QStringLiteral("Formats acceptés : WAV, MP3, AAC, M4A, OGG et WebM.")},
        {"10.0 s", wavBytes(64, "dur:10000000;"), QString()},
        {"10.001 s", wavBytes(64, "dur:10001000;"), QStringLiteral("Le son ne doit pas dépasser 10 secondes.")},
        {"undecodable", wavBytes(64, "undecodable"), QStringLiteral("Impossible de lire ce fichier audio.")},
    };
    // The cases share one service and folder, so each import meets what the earlier ones left. Two
    // are accepted, and the second of these (10.0 s) must replace the first for a single file to
    // remain at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import(QvSound::message, QStringLiteral("ding.mp3"), c.bytes), c.error);
    }
    // The last accepted import is in use; refused ones left nothing behind.
    const QStringList files = ownedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(SoundService::ownedName(files.front(), QvSound::message));
    // The source was called ding.mp3 but held WAV bytes: the stored extension follows the content,
    // while the label keeps the member's own file name.
    EXPECT_TRUE(files.front().endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(service().customLabel(QvSound::message), QStringLiteral("ding.mp3"));
}

// The refusals are told in the interface language, whether the file's size (read on a worker) or its
// content refused it.
TEST_F(CustomSoundsTest, RefusedImportsAreToldInTheInterfaceLanguage)
{
    TempAppFolder languageFolder;
    AppLanguage language{[&languageFolder]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Locals are destroyed in reverse order, so this clears the shared instance while `language`
    // still exists. Later tests then don't find a pointer to a dead object, even if this one
    // leaves early.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"en", "File size not allowed.", "Accepted formats: WAV, MP3, AAC, M4A, OGG and WebM."},
        {"de", "Dateigröße nicht zulässig.", "Akzeptierte Formate: WAV, MP3, AAC, M4A, OGG und WebM."},
    };
    for (const auto& [code, tooBig, unknown] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        // Empty bytes are refused for their size and the text below for its content, so both paths
        // are checked in each language. The expected texts hold non-ASCII letters, hence fromUtf8.
        EXPECT_EQ(import(QvSound::message, QStringLiteral("ding.mp3"), QByteArray()), QString::fromUtf8(tooBig));
        EXPECT_EQ(import(QvSound::message, QStringLiteral("ding.mp3"), QByteArrayLiteral("plain text, not a sound")),
                  QString::fromUtf8(unknown));
    }
}

TEST_F(CustomSoundsTest, AFolderTakenByAFileOrAMissingSourceIsAStorageError)
{
    const QString storage =
        QStringLiteral("Impossible d’importer ce son. Vérifiez le format (2 Mio et 10 secondes maximum).");
    // A plain file now holds the name the folder needs, so a valid WAV has nowhere to be stored.
    // The import must report that and leave the obstacle untouched.
    temp.write(QStringLiteral("custom-sounds"), "a file in the way");
    EXPECT_EQ(import(QvSound::message, QStringLiteral("ding.wav"), wavBytes()), storage);
    EXPECT_EQ(temp.read(QStringLiteral("custom-sounds")), "a file in the way");
    // With the obstacle gone, the next failure can only come from the missing source.
    QFile::remove(temp.filePath(QStringLiteral("custom-sounds")));
    try {
        // Calls the service directly because the fixture's import() writes its source file first,
        // so it can't stand for a missing one.
        awaitTask(service().importSound(QvSound::message, temp.filePath(QStringLiteral("missing.wav"))));
        ADD_FAILURE();
    } catch (const SoundError& error) {
        EXPECT_FALSE(error.isFormat());
        EXPECT_EQ(error.message(), storage);
    }
}

TEST_F(CustomSoundsTest, AFailedSettingsWriteLeavesNoNewFile)
{
    // The fixture's beforeRename hook reads this flag at each call and throws a
    // std::runtime_error. import() catches only SoundError, so the service has to turn the failure
    // into one for this test to get a message.
    failRename = true;
    EXPECT_EQ(import(QvSound::message, QStringLiteral("ding.wav"), wavBytes()),
              QStringLiteral("Impossible d’importer ce son. Vérifiez le format (2 Mio et 10 secondes maximum)."));
    EXPECT_TRUE(ownedFiles().isEmpty());
    EXPECT_FALSE(service().customLabel(QvSound::message));
}

TEST_F(CustomSoundsTest, TheOldFileGoesOnlyAfterTheNewOneIsCommitted)
{
    ASSERT_EQ(import(QvSound::message, QStringLiteral("first.wav"), wavBytes()), QString());
    const QStringList first = ownedFiles();
    failRename = true;
    EXPECT_NE(import(QvSound::message, QStringLiteral("second.wav"), wavBytes()), QString());
    // After the refused second import, the first sound must be whole: same stored name and same
    // label. Deleting the old file before the commit would break this.
    EXPECT_EQ(ownedFiles(), first);
    EXPECT_EQ(service().customLabel(QvSound::message), QStringLiteral("first.wav"));
    failRename = false;
    ASSERT_EQ(import(QvSound::message, QStringLiteral("second.wav"), wavBytes()), QString());
    const QStringList second = ownedFiles();
    ASSERT_EQ(second.size(), 1);
    // Both imports hold identical bytes, so the stored name can't depend on the content alone. A
    // reused name would have the new file overwrite the old one before the commit.
    EXPECT_NE(second, first);
    EXPECT_EQ(service().customLabel(QvSound::message), QStringLiteral("second.wav"));
}

TEST_F(CustomSoundsTest, AFileChangedOutsideFallsBackToTheBuiltInSound)
{
    ASSERT_EQ(import(QvSound::message, QStringLiteral("ding.wav"), wavBytes()), QString());
    const QString stored = temp.filePath(QStringLiteral("custom-sounds/") + ownedFiles().front());
    awaitTask(service().play(QvSound::message));
    EXPECT_EQ(players.started().back(), stored);
    // The bytes now pass for OGG while the name still ends in .wav. The file exists and is
    // readable but is no longer what was imported, and the same running service has to notice at
    // the next play.
    temp.write(QStringLiteral("custom-sounds/") + ownedFiles().front(), QByteArrayLiteral("OggS and more"));
    awaitTask(service().play(QvSound::message));
    EXPECT_EQ(players.started().back(), QStringLiteral("sounds/notification-message.wav"));
}

TEST_F(CustomSoundsTest, AFileThatFailsToDecodePlaysTheBuiltInSound)
{
    ASSERT_EQ(import(QvSound::mention, QStringLiteral("ding.wav"), wavBytes()), QString());
    // Unlike the OGG case, the header and the 64-byte length stay the same. The note makes the
    // fake player refuse the file, so the fallback must also work once a player has been tried.
    temp.write(QStringLiteral("custom-sounds/") + ownedFiles().front(), wavBytes(64, "undecodable"));
    awaitTask(service().play(QvSound::mention));
    EXPECT_EQ(players.started().back(), QStringLiteral("sounds/notification-mention.wav"));
}

TEST_F(CustomSoundsTest, LinksAndForeignNamesAreNeverDeleted)
{
    const QString outside = temp.write(QStringLiteral("outside/") + ownedName(QStringLiteral("message")), wavBytes());
    temp.write(QStringLiteral("custom-sounds/notes.txt"), "mine");
    temp.write(QStringLiteral("custom-sounds/") + ownedName(QStringLiteral("mention")), wavBytes());
    // The link has a valid owned name, so only its being a link can spare it. The assertion stops
    // the test if no link could be made, as the rest would prove nothing.
    ASSERT_TRUE(QFile::link(outside, temp.filePath(QStringLiteral("custom-sounds/") + ownedName(QStringLiteral("mute")))));
    awaitTask(service().resetAll());
    // The mention file is a real file with an owned name and must be gone, which shows that the
    // reset did delete. The list is in QDir's default name order, and the extra parentheses keep
    // its comma from splitting the macro's arguments.
    EXPECT_EQ(ownedFiles(), (QStringList{ownedName(QStringLiteral("mute")), QStringLiteral("notes.txt")}));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

} // namespace
} // namespace qv::test
