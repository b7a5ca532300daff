// The file picker: its filter rows, reserved characters and default extension, the facade before a platform
// is registered, and the Qt dialogs' titles, filters, cancel and written file (the dialogs replaced).
#include "file_picker.h"

#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::files;

namespace {

// Gives the message of the std::exception thrown by the call, or an empty string when nothing is
// thrown, so a test can compare errors as text. Exceptions of other types pass through.
std::string failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Replaces just the two methods that would show a window. The rest of FilePickerQt runs as it is,
// so the recorded arguments are what a real dialog would have received.
class ScriptedDialogs final : public FilePickerQt {
public:
    ScriptedDialogs() : FilePickerQt(nullptr) {}
    QStringList openDialog(const QString& title, const QString& filters, bool multiple) override
    {
        // An open call adds three entries and a save call four, which lets a test compare the
        // whole list at once. Clear the list between calls that are checked separately.
        seen << title << filters << (multiple ? "multiple" : "single");
        // Stays true once set, so one dialog opened too early is still visible after later ones
        // that open on time.
        openedInsideCaller = openedInsideCaller || insideCaller;
        return chosen;
    }
    QString saveDialog(const QString& title, const QString& filters, const QString& fileName,
                       const QString& defaultSuffix) override
    {
        seen << title << filters << fileName << defaultSuffix;
        openedInsideCaller = openedInsideCaller || insideCaller;
        // On an empty list value(0) gives an empty string, which plays the part of a cancelled
        // save.
        return chosen.value(0);
    }
    // The answer given to the dialogs that follow; leaving it empty means the user cancelled.
    QStringList chosen;
    QStringList seen;
    bool insideCaller = false;
    bool openedInsideCaller = false;
};

} // namespace

TEST(FilePickerRules, FilterRowsPerType)
{
    // The same extensions are joined twice: with commas in the name the user reads, and with
    // semicolons in the pattern.
    EXPECT_EQ(fileTypeFilterSpecs(FileType::custom, std::vector<std::string>{"png", "webp", "gif"}),
              (std::vector<FilterSpec>{{"Files (*.png,*.webp,*.gif)", "*.png;*.webp;*.gif"}}));
    EXPECT_EQ(fileTypeFilterSpecs(FileType::any, {}), (std::vector<FilterSpec>{{"All Files (*.*)", "*.*"}}));
    // Media is made of two rows, video first and pictures second, so the order of the rows matters
    // here.
    const auto media = fileTypeFilterSpecs(FileType::media, {});
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0], fileTypeFilterSpecs(FileType::video, {})[0]);
    EXPECT_EQ(media[1].pattern, "*.bmp;*.gif;*.jpeg;*.jpg;*.png");  // no WebP here, unlike `image`
    EXPECT_EQ(fileTypeFilterSpecs(FileType::image, {})[0].pattern, "*.bmp;*.gif;*.jpeg;*.jpg;*.png;*.webp");
    EXPECT_EQ(fileTypeFilterSpecs(FileType::audio, {})[0].name, "Audio (*.aac,*.midi,*.mp3,*.ogg,*.wav,*.m4a)");
    // An absent list and an empty one must both be refused, with the same message.
    for (const auto& none : {std::optional<std::vector<std::string>>(), std::optional(std::vector<std::string>{})})
        EXPECT_EQ(failure([&] { fileTypeFilterSpecs(FileType::custom, none); }),
                  "If type is set to FileType.custom, allowedExtensions cannot be null or empty.");
}

TEST(FilePickerRules, ReservedCharactersAndDefaultExtension)
{
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the message begins with this text, whatever follows it.
    for (const char* name : {"a<b", "a>b", "a:b", "a/b", "a\\b", "a|b", "a?b", "a*b", "a\"b"})
        EXPECT_EQ(failure([&] { validateFileName(name); }).rfind("Reserved characters may not be used in file names.", 0),
                  0u)
            << name;
    EXPECT_TRUE(failure([] { validateFileName("rapport final.pdf"); }).empty());
    EXPECT_EQ(resolveDefaultExtension(std::string("rapport.pdf")), "pdf");
    // Only the part after the last dot counts, so archive.tar.gz gives gz and not tar.gz. A name
    // that ends in a dot has nothing after it and gives no extension, like a name without a dot.
    EXPECT_EQ(resolveDefaultExtension(std::string("archive.tar.gz")), "gz");
    EXPECT_EQ(resolveDefaultExtension(std::string("rapport")), std::nullopt);
    EXPECT_EQ(resolveDefaultExtension(std::string("rapport.")), std::nullopt);
    EXPECT_EQ(resolveDefaultExtension(std::nullopt), std::nullopt);
}

