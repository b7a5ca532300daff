// The application's invitation service against the host's channel handler, over the in-memory engine.
#include "services/native_channels/native_server_invites.h"

#include "invites.h"
#include "main_window_core.h"

#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/plugin_registrar.h"

#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace engine = quorvane::engine;

namespace {

// Calls NativeServerInvites from the application's side and answers it from a host channel on the
// same in-memory engine. A test builds the service on the application messenger, installs a host
// handler, then calls the fixture's peek() or acknowledge(). These start a collecting coroutine,
// run the engine's pending messages so that the reply resumes it, and return what it stored in an
// InviteOutcome. The service has to be built inside each test, because the messenger exists only
// after SetUp.
template<class T>
struct InviteOutcome {
    bool done = false;
    // For peek, T is itself an optional, so there are two levels: the outer one empty means the
    // call failed, the inner one empty means no invitation is waiting.
    std::optional<T> value;
    std::exception_ptr error;
};

// Takes the task by value so that it lives in the coroutine's frame while suspended. `out` is a
// plain pointer and must outlive the call. Exceptions are stored here because the fixture drops
// the returned task, so nobody else would receive them.
QCoro::Task<void> collectInvite(QCoro::Task<std::optional<QString>> task, InviteOutcome<std::optional<QString>>* out)
{
    try {
        out->value = co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

QCoro::Task<void> collectVoid(QCoro::Task<void> task, InviteOutcome<bool>* out)
{
    try {
        co_await task;
        // A void task has no result to keep, so true stands for "returned without throwing".
        out->value = true;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Needs an outcome that holds an exception, since a null exception_ptr cannot be rethrown.
// Rethrowing is how the concrete type is recovered from the pointer.
std::string errorCode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeChannelError& e) {
        return e.code();
    } catch (...) {
        // An exception of another type becomes a plain word, so the comparison in the test fails
        // with readable text.
        return "other";
    }
}

std::string errorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeChannelError& e) {
        return e.what();
    } catch (...) {
        return "other";
    }
}

class ServerInvites : public testing::Test {
protected:
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        // A fatal failure in SetUp keeps the test body from running, so nothing is built on a null
        // engine.
        ASSERT_NE(engineRef, nullptr);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        hostChannel = std::make_unique<engine::MethodChannel>(host->messenger(), "quorvane/server_invites");
    }
    void TearDown() override
    {
        // Users go before what they use: the service before the application messenger, the channel
        // before the registrar whose messenger it was given, and the engine last.
        invites.reset();
        hostChannel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    void serveFromPendingList()
    {
        hostChannel->setMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                // `pending` is reached through the fixture at each call, so a test may queue
                // invitations after the handler is installed.
                quorvane::host::answerServerInvitesCall(pending, call, *result);
            });
    }
    void answerPeekWith(engine::EncodableValue value)
    {
        // The value is copied into the handler, which outlives this function's argument. The
        // method name is not looked at, and a later call replaces the handler, as the loop over
        // malformed replies needs.
        hostChannel->setMethodCallHandler(
            [value](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) { result->success(value); });
    }
    InviteOutcome<std::optional<QString>> peek()
    {
        InviteOutcome<std::optional<QString>> out;
        collectInvite(invites->peek(), &out);
        // Delivers the request to the host and the reply back, which resumes the coroutine. It has
        // to finish here, because the coroutine writes into the local `out`.
        QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(out.done);
        return out;
    }
    InviteOutcome<bool> acknowledge(const QString& token)
    {
        InviteOutcome<bool> out;
        collectVoid(invites->acknowledge(token), &out);
        QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(out.done);
        return out;
    }

    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> hostChannel;
    quorvane::host::PendingInvites pending;
    // Starts without a messenger because members are initialised before SetUp creates the engine.
    std::unique_ptr<NativeServerInvites> invites = std::make_unique<NativeServerInvites>(nullptr);
};

// The prefix followed by exactly 64 lower-case characters; 63 of them, or 64 capitals, are refused
// further down.
const QString study = QStringLiteral("study:") + QString(64, QLatin1Char('a'));

} // namespace

