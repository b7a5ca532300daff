// Method channels and registrars over the fake engine: the host's and plug-ins' side (registrars) and the
// application's side talk through the engine's messenger, one event-loop turn at a time.
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "quorvane_engine/fake_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace quorvane::engine;

namespace {

// A default Answer means notImplemented, which is why the last callback in capture can store a
// plain Answer{}.
struct Answer {
    MethodReply::Kind kind = MethodReply::Kind::notImplemented;
    EncodableValue value;
    std::string code, message;
    EncodableValue details;
};

// Stores whichever of the three endings arrives in out. The callbacks keep a reference, so out
// must outlive the reply. While out is empty no reply has come, and the tests use this to tell a
// pending call from an answered one.
std::unique_ptr<MethodResult> capture(std::optional<Answer>& out)
{
    return std::make_unique<MethodResultFunctions>(
        [&out](const EncodableValue& value) { out = Answer{MethodReply::Kind::success, value, {}, {}, {}}; },
        [&out](const std::string& code, const std::string& message, const EncodableValue& details) {
            out = Answer{MethodReply::Kind::error, {}, code, message, details};
        },
        [&out] { out = Answer{}; });
}

class Channels : public testing::Test {
protected:
    void SetUp() override
    {
        QvEngineProperties properties{};
        // Creation refuses a struct_size that is too small, so it is set before the call.
        properties.struct_size = sizeof properties;
        engine = QvEngineCreate(&properties);
        ASSERT_NE(engine, nullptr);
        // A borrowed pointer: the fixture does not delete it, because the registrar ends with the
        // engine.
        host = PluginRegistrarManager::instance().registrarFor(QvEngineGetRegistrarForPlugin(engine, "QuorvaneRunner"));
        application = std::make_unique<EngineMessenger>(QvEngineGetApplicationMessenger(engine));
    }
    void TearDown() override
    {
        // The wrapper goes first, since it was built on a messenger that belongs to the engine.
        application.reset();
        QvEngineDestroy(engine);
    }

    QvEngineRef engine = nullptr;
    PluginRegistrar* host = nullptr;
    std::unique_ptr<EngineMessenger> application;
};

} // namespace

TEST_F(Channels, CallsReturnSuccessErrorAndNotImplementedAsSent)
{
    MethodChannel hostSide(host->messenger(), "quorvane/app_icon");
    // One branch for each kind of reply, so a single handler shows that all three cross the
    // messenger without being mixed up.
    hostSide.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo")
            result->success(call.arguments);
        else if (call.method == "fail")
            result->error("unknown_icon", "Icone inconnue.", EncodableValue(std::int64_t{42}));
        else
            result->notImplemented();
    });
    MethodChannel appSide(application.get(), "quorvane/app_icon");

    const EncodableValue arguments(EncodableMap{{EncodableValue("id"), EncodableValue(std::int64_t{1})}});
    std::optional<Answer> echo, fail, other, unknownChannel;
    appSide.invokeMethod("echo", arguments, capture(echo));
    appSide.invokeMethod("fail", EncodableValue(), capture(fail));
    appSide.invokeMethod("other", EncodableValue(), capture(other));
    // This temporary channel is destroyed at the end of the statement, before any reply is
    // delivered. The reply must therefore reach the result object without needing the channel that
    // sent the call.
    MethodChannel(application.get(), "quorvane/nobody").invokeMethod("x", EncodableValue(), capture(unknownChannel));

    // Nothing is delivered from inside the call that sent it.
    EXPECT_FALSE(echo || fail || other || unknownChannel);
    // One run is enough for the round trip: it carries the calls to the handlers and also brings
    // back the replies they cause.
    QvFakeEngineRunPending(engine);

    ASSERT_TRUE(echo && fail && other && unknownChannel);
    EXPECT_EQ(echo->kind, MethodReply::Kind::success);
    EXPECT_EQ(echo->value, arguments);
    EXPECT_EQ(fail->kind, MethodReply::Kind::error);
    EXPECT_EQ(fail->code, "unknown_icon");
    EXPECT_EQ(fail->message, "Icone inconnue.");
    EXPECT_EQ(fail->details, EncodableValue(std::int64_t{42}));
    EXPECT_EQ(other->kind, MethodReply::Kind::notImplemented);
    // Nobody listens on that name, and the caller sees the same kind as when a handler declines by
    // itself.
    EXPECT_EQ(unknownChannel->kind, MethodReply::Kind::notImplemented);
}

