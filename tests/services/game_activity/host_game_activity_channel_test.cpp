// The application's view of the host's game-activity channel: the host's real channel handler and detector
// worker (over a scripted desktop) behind the in-memory engine, read by the service.
#include "services/game_activity/host_game_activity_channel.h"
#include "services/game_activity/game_activity_service.h"

#include "game_activity.h"
#include "game_activity_channel.h"

#include "core/fake_clock.h"
#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace engine = quorvane::engine;
namespace detection = quorvane_game_activity;

namespace {

// One running game on the desktop.
class OneSteamGameDesktop final : public detection::SystemAccess {
public:
    bool EnumerateWindows(detection::WindowList& out) override
    {
        out = detection::WindowList{};
        out.foregroundProcessId = 7;
        // Process 7 holds the foreground and process 42 runs behind it, so finding the game means
        // looking past the foreground window.
        out.windows = {{7, true, true, false}, {42, true, true, false}};
        return true;
    }
    void BeginScan() override {}
    std::optional<std::u16string> ProcessImagePath(std::uint32_t pid) override
    {
        if (pid == 7)
            return u"C:\\Tools\\Editor.exe";  // in the foreground, but no game
        return u"C:\\Games\\Foo\\foo.exe";
    }
    std::u16string ProductName(const std::u16string& path) override
    {
        // The spaces around the name are deliberate: the test expects "Foo Game" without them, so
        // a list that skipped the trimming would fail.
        return path == u"C:\\Games\\Foo\\foo.exe" ? u" Foo Game " : u"";
    }
    std::vector<std::uint8_t> IconPng(const std::u16string&) override { return {}; }
    std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& path) override
    {
        return path == u"C:\\Games\\Foo\\foo.exe" ? std::optional<std::uint32_t>(570) : std::nullopt;
    }
};

// The host's side: the game-activity channel on the runner's registrar, answered by a real detector.
class GameActivityHostSide {
public:
    // The order matters: messenger and registrar are both taken from the engine, and the detector
    // exists before the handler that calls detector.get() is installed.
    GameActivityHostSide()
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        _engine = QvEngineCreate(&properties);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(_engine));
        _registrar = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(_engine, "QuorvaneRunner"));
        detector = detection::StartDetector([] { return std::make_unique<OneSteamGameDesktop>(); },
                                            [this] {
                                                // The callback just counts and notifies under the
                                                // mutex; results are handed over later, on the
                                                // test's own thread, when pump() calls
                                                // DeliverResults().
                                                const std::lock_guard<std::mutex> guard(_mutex);
                                                ++_wakes;
                                                _woken.notify_all();
                                            });
        _channel = std::make_unique<engine::MethodChannel>(_registrar->messenger(), "quorvane/game_activity");
        _channel->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // Counted before the hold check, so a call whose reply is held back still shows in
            // calls.
            ++calls;
            if (holdReplies)
                held.push_back(std::move(result));
            else
                quorvane::host::answerGameActivityCall(detector.get(), call, std::move(result));
        });
    }
    ~GameActivityHostSide()
    {
        // _mutex and _woken are declared after detector and are therefore destroyed before it,
        // while the wake callback uses both. Stopping the detector comes first for that reason;
        // then everything obtained from the engine is released before the engine itself goes.
        detector->Stop();
        held.clear();
        _channel.reset();
        _registrar.reset();
        application.reset();
        QvEngineDestroy(_engine);
    }

    // Runs the channel's messages both ways, waiting (briefly) for the worker when it has work out.
    void pump()
    {
        // Several rounds, because handling a message on one side can queue another on the other
        // side, and a single pass would leave that one waiting.
        for (int round = 0; round < 3; ++round) {
            QvFakeEngineRunPending(_engine);
            QCoreApplication::processEvents();
        }
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // Comparing the counters catches a wake that came before the wait began: with _wakes
            // at 1 and _delivered at 0 it returns at once. A time-out is no error; the pump simply
            // goes on.
            _woken.wait_for(lock, std::chrono::milliseconds(50), [this] { return _wakes > _delivered; });
            // Several wakes are folded into one delivery: 3 wakes against 1 delivered become 3 and
            // 3. The lock ends with this block, so the callback is not blocked while results are
            // delivered.
            _delivered = _wakes;
        }
        detector->DeliverResults();
        for (int round = 0; round < 3; ++round) {
            QvFakeEngineRunPending(_engine);
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<detection::AsyncDetector> detector;
    std::vector<std::unique_ptr<engine::MethodResult>> held;
    bool holdReplies = false;
    int calls = 0;

private:
    QvEngineRef _engine = nullptr;
    std::unique_ptr<engine::PluginRegistrar> _registrar;
    std::unique_ptr<engine::MethodChannel> _channel;
    std::mutex _mutex;
    std::condition_variable _woken;
    // Both counters are read and written under _mutex, and pump() raises _delivered to _wakes.
    int _wakes = 0;
    int _delivered = 0;
};

} // namespace

TEST(HostGameActivityChannel, TheServiceListsWhatTheHostSees)
{
    // Declared first so that it is destroyed last: the channel below keeps working on this host's
    // messenger.
    GameActivityHostSide host;
    qv::FakeClock clock;
    HostGameActivityChannel channel(host.application.get());
    GameActivityService service(
        [](qint64, std::function<bool()>, std::optional<QString>, std::optional<QString>,
           std::optional<qint64>) -> QCoro::Task<QvUser> { co_return QvUser::fromJson(qv::Json{{"id", 7}}); },
        [] { return std::optional<qint64>(7); }, [] { return true; }, clock, {}, &channel);
    awaitTask(service.restoreAndStart());
    const auto listsFoo = [&] {
        const auto& apps = service.applications();
        return std::any_of(apps.begin(), apps.end(), [](const GameApplication& a) {
            return a.executable == QLatin1String("foo.exe") && a.name == QLatin1String("Foo Game") && a.steamAppId == 570;
        });
    };
    // The listing is started but not awaited, because its messages move when pump() runs the
    // engine. The worker needs an unknown number of rounds, so the loop stops at the first success
    // and gives up after 20, about a second of waiting at most.
    for (int scan = 0; scan < 20 && !listsFoo(); ++scan) {
        qv::SharedFuture<void> listing(service.discoverApplications());
        host.pump();
    }
    EXPECT_TRUE(listsFoo());
    EXPECT_EQ(service.errorMessage(), std::nullopt);
    // An empty host value becomes JSON null, not an empty object or an error.
    EXPECT_EQ(HostGameActivityChannel::toJson(engine::EncodableValue()), qv::Json(nullptr));
}
