// Pasted images on the application's side against the host's channel over the in-memory engine: limits,
// numbering, judging the bytes again, temporary files released, written late or failing, and dispose.
#include "services/desktop/windows_clipboard_service.h"
#include "services/desktop/windows_file_drop_service.h"
#include "services/native_channels/native_channel_error.h"

#include "desktop_channels.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace engine = quorvane::engine;
using quorvane::host::ClipboardImageItem;
using quorvane::host::ClipboardReadResult;

namespace {

// Builds the least of a PNG that these tests need: the eight signature bytes, an IHDR chunk header
// with its length of 13, then the two sides. No checksum or pixel data follows, yet pastes of it
// are accepted, so tests can claim huge sizes without holding the pixels.
std::vector<std::uint8_t> pngPixels(std::uint32_t width = 10, std::uint32_t height = 10)
{
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores its sides with the high byte first, so the shift runs 24, 16, 8, 0. A width of
    // 16385 (0x4001) becomes 00 00 40 01.
    for (const std::uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // The header so far is 24 bytes long, and the zeros fill it up to 40.
    b.resize(40, 0);
    return b;
}

// A GIF header keeps its sides with the low byte first, so 5, 0, 7, 0 reads as 5 by 7. It gives
// the tests a second accepted format whose extension differs from PNG.
std::vector<std::uint8_t> gifPixels()
{
    return {'G', 'I', 'F', '8', '9', 'a', 5, 0, 7, 0, 0, 0, 0, 0};
}

// Stands in for the Windows clipboard on the host's side. It answers with whatever the test left
// in next and does not apply the limit itself, so any cut to the limit seen in a test was made by
// the code under test.
class FakeClipboard final : public quorvane::host::ClipboardImageSource {
public:
    bool readImages(std::uint32_t limit, ClipboardReadResult& result) override
    {
        // Recorded before the busy answer is decided, so the limit that crossed the channel can be
        // checked whatever the outcome.
        limits.push_back(limit);
        result = next;
        // False tells the caller that the clipboard could not be read. The application then sees
        // the error code clipboard_busy, even though result was filled in.
        return !busy;
    }
    ClipboardReadResult next;
    std::vector<std::uint32_t> limits;
    bool busy = false;
};

// What became of one awaited call. done is set on success and on failure alike, so a call that is
// still waiting differs from one that ended with an error.
template<class T>
struct ClipboardOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Awaits the task and stores its value or its exception, so a failure reaches the test as data. It
// writes through out after the wait, so out has to live until done is set.
QCoro::Task<void> collectImages(QCoro::Task<ClipboardImages> task, ClipboardOutcome<ClipboardImages>* out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Joins both ends of one in-memory engine: the service speaks through the application's messenger,
// and the host's handler answers on the same channel name from the fake clipboard. Nothing crosses
// until the engine's pending messages are run, which paste() does.
class ClipboardPaste : public testing::Test {
protected:
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        channel = std::make_unique<engine::MethodChannel>(host->messenger(), "quorvane/windows_clipboard");
        // The clipboard is read when a call arrives, not when the handler is set, so a test may
        // change next or busy between two pastes.
        channel->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
            quorvane::host::answerClipboardCall(clipboard, call, *r);
        });
        service = makeService();
    }
    // Goes backwards through SetUp. The service holds a raw pointer to the application's messenger
    // and the channel uses the host's, so each user goes before what it uses, and the engine goes
    // last.
    void TearDown() override
    {
        service.reset();
        channel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    // Builds a service over the same engine and temporary folder. A test passes its own writer to
    // delay or fail a write; with the empty default, files still reach the disk.
    std::unique_ptr<WindowsClipboardService> makeService(WindowsClipboardService::Writer writer = {})
    {
        const QString base = temp.path();
        // The counter belongs to the fixture, so it runs on across services made in one test and
        // no folder name comes twice: quorvane-clipboard-1, then -2.
        int* folders = &foldersMade;
        auto folder = [base, folders]() -> QCoro::Task<QString> {
            const QString path = base + QStringLiteral("/quorvane-clipboard-%1").arg(++*folders);
            QDir().mkpath(path);
            co_return path;
        };
        return std::make_unique<WindowsClipboardService>(application.get(), folder, std::move(writer));
    }
    // Starts from a fresh result, so flags set by an earlier step do not carry over. GIF items
    // also get the name ending in .png, so a .gif file in the result shows that the extension
    // comes from the bytes.
    void offer(std::vector<std::vector<std::uint8_t>> images, bool hasImage = true)
    {
        clipboard.next = ClipboardReadResult{};
        for (auto& bytes : images)
            clipboard.next.items.push_back(ClipboardImageItem{std::move(bytes), "image-collee.png"});
        clipboard.next.hasImage = hasImage;
    }
    // Runs one paste from call to result. The task starts at once and sends its call, the engine
    // run carries the call and its answer across, and the Qt events finish what the service put
    // off. Without on, the fixture's service is used.
    ClipboardOutcome<ClipboardImages> paste(int limit, WindowsClipboardService* on = nullptr)
    {
        ClipboardOutcome<ClipboardImages> out;
        collectImages((on ? on : service.get())->readImages(limit), &out);
        QvFakeEngineRunPending(engineRef);
        QCoreApplication::processEvents();
        return out;
    }
    static QString name(const QString& path) { return QFileInfo(path).fileName(); }

    QTemporaryDir temp;
    // Lets a test tell a reused folder from a new one.
    int foldersMade = 0;
    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> channel;
    FakeClipboard clipboard;
    std::unique_ptr<WindowsClipboardService> service;
};

} // namespace