TEST_F(Channels, EventsFlowFromTheHostToTheApplicationOnTheSameChannelName)
{
    // Both sides handle "quorvane/server_invites": each side's calls reach the other side's handler.
    MethodChannel hostSide(host->messenger(), "quorvane/server_invites");
    MethodChannel appSide(application.get(), "quorvane/server_invites");
    std::vector<std::string> hostSaw, appSaw;
    hostSide.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        hostSaw.push_back(call.method);
        result->success(EncodableValue("abcdef"));
    });
    // Registering under the same name as hostSide must not replace its handler, because each
    // messenger end keeps its own.
    appSide.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        appSaw.push_back(call.method);
        result->success();
    });
    std::optional<Answer> peek;
    appSide.invokeMethod("peek", EncodableValue(), capture(peek));
    // Sent without a result object, so the handler's success() on the other side has no one
    // waiting for it.
    hostSide.invokeMethod("inviteAvailable");
    QvFakeEngineRunPending(engine);
    // Each list holds just the other side's call. A call looped back to its sender would show up
    // as a second or wrong entry.
    EXPECT_EQ(hostSaw, std::vector<std::string>{"peek"});
    EXPECT_EQ(appSaw, std::vector<std::string>{"inviteAvailable"});
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->value, EncodableValue("abcdef"));
}

TEST_F(Channels, AThrowingHandlerAnswersAnError)
{
    MethodChannel hostSide(host->messenger(), "quorvane/windows_startup");
    // Covers three ways to throw: after an answer was given, with a type that is not a
    // std::exception, and with a std::exception whose text becomes the error message.
    hostSide.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "answerThenThrow") {
            result->success(EncodableValue(true));
            throw std::runtime_error("late");
        }
        if (call.method == "throwOther")
            throw 7;
        throw std::runtime_error("registry unavailable");
    });
    MethodChannel appSide(application.get(), "quorvane/windows_startup");
    std::optional<Answer> thrown, other, answered;
    appSide.invokeMethod("isEnabled", EncodableValue(), capture(thrown));
    appSide.invokeMethod("throwOther", EncodableValue(), capture(other));
    appSide.invokeMethod("answerThenThrow", EncodableValue(), capture(answered));
    QvFakeEngineRunPending(engine);

    ASSERT_TRUE(thrown && other && answered);
    EXPECT_EQ(thrown->kind, MethodReply::Kind::error);
    EXPECT_EQ(thrown->code, handlerErrorCode);
    EXPECT_EQ(thrown->message, "registry unavailable");
    // An int carries no text, so only the code is compared here.
    EXPECT_EQ(other->code, handlerErrorCode);
    EXPECT_EQ(answered->kind, MethodReply::Kind::success); // the first answer stands
}

