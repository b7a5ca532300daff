// The game-activity detector: the channel over the in-memory engine with the real worker thread (its bound,
// its order, Stop), the scan's rules over a scripted system, the icon cache and the PNG check.
#include "game_activity.h"
#include "game_activity_channel.h"
#include "main_window_core.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace quorvane::host;
using namespace quorvane_game_activity;
namespace engine = quorvane::engine;

namespace {

// A PNG of the given sides: signature, header chunk, end chunk (45 bytes), plus `extra` bytes after the end.
std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height, std::size_t extra = 0)
{
    std::vector<std::uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(side >> shift));
    out.insert(out.end(), {8, 6, 0, 0, 0, 1, 2, 3, 4});  // depth, colour, methods, CRC
    out.insert(out.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    out.insert(out.end(), extra, 0);
    return out;
}

// A scripted desktop. EnumerateWindows can be held at a gate, so that the worker is known to be busy.
class FakeSystem final : public SystemAccess {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool holdScan = false;
        bool scanEntered = false;
        bool enumerationFails = false;
        bool throwInIcon = false;
        WindowList windows;
        std::map<std::uint32_t, std::u16string> paths;
        std::map<std::u16string, std::u16string> products;
        std::map<std::u16string, std::vector<std::uint8_t>> icons;
        std::map<std::u16string, std::uint32_t> steam;
        int productReads = 0;
        int iconReads = 0;
        int scansBegun = 0;
    };
    explicit FakeSystem(std::shared_ptr<State> state) : _s(std::move(state)) {}

    bool EnumerateWindows(WindowList& out) override
    {
        std::unique_lock<std::mutex> lock(_s->mutex);
        _s->scanEntered = true;
        _s->changed.notify_all();
        _s->changed.wait(lock, [this] { return !_s->holdScan; });
        if (_s->enumerationFails)
            return false;
        out = _s->windows;
        return true;
    }
    void BeginScan() override { ++_s->scansBegun; }
    std::optional<std::u16string> ProcessImagePath(std::uint32_t pid) override
    {
        const auto it = _s->paths.find(pid);
        return it == _s->paths.end() ? std::nullopt : std::optional(it->second);
    }
    std::u16string ProductName(const std::u16string& path) override
    {
        ++_s->productReads;
        const auto it = _s->products.find(path);
        return it == _s->products.end() ? std::u16string() : it->second;
    }
    std::vector<std::uint8_t> IconPng(const std::u16string& path) override
    {
        ++_s->iconReads;
        if (_s->throwInIcon)
            throw std::runtime_error("icon");
        const auto it = _s->icons.find(path);
        return it == _s->icons.end() ? std::vector<std::uint8_t>() : it->second;
    }
    std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& path) override
    {
        const auto it = _s->steam.find(path);
        return it == _s->steam.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::shared_ptr<State> _s;
};

std::u16string gamePath(int i)
{
    const std::string text = "C:\\Games\\App" + std::to_string(i) + "\\app" + std::to_string(i) + ".exe";
    return std::u16string(text.begin(), text.end());
}

// Adds process `pid` with a window and the image path of app<pid>.exe.
void addProcess(FakeSystem::State& s, std::uint32_t pid, std::u16string path = {})
{
    s.windows.windows.push_back(WindowInfo{pid, true, true, false});
    s.paths[pid] = path.empty() ? gamePath(static_cast<int>(pid)) : path;
}

std::vector<std::string> executables(const Snapshot& snapshot)
{
    std::vector<std::string> out;
    for (const auto& application : snapshot.applications)
        out.push_back(application.executable);
    return out;
}

struct DetectorAnswer {
    std::string kind;
    engine::EncodableValue value;
    std::string code, message;
};

