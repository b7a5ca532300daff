// The main window's rules over the in-memory engine: the application's side of the channels is the engine's
// application messenger, and the window system is a recording fake.
#include "main_view.h"
#include "main_window_core.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::host;
namespace engine = quorvane::engine;

namespace {

// Stands for the window system: actions append a short text to calls, so a test can compare their
// exact order, while plain queries such as windowExists record nothing. The public fields set what
// the core is told.
class FakeWindow final : public MainWindowPlatform {
public:
    bool windowExists() const override { return exists; }
    bool windowMinimized() const override { return minimized; }
    // Clears minimized, so an activation after this one takes the "show" path instead of
    // "restore".
    void showWindowRestored() override { record("restore"); minimized = false; visible = true; }
    void showWindowNormal() override { record("show"); visible = true; }
    void hideWindow() override { record("hide"); visible = false; }
    void minimizeWindow() override { record("minimize"); minimized = true; }
    bool minimizedWindowStaysReachable() const override { return taskbar; }
    void bringWindowToFront() override { record("front"); }
    // The attempt is recorded even when it fails, so the number of "tray+" entries is the number
    // of tries.
    bool showTrayIcon() override { record("tray+"); return trayWorks; }
    void removeTrayIcon() override { record("tray-"); }
    // From here on windowExists answers false, which is how a test reaches the state without a
    // window.
    void destroyWindow() override { record("destroy"); exists = false; }
    // Recorded before the answer is known: a core that posted a quit without a window would leave
    // a "post-quit" in the list.
    bool postOrderlyQuit() override { record("post-quit"); return exists; }
    void quitEventLoop() override { record("quit"); }
    // Writes all three arguments into one entry, "launch <command> | <directory> | admin" or "|
    // user", and answers with whatever the test put in launch.
    UpdateHelperLaunch launchUpdateHelper(const std::string& command, const std::string& directory,
                                          bool administrator) override
    {
        record("launch " + command + " | " + directory + (administrator ? " | admin" : " | user"));
        return launch;
    }
    // An id that is not in helpers gives no value, but the question is recorded all the same,
    // which shows which ids got as far as the platform.
    std::optional<UpdateHelperProcess> updateHelperProcess(std::uint32_t processId) override
    {
        record("status " + std::to_string(processId));
        const auto it = helpers.find(processId);
        return it == helpers.end() ? std::nullopt : std::optional(it->second);
    }
    bool startRestartedInstance() override { record("restart"); return restartWorks; }
    DefaultAudioInput defaultAudioInput() override { return audioInput; }

    void record(const std::string& what) { calls.push_back(what); }

    bool exists = true;
    bool minimized = false;
    bool visible = false;
    bool trayWorks = true;
    bool taskbar = true;
    // The default is a successful launch: process id 4242 and error 0.
    UpdateHelperLaunch launch{4242, 0};
    std::map<std::uint32_t, UpdateHelperProcess> helpers;
    bool restartWorks = true;
    DefaultAudioInput audioInput;
    std::vector<std::string> calls;
};

// One reply flattened for comparison: value is filled for a success, code and message for an
// error, and nothing but kind for notImplemented.
struct ChannelAnswer {
    std::string kind;  // "success", "error", "notImplemented"
    engine::EncodableValue value;
    std::string code, message;
};

// Puts the real MainWindowCore between a fake engine and a fake window. Tests act as the
// application through call, or as a second instance through handOver, then look at events and
// window.calls.
class MainWindow : public testing::Test {
protected:
    // Leaves the core's channels closed. Each test that needs them calls openChannels itself, so
    // the state before opening can be tested too.
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        ASSERT_NE(engineRef, nullptr);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        // Plays the application's receiving end: each message from the host is noted as "<channel>
        // <method>" and answered with success.
        for (const char* name : {channel::serverInvites, channel::windowsLifecycle}) {
            // A copy the handler can capture by value, since it runs long after this loop has
            // ended.
            const std::string channelName = name;
            engine::MethodChannel(application.get(), channelName)
                .setMethodCallHandler([this, channelName](const engine::MethodCall& call,
                                                          std::unique_ptr<engine::MethodResult> result) {
                    events.push_back(channelName + " " + call.method);
                    result->success();
                });
        }
    }
    // The core's channels and the messenger both hang on the engine, so they go before it is
    // destroyed. This also runs after tests that never opened the channels.
    void TearDown() override
    {
        core.releaseChannels();
        application.reset();
        QvEngineDestroy(engineRef);
    }

