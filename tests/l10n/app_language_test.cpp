/*
 * Runs AppLanguage against a temporary folder and a fake clock to fix how the chosen language is
 * loaded, saved and announced. The fixture hands it a folder lookup that can be slowed, and each
 * task's failure is turned into text that can be compared with the empty text. Tests about
 * overlapping work start several tasks first, then move the clock, and only then wait for the
 * results. The last two tests switch languages and check that the toolkit's dialog labels and the
 * file sizes follow.
 */
#include "core/atomic_file.h"
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "l10n/file_size.h"
#include "l10n/stock_texts.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

using qv::test::TempAppFolder;

namespace {
// The failure text of a task, or the empty text when it succeeded.
QCoro::Task<QString> outcome(QCoro::Task<void> task)
{
    try {
        co_await task;
        co_return QString();
    } catch (const qv::FileError& e) {
        // Only the presence of a path is told, by a fixed marker, because the temporary folder's
        // path cannot be written into an expected text.
        co_return e.reason() + (e.path().isEmpty() ? QString() : QStringLiteral(" @path"));
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

QString finish(QCoro::Task<void> task)
{
    // Waiting does not move the fake clock, so a test with a pending delayed lookup starts its
    // tasks through `outcome` and advances the clock itself.
    return QCoro::waitFor(outcome(std::move(task)));
}

// A language whose support-folder lookup answers after `delayMs` on the fake clock (at once when 0).
struct Fixture
{
    // The lookup below uses these members through `this`, so they are declared before `language`:
    // they are built before it and destroyed after it.
    TempAppFolder folder;
    qv::FakeClock clock;
    qint64 delayMs = 0;
    int lookups = 0;
    AppLanguage language{[this]() -> QCoro::Task<QString> {
                             ++lookups;
                             // The delay is read at each lookup, not at construction, so a test
                             // can still set it once the fixture exists.
                             if (delayMs > 0)
                                 co_await clock.sleep(delayMs);
                             co_return folder.path();
                         },
                         clock};
    QString file() const { return QString::fromUtf8(folder.read("interface-language.json")); }
};
} // namespace

TEST(AppLanguageFile, LoadsTheSavedChoiceOnce)
{
    Fixture f;
    f.folder.write("interface-language.json", R"({"version":1,"language":"de"})");
    QSignalSpy changed(&f.language, &AppLanguage::changed);
    EXPECT_EQ(finish(f.language.initialize()), "");
    EXPECT_EQ(f.language.currentCode(), "de");
    EXPECT_EQ(changed.count(), 1);
    // A second call succeeds without asking for the folder again, which the single lookup below
    // proves.
    EXPECT_EQ(finish(f.language.initialize()), "");
    EXPECT_EQ(f.lookups, 1);

    Fixture same;
    // 1.0 is the same JSON number as 1, so the version is compared by value and the spacing of the
    // file does not matter.
    same.folder.write("interface-language.json", R"({"version": 1.0, "language": "fr"})");
    QSignalSpy notified(&same.language, &AppLanguage::changed);
    finish(same.language.initialize());
    EXPECT_EQ(notified.count(), 1); // even when the code is already the current one
}

TEST(AppLanguageFile, IgnoresUnusableFiles)
{
    // The JSON takes 29 bytes, so 995 spaces bring the file to exactly 1024, the largest size
    // accepted here; the last case adds one more space and is ignored although its JSON is still
    // valid.
    const QByteArray padded = R"({"version":1,"language":"de"})" + QByteArray(1024 - 29, ' ');
    ASSERT_EQ(padded.size(), 1024);
    const std::pair<QByteArray, const char*> cases[] = {
        {R"({"version":2,"language":"de"})", "fr"},
        {R"({"version":1,"language":"xx"})", "fr"},
        {R"({"version":1,"language":5})", "fr"},
        {R"({"version":"1","language":"de"})", "fr"},
        {R"(["de"])", "fr"},
        {R"({"version":1,"language":"de")", "fr"},
        {padded, "de"},
        {padded + ' ', "fr"},
    };
    for (const auto& [content, expected] : cases) {
        // Each case needs a new fixture, since a language reads its file only once. An unusable
        // file is no error: the task succeeds and French stays.
        Fixture f;
        f.folder.write("interface-language.json", content);
        EXPECT_EQ(finish(f.language.initialize()), "");
        EXPECT_EQ(f.language.currentCode(), expected) << content.left(40).constData();
    }
    Fixture folderInstead;
    QDir(folderInstead.folder.path()).mkdir("interface-language.json");
    finish(folderInstead.language.initialize());
    EXPECT_EQ(folderInstead.language.currentCode(), "fr");
}

TEST(AppLanguageFile, WritesCompactJsonAndRefusesUnknownCodes)
{
    Fixture f;
    QSignalSpy changed(&f.language, &AppLanguage::changed);
    // The task is never awaited, so this passes only if the code is checked and refused before a
    // task is returned.
    EXPECT_THROW(f.language.setLanguage("xx"), ArgumentError);
    try {
        // Codes are compared with their case: "EN" is refused although "en" is a language, and the
        // error carries the code as it was given.
        f.language.setLanguage("EN");
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.name(), "code");
        EXPECT_EQ(e.value(), "EN");
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(f.language.currentCode(), "fr");

    EXPECT_EQ(finish(f.language.setLanguage("de")), "");
    EXPECT_EQ(f.file(), R"({"version":1,"language":"de"})");
    EXPECT_EQ(changed.count(), 1);

    // The current code again: nobody is told, but the file is written anew.
    QFile::remove(f.folder.filePath("interface-language.json"));
    EXPECT_EQ(finish(f.language.setLanguage("de")), "");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.file(), R"({"version":1,"language":"de"})");
    EXPECT_FALSE(f.folder.exists("interface-language.json.next"));

    // A sibling left by a crash before the rename is simply overwritten.
    f.folder.write("interface-language.json.next", "{\"version\":1,\"langu");
    EXPECT_EQ(finish(f.language.setLanguage("pl")), "");
    EXPECT_EQ(f.file(), R"({"version":1,"language":"pl"})");
    EXPECT_FALSE(f.folder.exists("interface-language.json.next"));
}

TEST(AppLanguageFile, AChoiceMadeDuringTheLoadWins)
{
    Fixture f;
    f.delayMs = 100;
    f.folder.write("interface-language.json", R"({"version":1,"language":"it"})");
    // A task runs as soon as it is called, up to its first wait, so the load is already inside its
    // lookup when the choice is made.
    auto loading = outcome(f.language.initialize());
    auto writing = outcome(f.language.setLanguage("de"));
    // The new language holds at once, before its file is written.
    EXPECT_EQ(f.language.currentCode(), "de");
    f.clock.advance(100); // the load finds "it" and drops it; the write starts after the load
    f.clock.advance(100); // the write's own folder lookup
    EXPECT_EQ(QCoro::waitFor(std::move(loading)), "");
    EXPECT_EQ(QCoro::waitFor(std::move(writing)), "");
    EXPECT_EQ(f.language.currentCode(), "de");
    EXPECT_EQ(f.file(), R"({"version":1,"language":"de"})");
}

TEST(AppLanguageFile, WritesRunInCallOrder)
{
    Fixture f;
    QStringList written;
    // Called when the sibling is complete but not yet renamed, so each write is recorded even
    // though the next one replaces its file.
    qv::AtomicFileWriter::instance().setBeforeRename([&written](const QString& sibling) {
        QFile file(sibling);
        file.open(QIODevice::ReadOnly);
        written << QString::fromUtf8(file.readAll());
    });
    auto first = outcome(f.language.setLanguage("de"));
    auto second = outcome(f.language.setLanguage("it"));
    EXPECT_EQ(QCoro::waitFor(std::move(first)), "");
    EXPECT_EQ(QCoro::waitFor(std::move(second)), "");
    // The writer is shared by the whole process and the hook refers to the local `written`, so it
    // must be removed before the test ends.
    qv::AtomicFileWriter::instance().setBeforeRename({});
    EXPECT_EQ(written, QStringList({R"({"version":1,"language":"de"})", R"({"version":1,"language":"it"})"}));
    EXPECT_EQ(f.file(), R"({"version":1,"language":"it"})");
}

TEST(AppLanguageFile, AFolderInPlaceOfTheSiblingFailsEveryWrite)
{
    Fixture f;
    QDir(f.folder.path()).mkdir("interface-language.json.next");
    // The language changes even when it cannot be saved; only the task reports the failure. The
    // second call shows that one failed write does not block the next.
    EXPECT_EQ(finish(f.language.setLanguage("de")), "Préférence indisponible.");
    EXPECT_EQ(f.language.currentCode(), "de");
    EXPECT_EQ(finish(f.language.setLanguage("it")), "Préférence indisponible.");
    EXPECT_EQ(f.language.currentCode(), "it");
    EXPECT_FALSE(f.folder.exists("interface-language.json"));

    // A failed save from the picker is reported once the language has changed.
    QSignalSpy failed(&f.language, &AppLanguage::saveFailed);
    f.language.choose("nl");
    EXPECT_EQ(f.language.currentCode(), "nl");
    // `wait` sees only signals sent after it is called, so the count is checked first in case the
    // failure has already been reported.
    EXPECT_TRUE(failed.count() == 1 || failed.wait(2000));
}

TEST(AppLanguageFile, SlowSupportFolderTimesOut)
{
    Fixture f;
    f.delayMs = 60'000;
    f.folder.write("interface-language.json", R"({"version":1,"language":"it"})");
    auto loading = outcome(f.language.initialize());
    auto writing = outcome(f.language.setLanguage("de"));
    // The write waits for the load, so its own five seconds start only when the load has given up:
    // 10 seconds in all, far below the 60 of the lookup.
    f.clock.advance(5000); // the load gives up without a change
    f.clock.advance(5000); // so does the write's lookup
    EXPECT_EQ(QCoro::waitFor(std::move(loading)), "");
    EXPECT_NE(QCoro::waitFor(std::move(writing)), "");
    EXPECT_EQ(f.language.currentCode(), "de");
    // "de" holds for this run only, since the write never got a folder and the old file was left
    // untouched.
    EXPECT_EQ(f.file(), R"({"version":1,"language":"it"})");
}

TEST(AppLanguageFile, DisposedLanguageChangesNothing)
{
    Fixture f;
    f.delayMs = 100;
    f.folder.write("interface-language.json", R"({"version":1,"language":"it"})");
    auto loading = outcome(f.language.initialize());
    f.language.dispose();
    f.clock.advance(100);
    EXPECT_EQ(QCoro::waitFor(std::move(loading)), "");
    // After disposal a valid choice ends without error, but neither the language nor the file
    // changes. An unknown code still throws.
    EXPECT_EQ(finish(f.language.setLanguage("de")), "");
    EXPECT_EQ(f.language.currentCode(), "fr");
    EXPECT_EQ(f.file(), R"({"version":1,"language":"it"})");
    EXPECT_THROW(f.language.setLanguage("xx"), ArgumentError);
}

// The toolkit's file dialog labels follow the chosen language, and English drops the French ones again.
TEST(AppLanguageStockTexts, TheToolkitsDialogTextsFollowTheLanguage)
{
    Fixture f;
    qv::l10n::followWithStockTexts(f.language);
    qv::l10n::followWithStockTexts(f.language); // a second call installs nothing more
    // The text is looked up anew at each call, so it shows the translators installed at that
    // moment.
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    const QString french = lookIn();
    EXPECT_NE(french, "Look in:") << "no toolkit translation installed (package qt6-translations-l10n)";
    EXPECT_EQ(finish(f.language.setLanguage("de")), "");
    const QString german = lookIn();
    EXPECT_NE(german, "Look in:");
    EXPECT_NE(german, french);
    EXPECT_EQ(finish(f.language.setLanguage("en")), "");
    // Qt gives back the source text when no translator knows it, so the English label means that
    // the German and French ones are gone.
    EXPECT_EQ(lookIn(), "Look in:");
}

// File sizes say their units in the member's language (the French units are the keys).
TEST(FileSizeText, SaysItsUnitsInTheMembersLanguage)
{
    Fixture f;
    // The size functions take no language, so the fixture's one is made the shared instance; it is
    // cleared at the end, before the fixture is destroyed.
    AppLanguage::setQmlInstance(&f.language);
    struct Case
    {
        const char* code;
        const char* unknown;
        const char* bytes;
        const char* kibibytes;
        const char* roundedUp;
        const char* mebibytes;
    };
    // 1536 / 1024 = 1.5 and 5767168 / 1048576 = 5.5, with a decimal point in French too. The
    // rounded form goes up: 1025 bytes are just over 1 and give 2. A size of 0 gives the word for
    // a file instead of a number.
    const Case cases[] = {{"fr", "fichier", "512 o", "1.5 Ko", "2 Ko", "5.5 Mo"},
                          {"en", "file", "512 B", "1.5 KB", "2 KB", "5.5 MB"},
                          {"de", "Datei", "512 B", "1.5 KB", "2 KB", "5.5 MB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(finish(f.language.setLanguage(QString::fromLatin1(c.code))), "");
        EXPECT_EQ(qv::l10n::fileSizeText(0), QString::fromUtf8(c.unknown)) << c.code;
        EXPECT_EQ(qv::l10n::fileSizeText(512), QString::fromUtf8(c.bytes)) << c.code;
        EXPECT_EQ(qv::l10n::fileSizeText(1536), QString::fromUtf8(c.kibibytes)) << c.code;
        EXPECT_EQ(qv::l10n::roundedFileSizeText(1025), QString::fromUtf8(c.roundedUp)) << c.code;
        EXPECT_EQ(qv::l10n::fileSizeText(5767168), QString::fromUtf8(c.mebibytes)) << c.code;
    }
    EXPECT_EQ(qv::l10n::roundedFileSizeText(0.5), QString());
    AppLanguage::setQmlInstance(nullptr);
}