// The host's channels over the in-memory engine, with a real AsyncDetector behind "quorvane/game_activity".
class GameActivityChannel : public testing::Test {
protected:
    class NoWindow final : public MainWindowPlatform {
    public:
        bool windowExists() const override { return true; }
        bool windowMinimized() const override { return false; }
        void showWindowRestored() override {}
        void showWindowNormal() override {}
        void hideWindow() override {}
        void minimizeWindow() override {}
        bool minimizedWindowStaysReachable() const override { return true; }
        void bringWindowToFront() override {}
        bool showTrayIcon() override { return false; }
        void removeTrayIcon() override {}
        void destroyWindow() override {}
        bool postOrderlyQuit() override { return false; }
        void quitEventLoop() override {}
        UpdateHelperLaunch launchUpdateHelper(const std::string&, const std::string&, bool) override { return {}; }
        std::optional<UpdateHelperProcess> updateHelperProcess(std::uint32_t) override { return std::nullopt; }
        bool startRestartedInstance() override { return false; }
        DefaultAudioInput defaultAudioInput() override { return {}; }
    };

    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        ASSERT_NE(engineRef, nullptr);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
    }
    void TearDown() override
    {
        releaseScans();  // a failed test may have left the worker held
        if (detector)
            detector->Stop();
        core.releaseChannels();
        detector.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }

    void start(AsyncDetector::ThreadStarter starter = {})
    {
        detector = StartDetector([s = state] { return std::make_unique<FakeSystem>(s); },
                                 [this] {
                                     const std::lock_guard<std::mutex> guard(wakeMutex);
                                     ++wakes;
                                     wakeChanged.notify_all();
                                 },
                                 std::move(starter));
        DesktopBackEnds backEnds;
        backEnds.gameActivity = detector.get();
        core.setDesktopBackEnds(backEnds);
        ASSERT_TRUE(core.openChannels(engineRef));
    }

    // Sends a call; its answer lands in answers[index] whenever it comes.
    std::size_t send(const std::string& method, engine::EncodableValue arguments = {})
    {
        const std::size_t index = answers.size();
        answers.emplace_back();
        engine::MethodChannel(application.get(), channel::gameActivity)
            .invokeMethod(method, arguments,
                          std::make_unique<engine::MethodResultFunctions>(
                              [this, index](const engine::EncodableValue& v) {
                                  answers[index] = DetectorAnswer{"success", v, {}, {}};
                                  order.push_back(index);
                              },
                              [this, index](const std::string& code, const std::string& message,
                                            const engine::EncodableValue&) {
                                  answers[index] = DetectorAnswer{"error", {}, code, message};
                                  order.push_back(index);
                              },
                              [this, index] {
                                  answers[index] = DetectorAnswer{"notImplemented", {}, {}, {}};
                                  order.push_back(index);
                              }));
        QvFakeEngineRunPending(engineRef);
        return index;
    }

    // Waits until the worker has finished `count` jobs in total, then delivers them on this thread.
    void deliverAfter(int count)
    {
        {
            // Bounded only so that a broken detector fails the test instead of hanging it.
            std::unique_lock<std::mutex> lock(wakeMutex);
            if (!wakeChanged.wait_for(lock, std::chrono::seconds(10), [&] { return wakes >= count; }))
                ADD_FAILURE() << "the worker finished " << wakes << " of " << count << " jobs";
        }
        if (!detector)
            return;
        detector->DeliverResults();
        QvFakeEngineRunPending(engineRef);
    }

    void holdScans()
    {
        const std::lock_guard<std::mutex> guard(state->mutex);
        state->holdScan = true;
        state->scanEntered = false;
    }
    void waitUntilScanning()
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (!state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->scanEntered; }))
            ADD_FAILURE() << "no scan started";
    }
    void releaseScans()
    {
        const std::lock_guard<std::mutex> guard(state->mutex);
        state->holdScan = false;
        state->changed.notify_all();
    }

    std::shared_ptr<FakeSystem::State> state = std::make_shared<FakeSystem::State>();
    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    NoWindow window;
    MainWindowCore core{window};
    std::unique_ptr<AsyncDetector> detector;
    std::vector<std::optional<DetectorAnswer>> answers;
    std::vector<std::size_t> order;
    std::mutex wakeMutex;
    std::condition_variable wakeChanged;
    int wakes = 0;
};

} // namespace