TEST_F(ClipboardPaste, LimitIsClampedAndFilesAreNumberedWithTheirOwnExtension)
{
    // One more image than a paste may bring, with a GIF in second place to show that the numbers
    // run on across formats.
    offer({pngPixels(), gifPixels(), pngPixels(), pngPixels(), pngPixels()});
    ClipboardOutcome<ClipboardImages> five = paste(6);
    ASSERT_TRUE(five.done && five.value);
    // The 6 was cut to 4 before the host was asked. The fake still returned five images, so the
    // fifth is dropped and truncated is set.
    EXPECT_EQ(clipboard.limits.back(), 4u);
    ASSERT_EQ(five.value->files.size(), 4);
    EXPECT_EQ(name(five.value->files[0]), "image-collee-1.png");
    EXPECT_EQ(name(five.value->files[1]), "image-collee-2.gif");
    EXPECT_EQ(name(five.value->files[3]), "image-collee-4.png");
    EXPECT_TRUE(five.value->truncated);
    EXPECT_TRUE(five.value->hasImage);
    EXPECT_TRUE(QFileInfo(five.value->files[0]).dir().dirName().startsWith("quorvane-clipboard-"));
    for (const QString& file : five.value->files)
        EXPECT_TRUE(QFileInfo::exists(file));

    // No items, but two of the three flags set. A limit of -1 becomes 0 and the host is still
    // asked, so the flags come back with an empty file list.
    clipboard.next = ClipboardReadResult{{}, true, true, false};
    ClipboardOutcome<ClipboardImages> none = paste(-1);
    EXPECT_EQ(clipboard.limits.back(), 0u);
    EXPECT_EQ(none.value, (ClipboardImages{{}, true, false, true}));
}