    // Sends one call as the application and returns the reply. The callbacks write to a local by
    // reference, so the reply has to arrive during QvFakeEngineRunPending; if none comes, the
    // EXPECT fails and an answer with an empty kind is returned.
    ChannelAnswer call(const char* channelName, const std::string& method, engine::EncodableValue arguments = {})
    {
        std::optional<ChannelAnswer> answer;
        engine::MethodChannel(application.get(), channelName)
            .invokeMethod(method, arguments,
                          std::make_unique<engine::MethodResultFunctions>(
                              [&](const engine::EncodableValue& v) { answer = ChannelAnswer{"success", v, {}, {}}; },
                              [&](const std::string& code, const std::string& message, const engine::EncodableValue&) {
                                  answer = ChannelAnswer{"error", {}, code, message};
                              },
                              [&] { answer = ChannelAnswer{"notImplemented", {}, {}, {}}; }));
        QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(ChannelAnswer{});
    }

    // Delivers a token the way another instance would. Pending messages are run before returning,
    // so events is up to date for the caller; the tag can be replaced to try a foreign message.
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
    // Must stay below window: members are built in order of declaration, and the core is given a
    // reference to it.
    MainWindowCore core{window};
};

// A token of the longer form, 70 characters with its prefix. It is accepted despite its colon,
// whereas the dot in "abc.def" is refused.
const std::string study = "study:" + std::string(64, 'e');

} // namespace

// Follows a queue of two tokens until it is empty, then tries arguments that are no invitation.
TEST_F(MainWindow, ServerInvitesChannelPeekAcknowledgeAndErrors)
{
    // Tokens from the command line are queued before the channel exists: no event.
    core.QueuePendingInvite("first1");
    // The same token again must not be queued twice: once "first1" is acknowledged below, the next
    // peek gives the study token.
    core.QueuePendingInvite("first1");
    core.QueuePendingInvite(study);
    ASSERT_TRUE(core.openChannels(engineRef));
    QvFakeEngineRunPending(engineRef);
    EXPECT_TRUE(events.empty());

    ChannelAnswer a = call(channel::serverInvites, "peek");
    EXPECT_EQ(a.kind, "success");
    EXPECT_EQ(a.value, engine::EncodableValue("first1"));
    // A second peek returns the same token, because only an acknowledgement removes it.
    EXPECT_EQ(call(channel::serverInvites, "peek").value, engine::EncodableValue("first1"));

    // A well-formed token that is not pending is acknowledged with success and changes nothing in
    // the queue.
    EXPECT_EQ(call(channel::serverInvites, "acknowledge", "notpending").kind, "success");
    EXPECT_EQ(call(channel::serverInvites, "acknowledge", "first1").kind, "success");
    EXPECT_EQ(call(channel::serverInvites, "peek").value, engine::EncodableValue(study));
    EXPECT_EQ(call(channel::serverInvites, "acknowledge", study).kind, "success");
    // An empty queue is a success with a null value, not an error.
    a = call(channel::serverInvites, "peek");
    EXPECT_EQ(a.kind, "success");
    EXPECT_TRUE(a.value.isNull());

    // A number, a null and a text with a refused character all get the same error.
    for (const engine::EncodableValue& bad :
         {engine::EncodableValue(int32_t{42}), engine::EncodableValue(), engine::EncodableValue("abc.def")}) {
        a = call(channel::serverInvites, "acknowledge", bad);
        EXPECT_EQ(a.kind, "error");
        EXPECT_EQ(a.code, "invalid_invite");
        EXPECT_EQ(a.message, "Invitation invalide.");
    }
    // Method names are compared with their case, so "Peek" is unknown.
    EXPECT_EQ(call(channel::serverInvites, "Peek").kind, "notImplemented");
    EXPECT_TRUE(window.calls.empty());  // nothing here activates the window
}

TEST_F(MainWindow, OtherChannelsAnswerNotImplementedUntilTheirFeaturesCome)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    for (const char* name : {channel::appIcon, channel::gameActivity, channel::windowsClipboard, channel::windowsStartup,
                             channel::discordPresence, channel::fileDrop})
        EXPECT_EQ(call(name, "anything").kind, "notImplemented") << name;
    // Releasing twice has to be harmless, since TearDown releases once more. Afterwards even the
    // invitation channel, which answers when open, has no handler.
    core.releaseChannels();
    core.releaseChannels();
    EXPECT_EQ(call(channel::serverInvites, "peek").kind, "notImplemented");
}