TEST_F(GameActivityChannel, SnapshotRepliesWithTheApplicationsForegroundFirst)
{
    state->windows.foregroundProcessId = 12;
    addProcess(*state, 11);
    addProcess(*state, 12, u"C:\\Games\\Foo\\GAME.EXE");
    state->products[u"C:\\Games\\Foo\\GAME.EXE"] = u"  Super Game  ";
    state->steam[u"C:\\Games\\Foo\\GAME.EXE"] = 570;
    start();

    const std::size_t call = send("snapshot");
    EXPECT_FALSE(answers[call]);  // answered later, on this thread
    deliverAfter(1);
    ASSERT_TRUE(answers[call]);
    ASSERT_EQ(answers[call]->kind, "success");
    engine::EncodableMap first{{"processId", std::int64_t(12)}, {"executable", "game.exe"}, {"name", "Super Game"},
                               {"steamAppId", std::int64_t(570)}};
    engine::EncodableMap second{{"processId", std::int64_t(11)}, {"executable", "app11.exe"}, {"name", "app11.exe"},
                                {"steamAppId", engine::EncodableValue()}};
    const engine::EncodableMap expected{{"foregroundProcessId", std::int64_t(12)},
                                        {"applications", engine::EncodableList{first, second}}};
    EXPECT_EQ(answers[call]->value, engine::EncodableValue(expected));
    EXPECT_EQ(send("other"), 1u);
    EXPECT_EQ(answers[1]->kind, "notImplemented");
}