TEST_F(Channels, LaterDroppedAndMalformedAnswers)
{
    MethodChannel hostSide(host->messenger(), "quorvane/game_activity");
    // Lives outside the handler so that the answer can be given in a later turn of the loop.
    std::unique_ptr<MethodResult> kept;
    hostSide.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "later")
            kept = std::move(result);
        // "drop": the result goes out of scope unanswered
    });
    MethodChannel appSide(application.get(), "quorvane/game_activity");
    std::optional<Answer> later, dropped, garbage;
    appSide.invokeMethod("later", EncodableValue(), capture(later));
    appSide.invokeMethod("drop", EncodableValue(), capture(dropped));
    QvFakeEngineRunPending(engine);
    ASSERT_TRUE(dropped);
    // Destroying an unanswered result sends notImplemented, so a handler that forgets to answer
    // does not leave its caller waiting.
    EXPECT_EQ(dropped->kind, MethodReply::Kind::notImplemented);
    ASSERT_TRUE(kept);
    // The result is still held in kept, so nothing has been sent for this call, although the one
    // made after it is already answered.
    EXPECT_FALSE(later);
    kept->success(EncodableValue(std::int32_t{3}));
    kept->error("too_late", ""); // ignored: already answered
    // The late answer is queued like any other message and needs a further run to arrive.
    QvFakeEngineRunPending(engine);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->value, EncodableValue(std::int32_t{3}));

    // A handler on the raw messenger that answers with bytes that are no envelope.
    host->messenger()->setMessageHandler("raw", [](const std::uint8_t*, std::size_t, BinaryReply reply) {
        const std::uint8_t junk[] = {0x09, 0x09};
        reply(junk, sizeof junk);
    });
    MethodChannel(application.get(), "raw").invokeMethod("x", EncodableValue(), capture(garbage));
    QvFakeEngineRunPending(engine);
    ASSERT_TRUE(garbage);
    // The bytes fail to decode on the calling side, and the channel hands that failure to the
    // result object as an error instead of throwing out of the loop.
    EXPECT_EQ(garbage->code, codecErrorCode);

    // A message that is no method call reaches the channel's sender as a codec error envelope.
    std::optional<MethodReply> reply;
    // Sent through the messenger directly, because invokeMethod would encode a well-formed call.
    // The reply is decoded by hand for the same reason.
    const std::uint8_t notACall[] = {0x05, 'a'};
    application->send("quorvane/game_activity", notACall, sizeof notACall,
                      [&](const std::uint8_t* data, std::size_t size) { reply = StandardMethodCodec::decodeReply(data, size); });
    QvFakeEngineRunPending(engine);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, codecErrorCode);
}

TEST_F(Channels, RegistrarsByNameAndTheirPlugins)
{
    // The same name gives the same registrar again, another name gives a different one, and an
    // empty name gives null.
    EXPECT_EQ(QvEngineGetRegistrarForPlugin(engine, "QuorvaneRunner"), host->ref());
    EXPECT_NE(QvEngineGetRegistrarForPlugin(engine, "PaneweavePlugin"), host->ref());
    EXPECT_EQ(QvEngineGetRegistrarForPlugin(engine, ""), nullptr);
    // The manager keeps one wrapper for each registrar, so this lookup must return the very object
    // that SetUp received.
    EXPECT_EQ(PluginRegistrarManager::instance().registrarFor(host->ref()), host);
    EXPECT_STREQ(QvRegistrarGetPluginName(host->ref()), "QuorvaneRunner");

    // The registrar's view is the main view while it lives.
    EXPECT_EQ(host->view(), nullptr);
    auto* second = QvViewControllerCreate(engine, 10, 10); // id 0
    auto* third = QvViewControllerCreate(engine, 10, 10);  // id 1
    EXPECT_EQ(QvViewGetId(host->view()), 0);
    QvViewControllerDestroy(second);
    // With views 0 and 1 alive the registrar reports 0. Once 0 is destroyed it moves on to 1
    // rather than returning null.
    EXPECT_EQ(QvViewGetId(host->view()), 1);
    QvViewControllerDestroy(third);

    // Plug-in objects live until the engine destroys the registrar; their channels go with them.
    struct Probe : Plugin {
        Probe(int& destroyed, BinaryMessenger* messenger) : destroyed(destroyed), channel(messenger, "probe")
        {
            channel.setMethodCallHandler(
                [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->success(); });
        }
        ~Probe() override { ++destroyed; }
        // A reference to a counter outside the object, because the count is read after the plug-in
        // has been destroyed.
        int& destroyed;
        MethodChannel channel;
    };
    int destroyed = 0;
    host->addPlugin(std::make_unique<Probe>(destroyed, host->messenger()));
    // A turn of the loop must leave the plug-in alive; it is the end of the engine below that
    // releases it.
    QvFakeEngineRunPending(engine);
    EXPECT_EQ(destroyed, 0);
    application.reset();
    QvEngineDestroy(engine);
    // TearDown still runs after this test, and the null keeps it from destroying the same engine
    // twice.
    engine = nullptr;
    EXPECT_EQ(destroyed, 1);
}