TEST_F(ServerInvites, PeekAndAcknowledgeAgainstTheHost)
{
    invites = std::make_unique<NativeServerInvites>(application.get());
    serveFromPendingList();
    pending.queue("first1");
    pending.queue(study.toStdString());

    EXPECT_EQ(peek().value, std::optional<QString>(QStringLiteral("first1")));
    // Peeking twice gives the same token: only acknowledge() moves on to the next one in the
    // queue.
    EXPECT_EQ(peek().value, std::optional<QString>(QStringLiteral("first1")));
    EXPECT_TRUE(acknowledge(QStringLiteral("first1")).value);
    EXPECT_EQ(peek().value, std::optional<QString>(study));
    EXPECT_TRUE(acknowledge(study).value);
    const auto none = peek();
    ASSERT_TRUE(none.value.has_value());
    EXPECT_FALSE(none.value->has_value());

    const auto refused = acknowledge(QStringLiteral("not a token"));
    EXPECT_EQ(errorCode(refused.error), "invalid_invite");
}

TEST_F(ServerInvites, RepliesThatAreNotTokensCountAsNone)
{
    invites = std::make_unique<NativeServerInvites>(application.get());
    // Each reply breaks one rule: five characters where "first1" passes with six, a trailing
    // newline, a number instead of text, capitals after the prefix, 63 characters after it, and 33
    // characters without it.
    for (const engine::EncodableValue& reply :
         {engine::EncodableValue("abcde"), engine::EncodableValue("abcdef\n"), engine::EncodableValue(int32_t{7}),
          engine::EncodableValue("study:" + std::string(64, 'A')), engine::EncodableValue("study:" + std::string(63, 'a')),
          engine::EncodableValue(std::string(33, 'a'))}) {
        answerPeekWith(reply);
        const auto out = peek();
        ASSERT_TRUE(out.value.has_value());
        EXPECT_FALSE(out.value->has_value());
    }
    // The longest plain token accepted here: 32 characters pass where 33 did not.
    answerPeekWith(engine::EncodableValue(std::string(32, 'a')));
    EXPECT_EQ(peek().value, std::optional<QString>(QString(32, QLatin1Char('a'))));
}

TEST_F(ServerInvites, WithoutAHandlerTheCallerSeesTheError)
{
    invites = std::make_unique<NativeServerInvites>(application.get());
    const auto out = peek();
    EXPECT_EQ(errorCode(out.error), NativeChannelError::notImplementedCode);
    // "abcdef" is well formed, so the error comes from the missing handler and not from the token.
    EXPECT_EQ(errorCode(acknowledge(QStringLiteral("abcdef")).error), NativeChannelError::notImplementedCode);
}

// The error names the call in the interface language, the channel and method filled into the sentence.
TEST_F(ServerInvites, TheMissingHandlerIsToldInTheInterfaceLanguage)
{
    qv::FakeClock clock;
    qv::test::TempAppFolder folder;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Declared after `language`, so it runs first on leaving the test and clears the global
    // pointer before the object it points to is destroyed.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    invites = std::make_unique<NativeServerInvites>(application.get());
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Method not supported by the host: quorvane/server_invites peek"},
        {"de", "Methode vom Host nicht unterstützt: quorvane/server_invites peek"},
        {"fr", "Méthode non prise en charge par l’hôte : quorvane/server_invites peek"},
    };
    for (const auto& [code, message] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        EXPECT_EQ(errorMessage(peek().error), message) << code;
    }
}

TEST_F(ServerInvites, ListenAnswersNullAndRunsTheCallbackUntilDisposed)
{
    invites = std::make_unique<NativeServerInvites>(application.get());
    int available = 0;
    invites->listen([&available] { ++available; });

    std::vector<std::string> answers;
    // Sends from the host to the application, the reverse of the other tests, and records one word
    // per reply so that the order can be compared at the end.
    auto send = [&](const std::string& method) {
        hostChannel->invokeMethod(method, {},
                                  std::make_unique<engine::MethodResultFunctions>(
                                      [&](const engine::EncodableValue& v) { answers.push_back(v.isNull() ? "null" : "value"); },
                                      [&](const std::string&, const std::string&, const engine::EncodableValue&) {
                                          answers.push_back("error");
                                      },
                                      [&] { answers.push_back("notImplemented"); }));
        QvFakeEngineRunPending(engineRef);
    };
    send("inviteAvailable");
    // An unknown method is also answered with null but does not run the callback, so the count
    // stays at 1.
    send("somethingElse");
    EXPECT_EQ(available, 1);
    invites->dispose();
    // After dispose() the channel has no handler on the application's side, which the host sees as
    // "notImplemented".
    send("inviteAvailable");
    EXPECT_EQ(available, 1);
    EXPECT_EQ(answers, (std::vector<std::string>{"null", "null", "notImplemented"}));
}