TEST_F(GameActivityChannel, NinthWaitingCallIsBusyAndResultsComeInRequestOrder)
{
    addProcess(*state, 5);
    state->icons[gamePath(5)] = png(32, 32);
    start();
    holdScans();
    const std::size_t running = send("snapshot");
    waitUntilScanning();  // the running job is in neither queue
    for (int i = 0; i < 8; ++i)
        send(i % 2 ? "snapshot" : "readIcon",
             i % 2 ? engine::EncodableValue() : engine::EncodableValue(engine::EncodableMap{{"executable", "app5.exe"}}));
    const std::size_t ninth = send("snapshot");
    ASSERT_TRUE(answers[ninth]);  // at once
    EXPECT_EQ(answers[ninth]->code, "game_activity_busy");
    EXPECT_EQ(answers[ninth]->message, "Detection deja en cours.");

    releaseScans();
    deliverAfter(9);
    // One wake-up delivered all nine, in the order of the requests (the busy one was answered first).
    EXPECT_EQ(order, (std::vector<std::size_t>{ninth, running, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(answers[running]->kind, "success");
    // The running snapshot finished before the first icon job ran, so the executable is known.
    EXPECT_EQ(answers[1]->value, engine::EncodableValue(png(32, 32)));
    EXPECT_EQ(state->iconReads, 1);  // cached for the three later reads
}

TEST_F(GameActivityChannel, NothingIsAnsweredAfterStop)
{
    addProcess(*state, 5);
    start();
    holdScans();
    const std::size_t running = send("snapshot");
    waitUntilScanning();
    const std::size_t waiting = send("snapshot");
    // Stop drops the waiting job and waits for the running one, whose result is dropped too. The scan is let
    // go only once Stop has begun.
    std::thread releaser([this] {
        while (!detector->stopping())
            std::this_thread::yield();
        releaseScans();
    });
    detector->Stop();
    releaser.join();
    detector->DeliverResults();
    QvFakeEngineRunPending(engineRef);
    // The detector never answered them; the channel library answers a dropped call as not implemented.
    for (const std::size_t call : {running, waiting})
        EXPECT_TRUE(!answers[call] || answers[call]->kind == "notImplemented") << answers[call]->code;
    EXPECT_EQ(wakes, 0);
    // A stopped detector refuses at once.
    const std::size_t late = send("snapshot");
    ASSERT_TRUE(answers[late]);
    EXPECT_EQ(answers[late]->code, "game_activity_busy");
    detector->Stop();  // a second Stop does nothing more
}

TEST_F(GameActivityChannel, ReadIconArgumentsAreCheckedBeforeAnythingIsQueued)
{
    start();
    struct Case {
        engine::EncodableValue arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {engine::EncodableValue(engine::EncodableList{"a.exe"}), "Executable attendu."},
        {engine::EncodableValue(std::int32_t(3)), "Executable attendu."},
        {engine::EncodableValue(), "Executable attendu."},
        {engine::EncodableValue(engine::EncodableMap{{"executable", std::int32_t(1)}}), "Executable invalide."},
        {engine::EncodableValue(engine::EncodableMap{}), "Executable invalide."},
        {engine::EncodableValue(engine::EncodableMap{{"executable", std::string(1025, 'a')}}), "Executable invalide."},
    };
    for (const Case& c : cases) {
        const std::size_t call = send("readIcon", c.arguments);
        ASSERT_TRUE(answers[call]);
        EXPECT_EQ(answers[call]->code, "invalid_argument");
        EXPECT_EQ(answers[call]->message, c.message);
    }
    // 1,024 bytes is accepted: not in the latest snapshot, so null.
    const std::size_t call = send("readIcon", engine::EncodableMap{{"executable", std::string(1024, 'a')}});
    deliverAfter(1);
    ASSERT_TRUE(answers[call]);
    EXPECT_EQ(answers[call]->kind, "success");
    EXPECT_TRUE(answers[call]->value.isNull());
}

TEST_F(GameActivityChannel, FailuresAnswerUnavailable)
{
    addProcess(*state, 5);
    state->icons[gamePath(5)] = png(16, 16);
    start();
    send("snapshot");
    deliverAfter(1);
    // The icon job throws: "Icone locale indisponible.".
    state->throwInIcon = true;
    const std::size_t thrown = send("readIcon", engine::EncodableMap{{"executable", "app5.exe"}});
    deliverAfter(2);
    EXPECT_EQ(answers[thrown]->code, "game_activity_unavailable");
    EXPECT_EQ(answers[thrown]->message, "Icone locale indisponible.");
    // A failed enumeration: "Detection locale indisponible.", and the executable is forgotten.
    state->throwInIcon = false;
    state->enumerationFails = true;
    const std::size_t failed = send("snapshot");
    const std::size_t icon = send("readIcon", engine::EncodableMap{{"executable", "app5.exe"}});
    deliverAfter(4);
    EXPECT_EQ(answers[failed]->code, "game_activity_unavailable");
    EXPECT_EQ(answers[failed]->message, "Detection locale indisponible.");
    EXPECT_EQ(answers[icon]->kind, "success");
    EXPECT_TRUE(answers[icon]->value.isNull());
}

TEST_F(GameActivityChannel, WorkerThatCannotStartLeavesTheHostRunningWithoutDetection)
{
    start([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(detector, nullptr);
    for (const std::size_t call : {send("snapshot"), send("readIcon", engine::EncodableMap{{"executable", "a.exe"}})}) {
        ASSERT_TRUE(answers[call]);
        EXPECT_EQ(answers[call]->code, "game_activity_unavailable");
        EXPECT_EQ(answers[call]->message, "Detection locale indisponible.");
    }
}

// ---- The scan, over the engine class directly ------------------------------------------------------------

namespace {

struct ScanFixture {
    std::shared_ptr<FakeSystem::State> state = std::make_shared<FakeSystem::State>();
    Detector detector{std::make_unique<FakeSystem>(state)};
    Snapshot scan()
    {
        Snapshot out;
        EXPECT_TRUE(detector.Scan(out));
        return out;
    }
};

} // namespace

TEST(GameActivityScan, WindowsBecomeOneApplicationPerProcessForegroundFirst)
{
    ScanFixture f;
    auto& s = *f.state;
    s.windows.ownProcessId = 1;
    s.windows.shellProcessId = 2;
    s.windows.foregroundProcessId = 30;
    addProcess(s, 1);   // the host itself
    addProcess(s, 2);   // the shell
    addProcess(s, 0);   // no process
    addProcess(s, 10);
    s.windows.windows.push_back(WindowInfo{10, true, true, false});  // a second window of 10
    s.windows.windows.push_back(WindowInfo{11, false, true, false}); // hidden
    s.windows.windows.push_back(WindowInfo{12, true, true, true});   // cloaked
    s.paths[11] = gamePath(11);
    s.paths[12] = gamePath(12);
    addProcess(s, 20, u"C:\\Program Files\\Browser\\FireFox.exe");  // excluded
    addProcess(s, 21, u"C:\\Tools\\notes");                         // no ".exe"
    s.windows.windows.push_back(WindowInfo{22, true, true, false});  // path cannot be read
    addProcess(s, 30);
    addProcess(s, 31, gamePath(30));  // a second process of the same executable
    const Snapshot snapshot = f.scan();
    EXPECT_EQ(snapshot.foregroundProcessId, 30u);
    EXPECT_EQ(executables(snapshot), (std::vector<std::string>{"app30.exe", "app10.exe", "app30.exe"}));
    EXPECT_EQ(snapshot.applications[2].processId, 31u);

    // An excluded foreground process leaves the enumeration order, and is still named.
    s.windows.foregroundProcessId = 20;
    EXPECT_EQ(executables(f.scan()), (std::vector<std::string>{"app10.exe", "app30.exe", "app30.exe"}));
    EXPECT_EQ(f.scan().foregroundProcessId, 20u);
}

TEST(GameActivityScan, At128ExaminedProcessesAnd64ApplicationsTheScanStops)
{
    ScanFixture f;
    auto& s = *f.state;
    for (std::uint32_t pid = 100; pid < 300; ++pid)
        addProcess(s, pid);
    // Of the first 128, 70 cannot be read: 58 applications, and process 228 is never examined.
    for (std::uint32_t pid = 100; pid < 170; ++pid)
        s.paths.erase(pid);
    s.windows.foregroundProcessId = 250;  // moved to the front, so it is examined
    Snapshot snapshot = f.scan();
    ASSERT_EQ(snapshot.applications.size(), 58u);
    EXPECT_EQ(snapshot.applications.front().processId, 250u);
    EXPECT_EQ(snapshot.applications.back().processId, 226u);

    for (std::uint32_t pid = 100; pid < 170; ++pid)
        s.paths[pid] = gamePath(static_cast<int>(pid));
    snapshot = f.scan();
    ASSERT_EQ(snapshot.applications.size(), 64u);  // the 65th is not reported
    EXPECT_EQ(snapshot.applications.back().processId, 162u);
}

TEST(GameActivityScan, ProductNamesAreReadOncePerPathAndAgainAfterAFailedScan)
{
    ScanFixture f;
    auto& s = *f.state;
    addProcess(s, 5);
    s.products[gamePath(5)] = u"Chess Deluxe";
    EXPECT_EQ(f.scan().applications[0].name, "Chess Deluxe");
    EXPECT_EQ(f.scan().applications[0].name, "Chess Deluxe");
    EXPECT_EQ(s.productReads, 1);
    s.enumerationFails = true;
    Snapshot failed;
    EXPECT_FALSE(f.detector.Scan(failed));
    EXPECT_TRUE(failed.applications.empty());
    s.enumerationFails = false;
    f.scan();
    EXPECT_EQ(s.productReads, 2);
    EXPECT_EQ(s.scansBegun, 3);
}

TEST(GameActivityNames, ExecutableAndDisplayNameRules)
{
    const std::u16string longName = std::u16string(251, u'a') + u".exe";  // 255 units
    const std::vector<std::pair<std::u16string, std::string>> executablesTable = {
        {u"C:\\Games\\Foo\\GAME.EXE", "game.exe"},
        {u"C:/Games/a.exe", "a.exe"},
        {u"C:\\x\\" + longName, std::string(251, 'a') + ".exe"},
        {u"C:\\x\\a" + longName, ""},  // 256 units
        {u"C:\\x\\game.com", ""},
        {u"C:\\x\\ga:me.exe", ""},
        {u"C:\\x\\.exe", ""},
        {u"C:\\x\\g\u00C9ant.exe", "g\xC3\xA9" "ant.exe"},
        {u"C:\\x\\g\xD800.exe", ""},  // a lone surrogate
    };
    for (const auto& [path, name] : executablesTable)
        EXPECT_EQ(ExecutableNameOf(path), name);

    const std::vector<std::pair<std::u16string, std::string>> displayTable = {
        {u"  Super Game  ", "Super Game"},
        {u"Jeu \u00E9t\u00E9", "Jeu \xC3\xA9t\xC3\xA9"},
        {std::u16string(120, u'x'), std::string(120, 'x')},
        {std::u16string(121, u'x'), ""},
        {u"Super\nGame", ""},
        {u"C:Game", ""},
        {u"Game: The Sequel", "Game: The Sequel"},
        {u"   ", ""},
        {u"Half/Life", ""},
        {u"Game\u2028", ""},
        {u"", ""},
    };
    for (const auto& [product, name] : displayTable)
        EXPECT_EQ(DisplayNameFromProduct(product), name);
    EXPECT_TRUE(IsExcludedExecutable(""));
    EXPECT_TRUE(IsExcludedExecutable("quorvane_native.exe"));
    EXPECT_FALSE(IsExcludedExecutable("Discord.exe"));  // compared byte for byte: names come lower-cased
}

TEST(GameActivityIcons, WellFormedPngTable)
{
    EXPECT_TRUE(IsWellFormedPng(png(1, 1)));
    EXPECT_TRUE(IsWellFormedPng(png(256, 256)));
    EXPECT_FALSE(IsWellFormedPng(png(257, 16)));
    EXPECT_FALSE(IsWellFormedPng(png(16, 257)));
    EXPECT_FALSE(IsWellFormedPng(png(0, 16)));
    EXPECT_FALSE(IsWellFormedPng(png(16, 16, 1)));  // a byte after the end chunk
    std::vector<std::uint8_t> noEnd = png(16, 16);
    noEnd[37] = 'X';  // "IEND" renamed: no end chunk
    EXPECT_FALSE(IsWellFormedPng(noEnd));
    std::vector<std::uint8_t> overrun = png(16, 16);
    overrun[35] = 200;  // the end chunk's length runs past the bytes
    EXPECT_FALSE(IsWellFormedPng(overrun));
    std::vector<std::uint8_t> tooLarge = png(16, 16);
    tooLarge.insert(tooLarge.begin() + 33, {0, 4, 0, 0, 'I', 'D', 'A', 'T'});
    tooLarge.insert(tooLarge.begin() + 41, 262144 + 4, 0);  // data and CRC: 262,201 bytes in all
    EXPECT_FALSE(IsWellFormedPng(tooLarge));
    tooLarge.erase(tooLarge.begin() + 41, tooLarge.begin() + 41 + 262144);  // the CRC stays
    tooLarge[34] = 0;  // an empty data chunk in the middle is fine
    EXPECT_TRUE(IsWellFormedPng(tooLarge));
}

TEST(GameActivityIcons, ReadIconFollowsTheLatestScanAndKeepsSixteen)
{
    ScanFixture f;
    auto& s = *f.state;
    for (std::uint32_t pid = 1; pid <= 17; ++pid) {
        addProcess(s, pid);
        s.icons[gamePath(static_cast<int>(pid))] = png(pid, pid);
    }
    s.icons[gamePath(3)] = png(300, 300);  // too large: cached as no icon
    EXPECT_TRUE(f.detector.ReadIcon("app1.exe").empty());  // before any scan
    f.scan();
    EXPECT_EQ(f.detector.ReadIcon("app1.exe"), png(1, 1));
    EXPECT_TRUE(f.detector.ReadIcon("app3.exe").empty());
    EXPECT_TRUE(f.detector.ReadIcon("app3.exe").empty());
    EXPECT_EQ(s.iconReads, 2);  // not retried
    EXPECT_TRUE(f.detector.ReadIcon("unknown.exe").empty());
    for (int i = 4; i <= 17; ++i)
        f.detector.ReadIcon("app" + std::to_string(i) + ".exe");
    EXPECT_EQ(s.iconReads, 16);
    f.detector.ReadIcon("app1.exe");  // read again: now the most recent
    f.detector.ReadIcon("app2.exe");  // the 17th: evicts app3, the least recently read
    EXPECT_EQ(s.iconReads, 17);
    f.detector.ReadIcon("app1.exe");
    EXPECT_EQ(s.iconReads, 17);
    f.detector.ReadIcon("app3.exe");
    EXPECT_EQ(s.iconReads, 18);

    // The process ended, or its id now belongs to another program: nothing, even though it is cached.
    s.paths.erase(1);
    EXPECT_TRUE(f.detector.ReadIcon("app1.exe").empty());
    s.paths[1] = u"C:\\Other\\app1.exe";
    EXPECT_TRUE(f.detector.ReadIcon("app1.exe").empty());
}