TEST_F(ClipboardPaste, BytesAreJudgedAgainAndRefusedOnesOnlySetRejected)
{
    // A JPEG start marker followed directly by the start of a scan, without the frame header that
    // would give the sides.
    const std::vector<std::uint8_t> jpegWithoutFrame = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0x00};
    // The second image has a side of 16385, one above 2^14. The third has sides of 8192 and 4096,
    // which make 2^25 pixels.
    offer({jpegWithoutFrame, pngPixels(16385, 1), pngPixels(8192, 4096)});
    ClipboardOutcome<ClipboardImages> out = paste(4);
    ASSERT_TRUE(out.value);
    ASSERT_EQ(out.value->files.size(), 1);
    // The refused JPEG came first and yet the file is number 1, so a refused image uses up no
    // number.
    EXPECT_EQ(name(out.value->files[0]), "image-collee-1.png");
    EXPECT_TRUE(out.value->rejected);
    // An image refused for its bytes is not one cut by the limit, so the two flags stay apart.
    EXPECT_FALSE(out.value->truncated);

    clipboard.busy = true;
    ClipboardOutcome<ClipboardImages> busy = paste(4);
    ASSERT_TRUE(busy.error);
    try {
        // Rethrown to check the type as well as the code: any other exception would escape the
        // catch and fail the test.
        std::rethrow_exception(busy.error);
    } catch (const NativeChannelError& error) {
        EXPECT_EQ(error.code(), "clipboard_busy");
    }
}

TEST_F(ClipboardPaste, ReleasedFilesGoTheFolderWithTheLastAndNumberingContinues)
{
    offer({pngPixels(), pngPixels()});
    ClipboardOutcome<ClipboardImages> first = paste(4);
    ASSERT_TRUE(first.value);
    const QString folder = QFileInfo(first.value->files[0]).absolutePath();
    // One file of the folder is still in use after this, so the folder has to stay.
    service->release({first.value->files[0]});
    EXPECT_FALSE(QFileInfo::exists(first.value->files[0]));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    service->release({first.value->files[1]});
    // The folder's removal is checked once the waiting events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(folder));

    offer({pngPixels()});
    ClipboardOutcome<ClipboardImages> second = paste(4);
    ASSERT_TRUE(second.value);
    // The numbers belong to the service and not to the folder: two files were made before, so the
    // next is 3 although its folder is new.
    EXPECT_EQ(name(second.value->files[0]), "image-collee-3.png");
    EXPECT_NE(QFileInfo(second.value->files[0]).absolutePath(), folder);
    EXPECT_EQ(foldersMade, 2);
}

TEST_F(ClipboardPaste, AFileReleasedWhileBeingWrittenGoesWhenTheWriteEnds)
{
    // Copies of the future share one state, so the writer's copy wakes when the test sets this
    // one.
    qv::SharedFuture<void> gate;
    service = makeService([gate](QString path, QByteArray bytes) -> QCoro::Task<void> {
        co_await gate;
        co_await WindowsClipboardService::writeAndFlush(path, bytes);
    });
    offer({pngPixels()});
    ClipboardOutcome<ClipboardImages> out;
    // Started without paste(), because out must still exist when the gate opens, after the engine
    // run has ended.
    collectImages(service->readImages(4), &out);
    QvFakeEngineRunPending(engineRef);
    ASSERT_FALSE(out.done);
    const QString file = *service->folderPath() + QStringLiteral("/image-collee-1.png");
    ASSERT_TRUE(service->owns(QDir::toNativeSeparators(file)));
    service->release({QDir::toNativeSeparators(file)});
    // A release during the write is only noted. The service goes on owning the path until the
    // write ends, and then deletes the file.
    EXPECT_TRUE(service->owns(QDir::toNativeSeparators(file)));
    // Resumes the waiting writer inside this call, so the write, the deletion and the end of the
    // paste are done before the next line.
    gate.setValue();
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(service->owns(QDir::toNativeSeparators(file)));
}

