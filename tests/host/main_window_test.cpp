// The main window's rules over the in-memory engine: the application's side of the channels is the engine's
// application messenger, and the window system is a recording fake.
#include "main_view.h"
#include "main_window_core.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quorvane::host;
namespace engine = quorvane::engine;

namespace {

class FakeWindow final : public MainWindowPlatform {
public:
    bool windowExists() const override { return exists; }
    bool windowMinimized() const override { return minimized; }
    void showWindowRestored() override { record("restore"); minimized = false; visible = true; }
    void showWindowNormal() override { record("show"); visible = true; }
    void hideWindow() override { record("hide"); visible = false; }
    void minimizeWindow() override { record("minimize"); minimized = true; }
    void bringWindowToFront() override { record("front"); }
    bool showTrayIcon() override { record("tray+"); return trayWorks; }
    void removeTrayIcon() override { record("tray-"); }
    void destroyWindow() override { record("destroy"); exists = false; }
    bool postOrderlyQuit() override { record("post-quit"); return exists; }
    void quitEventLoop() override { record("quit"); }

    void record(const std::string& what) { calls.push_back(what); }

    bool exists = true;
    bool minimized = false;
    bool visible = false;
    bool trayWorks = true;
    std::vector<std::string> calls;
};

struct Answer {
    std::string kind;  // "success", "error", "notImplemented"
    engine::EncodableValue value;
    std::string code, message;
};

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        ASSERT_NE(engineRef, nullptr);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        for (const char* name : {channel::serverInvites, channel::windowsLifecycle}) {
            const std::string channelName = name;
            engine::MethodChannel(application.get(), channelName)
                .setMethodCallHandler([this, channelName](const engine::MethodCall& call,
                                                          std::unique_ptr<engine::MethodResult> result) {
                    events.push_back(channelName + " " + call.method);
                    result->success();
                });
        }
    }
    void TearDown() override
    {
        core.releaseChannels();
        application.reset();
        QvEngineDestroy(engineRef);
    }

    Answer call(const char* channelName, const std::string& method, engine::EncodableValue arguments = {})
    {
        std::optional<Answer> answer;
        engine::MethodChannel(application.get(), channelName)
            .invokeMethod(method, arguments,
                          std::make_unique<engine::MethodResultFunctions>(
                              [&](const engine::EncodableValue& v) { answer = Answer{"success", v, {}, {}}; },
                              [&](const std::string& code, const std::string& message, const engine::EncodableValue&) {
                                  answer = Answer{"error", {}, code, message};
                              },
                              [&] { answer = Answer{"notImplemented", {}, {}, {}}; }));
        QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Answer{});
    }

    bool handOver(const std::string& token, uint64_t tag = inviteCopyDataTag)
    {
        const auto payload = CopyDataInvitePayload(token);
        const bool handled = core.handleCopyData(tag, payload.data(), payload.size());
        QvFakeEngineRunPending(engineRef);
        return handled;
    }

    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::vector<std::string> events;
    FakeWindow window;
    MainWindowCore core{window};
};

const std::string study = "study:" + std::string(64, 'e');

} // namespace

TEST_F(MainWindow, ServerInvitesChannelPeekAcknowledgeAndErrors)
{
    // Tokens from the command line are queued before the channel exists: no event.
    core.QueuePendingInvite("first1");
    core.QueuePendingInvite("first1");
    core.QueuePendingInvite(study);
    ASSERT_TRUE(core.openChannels(engineRef));
    QvFakeEngineRunPending(engineRef);
    EXPECT_TRUE(events.empty());

    Answer a = call(channel::serverInvites, "peek");
    EXPECT_EQ(a.kind, "success");
    EXPECT_EQ(a.value, engine::EncodableValue("first1"));
    EXPECT_EQ(call(channel::serverInvites, "peek").value, engine::EncodableValue("first1"));

    EXPECT_EQ(call(channel::serverInvites, "acknowledge", "notpending").kind, "success");
    EXPECT_EQ(call(channel::serverInvites, "acknowledge", "first1").kind, "success");
    EXPECT_EQ(call(channel::serverInvites, "peek").value, engine::EncodableValue(study));
    EXPECT_EQ(call(channel::serverInvites, "acknowledge", study).kind, "success");
    a = call(channel::serverInvites, "peek");
    EXPECT_EQ(a.kind, "success");
    EXPECT_TRUE(a.value.isNull());

    for (const engine::EncodableValue& bad :
         {engine::EncodableValue(int32_t{42}), engine::EncodableValue(), engine::EncodableValue("abc.def")}) {
        a = call(channel::serverInvites, "acknowledge", bad);
        EXPECT_EQ(a.kind, "error");
        EXPECT_EQ(a.code, "invalid_invite");
        EXPECT_EQ(a.message, "Invitation invalide.");
    }
    EXPECT_EQ(call(channel::serverInvites, "Peek").kind, "notImplemented");
    EXPECT_TRUE(window.calls.empty());  // nothing here activates the window
}

TEST_F(MainWindow, OtherChannelsAnswerNotImplementedUntilTheirFeaturesCome)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    for (const char* name : {channel::appIcon, channel::gameActivity, channel::windowsClipboard, channel::windowsStartup,
                             channel::discordPresence, channel::windowsLifecycle, channel::fileDrop})
        EXPECT_EQ(call(name, "anything").kind, "notImplemented") << name;
    core.releaseChannels();
    core.releaseChannels();
    EXPECT_EQ(call(channel::serverInvites, "peek").kind, "notImplemented");
}

