// The application's side of the Windows dialogs, over a scripted dialog: each dialog runs on a thread of its
// own while the caller's thread keeps running, the request it gets, the answers turned into files by Windows
// path rules, cancel, the dialog's errors and the saved bytes.
#include "windows_file_picker.h"

#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace qv::files;

namespace {

// Runs the application's file picker against a dialog played by a script, so that no window opens.
// A test sets the answer, starts a call and waits for its task; the runner, called on the picker's
// thread, notes the request and its thread and returns that answer. The picker then turns the
// answer into files, an empty result or an exception, which the test compares. The same dialog and
// picker serve several calls in a row, so the recorded requests and threads are indexed in call
// order.
struct ScriptedDialog {
    std::mutex lock;
    std::vector<DialogRequest> requests;
    std::vector<std::thread::id> threads;
    DialogAnswer answer;

    // The returned function keeps a pointer to this object, so the script must outlive the picker;
    // the tests declare it first for that reason. The answer is read when the dialog runs, so
    // changing it between two calls changes the next reply without building a new picker.
    FilePickerWindows::DialogRunner runner()
    {
        return [this](const DialogRequest& request) {
            // The vectors are filled on the dialog's thread. The tests read them only after the
            // awaited task has ended.
            std::lock_guard guard(lock);
            requests.push_back(request);
            threads.push_back(std::this_thread::get_id());
            return answer;
        };
    }
};

DialogAnswer chosen(std::vector<std::string> paths)
{
    DialogAnswer answer;
    answer.paths = std::move(paths);
    return answer;
}

DialogAnswer cancelled()
{
    DialogAnswer answer;
    answer.cancelled = true;
    return answer;
}

} // namespace

TEST(WindowsFilePicker, OpenDialogsOnTheirOwnThreadGiveWindowsFiles)
{
    ScriptedDialog dialog;
    FilePickerWindows picker(dialog.runner());
    dialog.answer = chosen({"C:\\Users\\Léa\\photo de vacances.png", "\\\\nas\\partage\\b.gif"});
    bool ticked = false;
    // A zero-delay timer fires only when this thread's event loop turns, so the flag tells whether
    // the loop ran before the files arrived.
    QTimer::singleShot(0, [&] { ticked = true; });
    const QList<PlatformFile> files =
        awaitTask(picker.pickFiles({FileType::custom, std::vector<std::string>{"png", "gif"}, std::nullopt}));
    EXPECT_TRUE(ticked);  // the caller's loop ran while the dialog was open
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name(), QStringLiteral("photo de vacances.png"));
    // A drive path gets three slashes because its host is empty. Text is escaped as UTF-8 bytes: é
    // becomes %C3%A9 and a space %20.
    EXPECT_EQ(files[0].uri(), QStringLiteral("file:///C:/Users/L%C3%A9a/photo%20de%20vacances.png"));
    EXPECT_EQ(files[0].path(), QStringLiteral("C:\\Users\\Léa\\photo de vacances.png"));
    EXPECT_EQ(files[1].name(), QStringLiteral("b.gif"));
    EXPECT_EQ(files[1].uri(), QStringLiteral("file://nas/partage/b.gif"));
    EXPECT_EQ(files[1].path(), QStringLiteral("\\\\nas\\partage\\b.gif"));
    EXPECT_EQ(files[0], PlatformFile::fromWindowsPath(QStringLiteral("C:\\Users\\Léa\\photo de vacances.png")));
    EXPECT_EQ(files[1].toString(), QStringLiteral("WindowsPlatformFile(name: b.gif, uri: file://nas/partage/b.gif)"));

    ASSERT_EQ(dialog.requests.size(), 1u);
    const DialogRequest& request = dialog.requests[0];
    EXPECT_FALSE(request.save);
    EXPECT_TRUE(request.allowMultiple);
    EXPECT_EQ(request.title, std::nullopt);  // the dialog's default "Select File"
    EXPECT_EQ(request.type, FileType::custom);
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"png", "gif"}));
    EXPECT_NE(dialog.threads[0], std::this_thread::get_id());

    // Two paths come back although one file was asked for; pickFile keeps the first.
    dialog.answer = chosen({"D:\\b.txt", "D:\\c.txt"});
    const auto one = awaitTask(picker.pickFile({FileType::any, std::nullopt, QStringLiteral("Choisir")}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name(), QStringLiteral("b.txt"));
    EXPECT_FALSE(dialog.requests[1].allowMultiple);
    EXPECT_EQ(dialog.requests[1].title, "Choisir");
    EXPECT_NE(dialog.threads[1], std::this_thread::get_id());

    dialog.answer = cancelled();
    EXPECT_TRUE(awaitTask(picker.pickFiles({})).isEmpty());
    EXPECT_EQ(awaitTask(picker.pickFile({})), std::nullopt);
    // An answer with no paths that is not marked cancelled gives the same empty list as a cancel.
    dialog.answer = chosen({});
    EXPECT_TRUE(awaitTask(picker.pickFiles({})).isEmpty());
}

