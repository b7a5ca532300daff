// The application's game detection over the host's game-activity channel: the host's real channel handler
// and detector worker (over a scripted desktop) behind the in-memory engine, the service publishing what it
// finds, the reading of replies and the 4-second limit.
#include "services/game_activity/host_game_detector.h"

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
        // The foreground process is the editor, which has no Steam id, so a detector that looked
        // at nothing but the foreground window would leave the service without a game.
        out.foregroundProcessId = 7;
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
        return path == u"C:\\Games\\Foo\\foo.exe" ? u" Foo Game " : u"";
    }
    std::vector<std::uint8_t> IconPng(const std::u16string&) override { return {}; }
    std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& path) override
    {
        // The id belongs to the game's path alone; 570 is the number the test later expects in
        // both the selection and the published values.
        return path == u"C:\\Games\\Foo\\foo.exe" ? std::optional<std::uint32_t>(570) : std::nullopt;
    }
};

// The host's side: the game-activity channel on the runner's registrar, answered by a real detector.
class GameActivityHostSide {
public:
    GameActivityHostSide()
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        _engine = QvEngineCreate(&properties);
        // A raw pointer to this messenger goes to the detector under test, so the host has to
        // outlive it; the tests declare the host first.
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(_engine));
        _registrar = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(_engine, "QuorvaneRunner"));
        detector = detection::StartDetector([] { return std::make_unique<OneSteamGameDesktop>(); },
                                            [this] {
                                                const std::lock_guard<std::mutex> guard(_mutex);
                                                ++_wakes;
                                                _woken.notify_all();
                                            });
        _channel = std::make_unique<engine::MethodChannel>(_registrar->messenger(), "quorvane/game_activity");
        _channel->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            ++calls;
            if (holdReplies)
                held.push_back(std::move(result));
            else
                quorvane::host::answerGameActivityCall(detector.get(), call, std::move(result));
        });
    }
    ~GameActivityHostSide()
    {
        // ALateOrFailedAnswerGivesNoGame has already stopped the detector when this runs, so
        // Stop() must bear a second call.
        detector->Stop();
        // Unanswered results belong to calls of this channel and engine, so they are let go while
        // both still exist.
        held.clear();
        _channel.reset();
        _registrar.reset();
        application.reset();
        QvEngineDestroy(_engine);
    }

    // Runs the channel's messages both ways, waiting (briefly) for the worker when it has work out.
    void pump()
    {
        for (int round = 0; round < 3; ++round) {
            QvFakeEngineRunPending(_engine);
            QCoreApplication::processEvents();
        }
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // The wait is bounded because some pumps have no worker result to wait for: while
            // replies are held the detector is never asked, and those pumps go on after 50 ms.
            _woken.wait_for(lock, std::chrono::milliseconds(50), [this] { return _wakes > _delivered; });
            _delivered = _wakes;
        }
        // Results are delivered between the two groups of rounds: the first group brings the
        // request to the handler, the second carries the answer back to the application.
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
    int _wakes = 0;
    int _delivered = 0;
};

// What one publish carried, less the middle argument, which these tests do not look at.
struct PublishedGame {
    std::optional<QString> game;
    std::optional<qint64> steam;
};

} // namespace

TEST(HostGameDetector, TheServicePublishesTheSteamGameTheHostFinds)
{
    GameActivityHostSide host;
    qv::FakeClock clock;
    // The detector shares the fake clock with the test, so its reply limit passes when the test
    // moves the clock and not in real time.
    HostGameDetector games(host.application.get(), clock);
    std::vector<PublishedGame> sent;
    // The last argument makes games.detect() the service's source of games. It captures games by
    // reference, as the publisher does sent, so both are declared before the service.
    GameActivityService service(
        [&sent](std::optional<QString> game, std::optional<QString>, std::optional<qint64> steam) -> QCoro::Task<QvUser> {
            sent.push_back({game, steam});
            co_return QvUser::fromJson(qv::Json{{"id", 7}, {"username", "alice"}});
        },
        [] { return std::optional<qint64>(7); }, [] { return true; }, clock, {}, [&games] { return games.detect(); });

    // Each scan reads the latest answer and asks for the next one; the first finds nothing yet.
    for (int scan = 0; scan < 20 && !service.selectedApplication(); ++scan) {
        // The refresh can be awaited before pumping because detect() returns what is known at once
        // and does not wait for the host.
        awaitTask(service.refresh());
        host.pump();
    }
    // Asserted, not expected, since the next lines dereference the selection.
    ASSERT_TRUE(service.selectedApplication());
    EXPECT_EQ(service.selectedApplication()->gameName, QStringLiteral("Foo Game"));
    EXPECT_EQ(service.selectedApplication()->steamAppId, 570);
    ASSERT_FALSE(sent.empty());
    // The last publish is compared because earlier scans may have published before the game was
    // known.
    EXPECT_EQ(sent.back().game, QStringLiteral("Foo Game"));
    EXPECT_EQ(sent.back().steam, 570);
}