TEST_F(MainWindow, HandOverQueuesNewTokensAndActivatesEveryTime)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    window.minimized = true;
    EXPECT_TRUE(handOver("second2"));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"restore", "front"}));
    EXPECT_EQ(events, (std::vector<std::string>{"quorvane/server_invites inviteAvailable",
                                                 "quorvane/windows_lifecycle appActivated"}));

    window.calls.clear();
    events.clear();
    EXPECT_TRUE(handOver("second2"));  // already pending: no event, still activated
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "front"}));
    EXPECT_EQ(events, (std::vector<std::string>{"quorvane/windows_lifecycle appActivated"}));

    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(handOver("token" + std::to_string(i)));
    events.clear();
    EXPECT_TRUE(handOver("ninth9"));  // list full: dropped, still activated
    EXPECT_EQ(events, (std::vector<std::string>{"quorvane/windows_lifecycle appActivated"}));
    EXPECT_EQ(core.pendingInvites().tokens().size(), 8u);

    window.calls.clear();
    events.clear();
    EXPECT_FALSE(handOver("abc.def"));
    EXPECT_FALSE(handOver("abcdef", 0x51564932));
    const std::vector<std::uint8_t> tooLong(34, 'a');
    EXPECT_FALSE(core.handleCopyData(inviteCopyDataTag, tooLong.data(), tooLong.size()));
    EXPECT_FALSE(core.handleCopyData(inviteCopyDataTag, nullptr, 7));
    QvFakeEngineRunPending(engineRef);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(MainWindow, CloseHidesToTheTrayOrMinimisesAndQuitIsOrderly)
{
    core.addTrayIcon();
    EXPECT_TRUE(core.trayShown());
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "hide"}));

    window.calls.clear();
    EXPECT_TRUE(core.trayCommand(trayOpenCommand));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "front"}));

    window.calls.clear();
    EXPECT_FALSE(core.trayCommand(1003));
    EXPECT_TRUE(core.trayCommand(trayQuitCommand));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"post-quit"}));
    core.orderlyQuit();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"post-quit", "tray-", "destroy", "quit"}));
    EXPECT_FALSE(core.trayShown());

    // Without a window the quit request ends the loop at once; activation and closing do nothing.
    window.calls.clear();
    core.requestQuit();
    core.activateWindow();
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"quit"}));
}

TEST_F(MainWindow, CloseWithoutATrayIconMinimisesAfterOneMoreAttempt)
{
    window.trayWorks = false;
    core.addTrayIcon();
    EXPECT_FALSE(core.trayShown());
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "tray+", "minimize"}));
}

namespace {

// A recording stand-in for the plug-in's host entry points.
struct FakePlugin {
    static inline std::vector<std::string> calls;
    static inline QvEngineRef engine = nullptr;
    static inline int contentWindow = 0;
    static inline bool giveContent = true;
    static inline PaneweaveRegisterPlugins givenCallback = nullptr;

    static PaneweaveHostApi api()
    {
        return PaneweaveHostApi{
            [](const engine::EngineProject& project, PaneweaveWindowHandle) {
                calls.push_back("prepare " + std::to_string(project.entryPointArguments.size()));
            },
            [] {
                calls.push_back("engine");
                return engine;
            },
            [](PaneweaveWindowHandle, int32_t w, int32_t h, PaneweaveRegisterPlugins callback) {
                givenCallback = callback;
                calls.push_back("view " + std::to_string(w) + "x" + std::to_string(h));
            },
            [] {
                calls.push_back("main id");
                return int64_t{0};
            },
            [](int64_t id) -> PaneweaveWindowHandle {
                calls.push_back("hwnd " + std::to_string(id));
                return giveContent ? &contentWindow : nullptr;
            },
            nullptr,
            [](engine::PluginRegistry*) {}};
    }
};

} // namespace

TEST_F(MainWindow, MainViewCreationOrderAndFailures)
{
    int hostWindow = 0;
    engine::EngineProject project;
    project.entryPointArguments = {"a", "b"};
    std::vector<PaneweaveWindowHandle> attached;
    auto attach = [&](PaneweaveWindowHandle content) { attached.push_back(content); };
    QvEngineRef out = nullptr;

    FakePlugin::calls.clear();
    FakePlugin::engine = nullptr;
    EXPECT_FALSE(createMainView(FakePlugin::api(), project, &hostWindow, 1280, 720, attach, core, out));
    EXPECT_EQ(FakePlugin::calls, (std::vector<std::string>{"prepare 2", "engine"}));

    FakePlugin::calls.clear();
    FakePlugin::engine = engineRef;
    FakePlugin::giveContent = false;
    EXPECT_FALSE(createMainView(FakePlugin::api(), project, &hostWindow, 1280, 720, attach, core, out));
    EXPECT_TRUE(attached.empty());
    EXPECT_FALSE(core.channelsOpen());

    FakePlugin::calls.clear();
    FakePlugin::giveContent = true;
    EXPECT_TRUE(createMainView(FakePlugin::api(), project, &hostWindow, 1920, 1080, attach, core, out));
    EXPECT_EQ(FakePlugin::calls,
              (std::vector<std::string>{"prepare 2", "engine", "view 1920x1080", "main id", "hwnd 0"}));
    EXPECT_NE(FakePlugin::givenCallback, nullptr);
    EXPECT_EQ(out, engineRef);
    EXPECT_EQ(attached, (std::vector<PaneweaveWindowHandle>{&FakePlugin::contentWindow}));
    EXPECT_TRUE(core.channelsOpen());
    EXPECT_TRUE(core.trayShown());
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+"}));
}