TEST_F(MainWindow, HandOverQueuesNewTokensAndActivatesEveryTime)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    // A minimised window is restored; the second hand-over finds it restored and expects "show"
    // instead.
    window.minimized = true;
    EXPECT_TRUE(handOver("second2"));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"restore", "front"}));
    // The invitation is announced before the activation, and both events come from the one
    // hand-over.
    EXPECT_EQ(events, (std::vector<std::string>{"quorvane/server_invites inviteAvailable",
                                                 "quorvane/windows_lifecycle appActivated"}));

    window.calls.clear();
    events.clear();
    // The result says that the message was an invitation, not that the token was new.
    EXPECT_TRUE(handOver("second2"));  // already pending: no event, still activated
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "front"}));
    EXPECT_EQ(events, (std::vector<std::string>{"quorvane/windows_lifecycle appActivated"}));

    // Seven more tokens, token1 to token7, join "second2" and bring the list to its limit of
    // eight.
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(handOver("token" + std::to_string(i)));
    events.clear();
    EXPECT_TRUE(handOver("ninth9"));  // list full: dropped, still activated
    EXPECT_EQ(events, (std::vector<std::string>{"quorvane/windows_lifecycle appActivated"}));
    EXPECT_EQ(core.pendingInvites().tokens().size(), 8u);

    window.calls.clear();
    events.clear();
    // Refused messages: a bad character, a foreign tag, too many bytes and a null pointer with a
    // length. Each returns false and must neither raise the window nor send an event.
    EXPECT_FALSE(handOver("abc.def"));
    EXPECT_FALSE(handOver("abcdef", 0x51564932));
    const std::vector<std::uint8_t> tooLong(34, 'a');
    EXPECT_FALSE(core.handleCopyData(inviteCopyDataTag, tooLong.data(), tooLong.size()));
    EXPECT_FALSE(core.handleCopyData(inviteCopyDataTag, nullptr, 7));
    // The two direct calls above did not go through handOver, so messages are run here; otherwise
    // a wrongly sent event would go unnoticed.
    QvFakeEngineRunPending(engineRef);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(MainWindow, CloseHidesToTheTrayOrMinimisesAndQuitIsOrderly)
{
    // With an icon in the tray, closing only hides the window, and the tray's open command brings
    // it back.
    core.addTrayIcon();
    EXPECT_TRUE(core.trayShown());
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "hide"}));

    window.calls.clear();
    EXPECT_TRUE(core.trayCommand(trayOpenCommand));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "front"}));

    window.calls.clear();
    // An unknown command returns false and leaves no trace: the list checked below holds nothing
    // but the quit.
    EXPECT_FALSE(core.trayCommand(1003));
    // The command only posts the request. The teardown happens when orderlyQuit runs, here called
    // by hand because the fake merely records the post.
    EXPECT_TRUE(core.trayCommand(trayQuitCommand));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"post-quit"}));
    core.orderlyQuit();
    // The icon is removed first, then the window destroyed, and the loop ended last.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"post-quit", "tray-", "destroy", "quit"}));
    EXPECT_FALSE(core.trayShown());

    // Without a window the quit request ends the loop at once; activation and closing do nothing.
    window.calls.clear();
    // The window was destroyed above, so there is nothing to post to. The absence of "post-quit"
    // shows that the core checks for a window before it posts.
    core.requestQuit();
    core.activateWindow();
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"quit"}));
}

TEST_F(MainWindow, CloseWithoutATrayIconMinimisesWhereATaskbarBringsItBackAndQuitsElsewhere)
{
    window.trayWorks = false;
    core.addTrayIcon();
    EXPECT_FALSE(core.trayShown());
    core.closeWindow();
    // The first "tray+" is addTrayIcon's; the second is closeWindow trying again before it settles
    // for minimising.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "tray+", "minimize"}));

    // No taskbar to find a minimised window in: closing is the orderly quit, after one more attempt.
    window.calls.clear();
    window.taskbar = false;
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "post-quit"}));
    core.orderlyQuit();
    // No "tray-" appears in this teardown, because no icon was ever shown.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "post-quit", "destroy", "quit"}));
}