TEST(WindowsFilePicker, DialogErrorsEndTheCall)
{
    ScriptedDialog dialog;
    FilePickerWindows picker(dialog.runner());
    // Turns each way of failing into text, so one comparison covers both the kind of exception and
    // its content. An empty string means that the call succeeded; other exception types pass
    // through and fail the test.
    auto failure = [&]() -> std::string {
        try {
            awaitTask(picker.pickFile({}));
        } catch (const FileDialogError& error) {
            // long has 32 bits on Windows but 64 on Linux, where a negative code could be
            // sign-extended. Keeping the low 32 bits gives 0x80070005 = 2147942405 on both.
            return "hresult " + std::to_string(static_cast<unsigned long>(error.hresult()) & 0xFFFFFFFFul);
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return {};
    };
    // Resetting the answer before each case leaves a single cause of failure.
    dialog.answer = {};
    dialog.answer.error = static_cast<long>(0x80070005);  // E_ACCESSDENIED
    EXPECT_EQ(failure(), "hresult 2147942405");
    dialog.answer = {};
    dialog.answer.argumentError = "If type is set to FileType.custom, allowedExtensions cannot be null or empty.";
    EXPECT_EQ(failure(), dialog.answer.argumentError);
    // Here the dialog reports success; the error arises when the empty path is turned into a file.
    dialog.answer = chosen({""});
    EXPECT_EQ(failure(), "path cannot be empty when creating WindowsPlatformFile");

    // A dialog that throws still answers once.
    FilePickerWindows throwing([](const DialogRequest&) -> DialogAnswer { throw std::runtime_error("COM"); });
    // The exception starts on the dialog's thread, where letting it escape would end the process.
    // It has to reach the waiting caller as a FileDialogError instead.
    EXPECT_THROW(awaitTask(throwing.pickFiles({})), FileDialogError);
}

TEST(WindowsFilePicker, SaveWritesTheChosenFileOnlyAfterTheDialog)
{
    ScriptedDialog dialog;
    FilePickerWindows picker(dialog.runner());
    QTemporaryDir folder;
    dialog.answer = cancelled();
    EXPECT_EQ(awaitTask(picker.saveFile("data", std::nullopt, QStringLiteral("rapport.pdf"))), std::nullopt);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(dialog.requests[0].save);
    EXPECT_EQ(dialog.requests[0].fileName, "rapport.pdf");
    // saveFile takes no file type, so its request carries FileType::any.
    EXPECT_EQ(dialog.requests[0].type, FileType::any);

    const std::string path = (folder.path() + QStringLiteral("/rapport final.pdf")).toStdString();
    dialog.answer = chosen({path});
    const auto uri = awaitTask(picker.saveFile("data", QStringLiteral("Exporter"), QStringLiteral("rapport.pdf")));
    // The expected URI is computed from the same path because the temporary folder's name changes
    // on each run; the next check pins the escaped space literally.
    EXPECT_EQ(uri, QString::fromStdString(windowsFileUri(path)));
    EXPECT_TRUE(uri->endsWith(QStringLiteral("/rapport%20final.pdf")));
    QFile written(QString::fromStdString(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "data");
    EXPECT_EQ(dialog.requests[1].title, "Exporter");

    // A place that cannot be written fails the call.
    dialog.answer = chosen({(folder.path() + QStringLiteral("/absent/x.pdf")).toStdString()});
    EXPECT_THROW(awaitTask(picker.saveFile("data", std::nullopt, std::nullopt)), std::runtime_error);
}

// These are rules on text alone: none of the paths has to exist.
TEST(FilePickerRules, WindowsPathRules)
{
    struct Case {
        const char* path;
        const char* name;
        const char* uri;
    };
    // Both separators are accepted. A space, # and % are escaped, since # would start a fragment
    // and % an escape sequence. C:b.png is relative to the drive's current folder, so no slash is
    // added after its colon.
    const Case cases[] = {
        {"C:\\a\\b.png", "b.png", "file:///C:/a/b.png"},
        {"C:/a/b c#1%.png", "b c#1%.png", "file:///C:/a/b%20c%231%25.png"},
        {"C:b.png", "b.png", "file:///C:b.png"},
        {"\\\\server\\share\\dir\\f.txt", "f.txt", "file://server/share/dir/f.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowsBaseName(c.path), c.name) << c.path;
        EXPECT_EQ(windowsFileUri(c.path), c.uri) << c.path;
    }
}