TEST(FilePicker, FacadeBeforeRegistrationAndQtDialogs)
{
    // Clears the platform first, so the result does not depend on which test ran before.
    FilePickerPlatform::setInstance(nullptr);
    EXPECT_EQ(failure([] { awaitTask(FilePicker::pickFiles(FileType::any)); }), "pickFiles() has not been implemented.");
    EXPECT_EQ(failure([] { awaitTask(FilePicker::pickFile(FileType::any)); }), "pickFile() has not been implemented.");
    EXPECT_EQ(failure([] { awaitTask(FilePicker::saveFile({}, {}, {})); }), "saveFile() has not been implemented.");

    auto owned = std::make_unique<ScriptedDialogs>();
    // Ownership moves to the platform on the next line; this plain pointer is for use while that
    // instance stays registered.
    ScriptedDialogs* dialogs = owned.get();
    FilePickerPlatform::setInstance(std::move(owned));

    // Nothing has been chosen yet, so this is the cancelled case: an empty list and no error.
    EXPECT_TRUE(awaitTask(FilePicker::pickFiles(FileType::image)).isEmpty());
    // The row's own name is kept whole and its patterns follow in a second pair of parentheses,
    // separated by spaces as Qt's filter syntax wants, not by the semicolons of the row.
    EXPECT_EQ(dialogs->seen, (QStringList{"Select File", "Images (*.bmp,*.gif,*.jpeg,*.jpg,*.png,*.webp) (*.bmp *.gif *.jpeg *.jpg *.png *.webp)", "multiple"}));
    dialogs->seen.clear();
    dialogs->chosen = {"/tmp/a b.png"};
    const auto one = awaitTask(FilePicker::pickFile(FileType::custom, std::vector<std::string>{"png"}, QStringLiteral("Choisir")));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name(), "a b.png");
    // The space is encoded as %20 in the URI alone; the name and the path keep it as it is.
    EXPECT_EQ(one->uri(), "file:///tmp/a%20b.png");
    EXPECT_EQ(one->path(), "/tmp/a b.png");
    EXPECT_EQ(*one, PlatformFile::fromPath("/tmp/a b.png"));
    EXPECT_EQ(one->toString(), "WindowsPlatformFile(name: a b.png, uri: file:///tmp/a%20b.png)");
    EXPECT_EQ(dialogs->seen.value(0), "Choisir");
    EXPECT_EQ(failure([] { PlatformFile::fromPath({}); }), "path cannot be empty when creating WindowsPlatformFile");

    QTemporaryDir folder;
    dialogs->seen.clear();
    dialogs->chosen = {};
    EXPECT_EQ(awaitTask(FilePicker::saveFile("data", {}, QStringLiteral("rapport.pdf"))), std::nullopt);
    // The last entry, pdf, is taken from the proposed name rapport.pdf, as the caller passes no
    // extension of its own.
    EXPECT_EQ(dialogs->seen, (QStringList{"Save File", "All Files (*.*) (*.*)", "rapport.pdf", "pdf"}));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    dialogs->chosen = {folder.path() + "/rapport.pdf"};
    const auto uri = awaitTask(FilePicker::saveFile("data", {}, QStringLiteral("rapport.pdf")));
    EXPECT_EQ(uri, QUrl::fromLocalFile(folder.path() + "/rapport.pdf").toString());
    QFile written(folder.path() + "/rapport.pdf");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "data");
    // The dialogs still have a usable path to answer with, so the error can come only from the
    // colon in the proposed name.
    EXPECT_EQ(failure([] { awaitTask(FilePicker::saveFile("x", {}, QStringLiteral("a:b.txt"))); })
                  .rfind("Reserved characters", 0),
              0u);
    // Removes the scripted dialogs so that later tests do not find them registered.
    FilePickerPlatform::setInstance(nullptr);
}

// A modal dialog runs an event loop of its own: opened inside the click that asked for it, that loop
// re-entered the window's delivery of the click and crashed the program. Each dialog opens only once the
// caller has returned to the event loop.
TEST(FilePicker, DialogsOpenAfterTheCallerReturns)
{
    auto owned = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* dialogs = owned.get();
    FilePickerPlatform::setInstance(std::move(owned));
    QTemporaryDir folder;
    dialogs->chosen = {folder.path() + "/a.png"};

    // Marks the stretch during which the caller has not yet returned to the event loop. The three
    // tasks are kept and not awaited, because awaiting one would run the loop and let its dialog
    // open.
    dialogs->insideCaller = true;
    auto many = FilePicker::pickFiles(FileType::image);
    auto one = FilePicker::pickFile(FileType::image);
    auto saved = FilePicker::saveFile("data", {}, QStringLiteral("a.png"));
    EXPECT_TRUE(dialogs->seen.isEmpty());
    // Must be cleared before the first await: the dialogs open from there on, and each would
    // otherwise be counted as opened inside the caller.
    dialogs->insideCaller = false;

    EXPECT_EQ(awaitTask(std::move(many)).size(), 1);
    EXPECT_TRUE(awaitTask(std::move(one)).has_value());
    EXPECT_TRUE(awaitTask(std::move(saved)).has_value());
    EXPECT_FALSE(dialogs->openedInsideCaller);
    FilePickerPlatform::setInstance(nullptr);
}