TEST_F(MainWindow, ATrayThatStartsLaterGetsTheIconAndClosingThenHides)
{
    window.taskbar = false;
    window.trayWorks = false;
    core.addTrayIcon();
    // A notice that the tray is missing, while no icon is shown, must leave trayShown false.
    core.trayAvailabilityChanged(false);
    EXPECT_FALSE(core.trayShown());

    window.trayWorks = true;
    window.calls.clear();
    // Only the first notice adds an icon. The expected list has a single "tray+", which also shows
    // that closing does not retry once the icon is there.
    core.trayAvailabilityChanged(true);
    core.trayAvailabilityChanged(true);  // once shown, it is not put there again
    EXPECT_TRUE(core.trayShown());
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+", "hide"}));

    // The tray goes: the icon is known to be gone, and closing no longer hides the window for ever.
    window.calls.clear();
    // The window was hidden by the close above, so it is shown again before the tray disappears.
    core.activateWindow();
    core.trayAvailabilityChanged(false);
    EXPECT_FALSE(core.trayShown());
    // The retry made by the next close must fail too; otherwise the window would be hidden again
    // instead of quitting.
    window.trayWorks = false;
    core.closeWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "front", "tray-", "tray+", "post-quit"}));
}

namespace {

// Builds a map value with text keys, for arguments and expected replies alike. If a key is given
// twice, the later entry wins.
engine::EncodableValue encodableMap(std::initializer_list<std::pair<const char*, engine::EncodableValue>> entries)
{
    engine::EncodableMap out;
    for (const auto& [key, value] : entries)
        out[engine::EncodableValue(key)] = value;
    return engine::EncodableValue(std::move(out));
}

} // namespace

TEST_F(MainWindow, LifecycleLaunchChecksTheArgumentTypesAndRepliesWithThePlatformsAnswer)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    // Quotes, an ampersand and backslashes have to reach the platform unchanged, as the recorded
    // entry shows.
    const auto good = encodableMap({{"command", "& 'C:\\u\\run.ps1'"}, {"directory", "C:\\u"}, {"administrator", true}});
    ChannelAnswer a = call(channel::windowsLifecycle, "launchUpdateHelper", good);
    EXPECT_EQ(a.kind, "success");
    // Both numbers are expected as 64-bit integers, although the application may send its own as
    // 32-bit ones.
    EXPECT_EQ(a.value, encodableMap({{"pid", int64_t{4242}}, {"error", int64_t{0}}}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"launch & 'C:\\u\\run.ps1' | C:\\u | admin"}));

    // A refused authorisation is an answer, not an error reply.
    window.launch = UpdateHelperLaunch{0, errorCancelled};
    // The unknown "extra" entry is ignored; only the three expected entries are checked.
    a = call(channel::windowsLifecycle, "launchUpdateHelper",
             encodableMap({{"command", "x"}, {"directory", "C:\\u"}, {"administrator", false}, {"extra", 1}}));
    EXPECT_EQ(a.kind, "success");
    EXPECT_EQ(a.value, encodableMap({{"pid", int64_t{0}}, {"error", int64_t{1223}}}));

    window.calls.clear();
    // Each case breaks one thing: no map at all (null, text, list), a missing command, a command
    // or directory of the wrong type, and an administrator entry that is missing, a number or a
    // text. Nothing is converted, so 1 and "true" do not count as a boolean.
    const engine::EncodableValue bad[] = {
        engine::EncodableValue(),
        engine::EncodableValue("x"),
        engine::EncodableValue(engine::EncodableList{"x", "C:\\u", true}),
        encodableMap({{"directory", "C:\\u"}, {"administrator", true}}),
        encodableMap({{"command", int32_t{1}}, {"directory", "C:\\u"}, {"administrator", true}}),
        encodableMap({{"command", "x"}, {"directory", std::vector<std::uint8_t>{67}}, {"administrator", true}}),
        encodableMap({{"command", "x"}, {"directory", "C:\\u"}}),
        encodableMap({{"command", "x"}, {"directory", "C:\\u"}, {"administrator", int32_t{1}}}),
        encodableMap({{"command", "x"}, {"directory", "C:\\u"}, {"administrator", "true"}}),
    };
    for (const auto& arguments : bad) {
        a = call(channel::windowsLifecycle, "launchUpdateHelper", arguments);
        EXPECT_EQ(a.kind, "error");
        EXPECT_EQ(a.code, "invalid_update_arguments");
        EXPECT_EQ(a.message, "Parametres de mise a jour invalides.");
    }
    // The arguments are checked before the platform is asked, so no launch is recorded for any of
    // them.
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(MainWindow, LifecycleStatusTakesABareProcessIdAndReportsRunningOrTheExitCode)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    window.helpers[7] = UpdateHelperProcess{true, 0};
    // The largest 32-bit id, 4294967295. It does not fit a positive int32_t, so the call below
    // passes it as int64_t.
    window.helpers[0xFFFFFFFFu] = UpdateHelperProcess{false, 3};
    ChannelAnswer a = call(channel::windowsLifecycle, "updateHelperStatus", int32_t{7});
    // A running helper is reported with exit code 259, not with the 0 stored in its entry; only an
    // ended one reports its own code.
    EXPECT_EQ(a.value, encodableMap({{"running", true}, {"exitCode", int64_t{259}}}));
    a = call(channel::windowsLifecycle, "updateHelperStatus", int64_t{0xFFFFFFFF});
    EXPECT_EQ(a.value, encodableMap({{"running", false}, {"exitCode", int64_t{3}}}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"status 7", "status 4294967295"}));

    window.calls.clear();
    // The value 0x100000007 would become 7, a known helper, if it were cut to 32 bits, so the
    // range must be checked before narrowing. The text, the floating-point number, the list and
    // the map all contain a 7 as well, but only a bare integer is accepted.
    const engine::EncodableValue bad[] = {int32_t{8},  int64_t{0},  int32_t{-7},  int64_t{0x100000007},
                                          "7",         7.0,         engine::EncodableValue(),
                                          engine::EncodableValue(engine::EncodableList{int32_t{7}}),
                                          encodableMap({{"pid", int32_t{7}}})};
    for (const auto& arguments : bad) {
        a = call(channel::windowsLifecycle, "updateHelperStatus", arguments);
        EXPECT_EQ(a.kind, "error");
        EXPECT_EQ(a.code, "unknown_update_process");
        EXPECT_EQ(a.message, "Assistant de mise a jour introuvable.");
    }
    // Only the unknown id in range reached the platform.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"status 8"}));
}