TEST_F(ClipboardPaste, AFailedWriteReleasesTheCallsFilesAndDisposeEndsEverything)
{
    // Counts across both pastes: the first file is written, the second fails, and the later paste
    // makes the third write, which succeeds.
    int writes = 0;
    service = makeService([&writes](QString path, QByteArray bytes) -> QCoro::Task<void> {
        if (++writes == 2)
            throw std::runtime_error("disk full");
        co_await WindowsClipboardService::writeAndFlush(path, bytes);
    });
    offer({pngPixels(), pngPixels()});
    ClipboardOutcome<ClipboardImages> failed = paste(4);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    // The first file had been written without trouble, but the call failed as a whole, so the
    // service gives that file up too.
    EXPECT_FALSE(service->owns(QDir::toNativeSeparators(temp.path() + "/quorvane-clipboard-1/image-collee-1.png")));

    offer({pngPixels()});
    ClipboardOutcome<ClipboardImages> kept = paste(4);
    ASSERT_TRUE(kept.value);
    ASSERT_EQ(kept.value->files.size(), 1);
    QCoro::waitFor(service->dispose());
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(kept.value->files[0]));
    // After dispose a paste ends normally with an empty result, not with an error.
    EXPECT_EQ(paste(4).value, ClipboardImages{});
}

TEST(FileDrop, AcceptedPathsFirstFourWithoutRepeats)
{
    const QString a = QStringLiteral("/home/m/a.png");
    const QString b = QStringLiteral("/home/m/b.txt");
    // The first four entries are taken before repeats are dropped: a, b, a, /c leaves three paths,
    // and /d does not move up into the free place.
    EXPECT_EQ(WindowsFileDropService::acceptedFiles({a, b, a, "/c", "/d", "/e"}), (QStringList{a, b, "/c"}));
    EXPECT_EQ(WindowsFileDropService::acceptedFiles({"/1", "/2", "/3", "/4", "/5", "/6"}),
              (QStringList{"/1", "/2", "/3", "/4"}));
    // An empty path, a network share, a relative path and one of 32,768 characters are among those
    // refused.
    EXPECT_TRUE(WindowsFileDropService::acceptedFiles({"", "\\\\srv\\s\\a.png", "rel/a.png", QString(32768, '/'),
                                                       QStringLiteral("/a") + QChar(u'\0')})
                    .isEmpty());
}

TEST(FileDrop, TheHostsEventReachesListenersAndStartupAnswersAreRead)
{
    QvEngineProperties properties{};
    properties.struct_size = sizeof properties;
    QvEngineRef engineRef = QvEngineCreate(&properties);
    {
        // The inner block ends the messenger, registrar and channels before the engine is
        // destroyed below.
        engine::EngineMessenger application(QvEngineGetApplicationMessenger(engineRef));
        engine::PluginRegistrar host(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        WindowsFileDropService drops(&application);
        QStringList received;
        QObject::connect(&drops.drops(), &WindowsFileDropService::dropped,
                         [&](const QStringList& files) { received = files; });
        engine::MethodChannel hostDrop(host.messenger(), "quorvane/file_drop");
        // One path of four gets through: the empty one, the repeat and the drive path are left
        // out.
        hostDrop.invokeMethod("filesDropped", engine::EncodableList{"/x/a.png", "", "/x/a.png", "C:\\w.png"});
        QvFakeEngineRunPending(engineRef);
        EXPECT_EQ(received, QStringList{"/x/a.png"});
        // Emptied first, so that a delivery of the next event's path would show.
        received.clear();
        // A bare string instead of a list: even an acceptable path inside it is not passed on.
        hostDrop.invokeMethod("filesDropped", engine::EncodableValue("/x/a.png"));
        QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(received.isEmpty());

        engine::MethodChannel startup(host.messenger(), "quorvane/windows_startup");
        startup.setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> r) {
            r->success();  // null
        });
        // Starts without a value, so false below proves that an answer came and that null was read
        // as "not enabled".
        std::optional<bool> enabled;
        // The lambda needs a name: its captures live in the lambda object, and the body resumes
        // during the engine run, after the call has returned.
        auto ask = [&]() -> QCoro::Task<void> { enabled = co_await WindowsStartupService::isEnabled(&application); };
        ask();
        QvFakeEngineRunPending(engineRef);
        EXPECT_EQ(enabled, false);
    }
    QvEngineDestroy(engineRef);
}