TEST(HostGameDetector, ALateOrFailedAnswerGivesNoGame)
{
    GameActivityHostSide host;
    qv::FakeClock clock;
    HostGameDetector games(host.application.get(), clock);
    host.holdReplies = true;
    // This call sends the first request and returns at once without a game; the handler sees the
    // request during the pump that follows.
    EXPECT_EQ(games.detect(), std::nullopt);
    host.pump();
    // The first request is still unanswered, so this call sends nothing more and the handler's
    // count stays at 1.
    EXPECT_EQ(games.detect(), std::nullopt);
    EXPECT_EQ(host.calls, 1);  // one request at a time
    // Moves exactly to the limit, at which the detector stops waiting and becomes free to ask
    // again.
    clock.advance(HostGameDetector::replyTimeoutMs);
    host.pump();
    // Given up after 4 s: the answer that comes now is dropped, and the next scan asks again.
    detection::Snapshot late;
    // The late answer holds a perfectly usable game. If it were accepted, the next detect() would
    // return "Foo Game", so the empty result there proves it was dropped.
    late.applications.push_back({42, "foo.exe", "Foo Game", 570u});
    // The front entry is the result of the first, abandoned request; no second request exists yet.
    host.held.front()->success(quorvane::host::EncodeSnapshot(late));
    host.pump();
    // Does two things: shows that the late answer left no trace, and sends the second request,
    // which the next pump brings to the handler as call 2.
    EXPECT_EQ(games.detect(), std::nullopt);
    host.pump();
    EXPECT_EQ(host.calls, 2);

    host.holdReplies = false;
    host.detector->Stop();  // a stopped detector answers "game_activity_busy"
    host.held.clear();
    host.pump();
    host.pump();
    EXPECT_EQ(games.detect(), std::nullopt);
}

TEST(HostGameDetector, RepliesAreReadForTheFirstUsableSteamGame)
{
    // Name and id are passed as raw channel values so that a case can put the wrong type in
    // either; process id and executable stay the same, so they cannot decide a case.
    auto app = [](engine::EncodableValue name, engine::EncodableValue steam) {
        return engine::EncodableValue(engine::EncodableMap{{"processId", std::int64_t(1)},
                                                            {"executable", "x.exe"},
                                                            {"name", std::move(name)},
                                                            {"steamAppId", std::move(steam)}});
    };
    auto reply = [](engine::EncodableList applications) {
        return engine::EncodableValue(engine::EncodableMap{{"foregroundProcessId", std::int64_t(1)},
                                                            {"applications", std::move(applications)}});
    };
    EXPECT_EQ(HostGameDetector::gameOf(engine::EncodableValue()), std::nullopt);  // null: a format error
    // A well-formed value of the wrong shape, a list where a map is expected, gives no game and
    // does not throw.
    EXPECT_EQ(HostGameDetector::gameOf(engine::EncodableValue(engine::EncodableList{})), std::nullopt);
    // The right shape with no applications in it is an ordinary "nothing running".
    EXPECT_EQ(HostGameDetector::gameOf(reply({})), std::nullopt);
    // Each of the first four entries breaks one rule and is otherwise usable: "Bad\nName" has the
    // valid id 10, "Zero" a good name. "Chess" is therefore the first that passes, and "Later"
    // loses by position although it is just as usable. The id 570 comes as 32 bits, so the
    // narrower integer must be read too.
    const auto found = HostGameDetector::gameOf(reply({
        app("Editor", engine::EncodableValue()),             // no Steam app id
        app("Bad\nName", std::int64_t(10)),                  // a name that is not shown
        app("Zero", std::int64_t(0)),                        // not an app id
        app(std::int32_t(5), std::int64_t(20)),              // a name that is no text
        app("Chess", std::int32_t(570)),
        app("Later", std::int64_t(440)),
    }));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gameName, QStringLiteral("Chess"));
    EXPECT_EQ(found->steamAppId, 570);
    // The reply has no artwork field, and the reader must leave the key unset, not fill it with an
    // empty text.
    EXPECT_EQ(found->artworkKey, std::nullopt);
}