TEST_F(MainWindow, LifecycleExitAndRestartReplyBeforeTheQuitAndAFailedRestartKeepsRunning)
{
    // The reply must be given before the quit request, which may end the window and its channels.
    std::vector<std::string> order;
    // Makes a result that appends the outcome to order, the list the quit callback also writes to,
    // so the two can be compared in time.
    auto recording = [&order] {
        return engine::MethodResultFunctions(
            [&order](const engine::EncodableValue& v) { order.push_back(v == engine::EncodableValue(true) ? "true" : "?"); },
            [&order](const std::string& code, const std::string&, const engine::EncodableValue&) { order.push_back(code); },
            [&order] { order.push_back("notImplemented"); });
    };
    const auto quit = [&order] { order.push_back("quit"); };
    // Calls answerLifecycleCall directly with its own quit callback; through the channel, the
    // order of reply and quit could not be seen.
    for (const char* method : {"exitForUpdate", "restartApplication"}) {
        auto result = recording();
        answerLifecycleCall(window, quit, engine::MethodCall{method, {}}, result);
    }
    window.restartWorks = false;
    auto failed = recording();
    answerLifecycleCall(window, quit, engine::MethodCall{"restartApplication", {}}, failed);
    // Two successful calls each give "true" and then "quit". The failed restart gives only its
    // error code, so the application keeps running.
    EXPECT_EQ(order, (std::vector<std::string>{"true", "quit", "true", "quit", "restart_failed"}));

    // Through the channel: the quit is the window's orderly quit.
    ASSERT_TRUE(core.openChannels(engineRef));
    // The direct calls above already recorded restarts in the same fake window.
    window.calls.clear();
    ChannelAnswer a = call(channel::windowsLifecycle, "restartApplication");
    EXPECT_EQ(a.kind, "error");
    EXPECT_EQ(a.code, "restart_failed");
    EXPECT_EQ(a.message, "Impossible de redemarrer Quorvane.");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"restart"}));
    window.restartWorks = true;
    EXPECT_EQ(call(channel::windowsLifecycle, "restartApplication").value, engine::EncodableValue(true));
    // The text argument is not checked for this method and does not prevent the quit.
    EXPECT_EQ(call(channel::windowsLifecycle, "exitForUpdate", "ignored").value, engine::EncodableValue(true));
    // The two restarts are the failed and the successful one; the successful restart and the exit
    // then post one quit each. The fake window survives a post, which is why the channel can still
    // answer the second call.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"restart", "restart", "post-quit", "post-quit"}));
}

TEST_F(MainWindow, LifecycleDefaultAudioInputAndUnknownMethods)
{
    ASSERT_TRUE(core.openChannels(engineRef));
    // Empty fields are left out of the reply, not sent as empty texts: first neither entry, then
    // the id alone, then the id and the label.
    EXPECT_EQ(call(channel::windowsLifecycle, "getDefaultAudioInput").value, engine::EncodableValue(engine::EncodableMap{}));
    window.audioInput.deviceId = "{0.0.1.00000000}.{abc}";
    EXPECT_EQ(call(channel::windowsLifecycle, "getDefaultAudioInput").value,
              encodableMap({{"deviceId", "{0.0.1.00000000}.{abc}"}}));
    window.audioInput.label = "Micro (USB) « studio »";
    EXPECT_EQ(call(channel::windowsLifecycle, "getDefaultAudioInput").value,
              encodableMap({{"deviceId", "{0.0.1.00000000}.{abc}"}, {"label", "Micro (USB) « studio »"}}));

    // The host sends "appActivated" to the application, so it is no method in this direction. The
    // other two differ from real names by a capital letter and a trailing space.
    for (const char* method : {"appActivated", "ExitForUpdate", "launchUpdateHelper "})
        EXPECT_EQ(call(channel::windowsLifecycle, method).kind, "notImplemented") << method;
    EXPECT_TRUE(window.calls.empty());
}

namespace {

// A recording stand-in for the plug-in's host entry points.
struct FakePlugin {
    // The entry points are lambdas without captures, so the state they share has to be static. It
    // outlives a test and is therefore cleared before each attempt.
    static inline std::vector<std::string> calls;
    static inline QvEngineRef engine = nullptr;
    // Only the address matters: it serves as the handle of the content window.
    static inline int contentWindow = 0;
    static inline bool giveContent = true;
    static inline PaneweaveRegisterPlugins givenCallback = nullptr;

    // The table is filled by position, so the lambdas must keep the order of PaneweaveHostApi's
    // fields.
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
                // Records the id it is given, which shows that the answer of the "main id" step is
                // passed on.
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
    // Without an engine, creation stops right after asking for it, and no view is made.
    FakePlugin::engine = nullptr;
    EXPECT_FALSE(createMainView(FakePlugin::api(), project, &hostWindow, 1280, 720, attach, core, out));
    EXPECT_EQ(FakePlugin::calls, (std::vector<std::string>{"prepare 2", "engine"}));

    FakePlugin::calls.clear();
    FakePlugin::engine = engineRef;
    // The engine exists now, but the content window is missing: nothing may be attached and the
    // channels must stay closed.
    FakePlugin::giveContent = false;
    EXPECT_FALSE(createMainView(FakePlugin::api(), project, &hostWindow, 1280, 720, attach, core, out));
    EXPECT_TRUE(attached.empty());
    EXPECT_FALSE(core.channelsOpen());

    FakePlugin::calls.clear();
    FakePlugin::giveContent = true;
    EXPECT_TRUE(createMainView(FakePlugin::api(), project, &hostWindow, 1920, 1080, attach, core, out));
    // The full order. The size given by the caller arrives as it is, and the 0 returned by the
    // "main id" step comes back in "hwnd 0".
    EXPECT_EQ(FakePlugin::calls,
              (std::vector<std::string>{"prepare 2", "engine", "view 1920x1080", "main id", "hwnd 0"}));
    EXPECT_NE(FakePlugin::givenCallback, nullptr);
    EXPECT_EQ(out, engineRef);
    EXPECT_EQ(attached, (std::vector<PaneweaveWindowHandle>{&FakePlugin::contentWindow}));
    EXPECT_TRUE(core.channelsOpen());
    EXPECT_TRUE(core.trayShown());
    // The list was not cleared between the attempts, so a single "tray+" also proves that the two
    // failed ones added no icon.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"tray+"}));
}
