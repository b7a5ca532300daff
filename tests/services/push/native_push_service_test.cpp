// The push shell over a kit the test drives: one initialisation per process, the session's client kept
// between sign-in and sign-out, and a background handler that starts only a supporting kit.
#include "services/push/native_push_service.h"

#include "services/api/server_client.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class FakeKit : public PushMessagingKit
{
public:
    explicit FakeKit(bool supports) : supports(supports) {}
    bool supported() const override { return supports; }
    QCoro::Task<void> initializeApp(QvFirebaseOptions options) override
    {
        ++starts;
        lastOptions = options;
        const qv::SharedFuture<void> wait = gate;
        co_await wait;
    }

    bool supports;
    int starts = 0;
    std::optional<QvFirebaseOptions> lastOptions;
    qv::SharedFuture<void> gate;
};

struct Flag {
    bool done = false;
};

QCoro::Task<void> markDone(QCoro::Task<void> task, Flag* flag)
{
    co_await task;
    flag->done = true;
}


} // namespace

TEST(NativePushService, InitializeTwiceGivesOneFutureAndStartsTheKitOnce)
{
    FakeKit kit(true);
    NativePushService push(&kit);
    const qv::SharedFuture<void> first = push.initialize();
    const qv::SharedFuture<void> second = push.initialize();
    EXPECT_TRUE(first == second);
    EXPECT_EQ(kit.starts, 1);
    EXPECT_FALSE(first.isReady());
    ASSERT_TRUE(kit.lastOptions);
    // No built-in values: the options are empty unless the build sets them.
    EXPECT_TRUE(kit.lastOptions->apiKey.isEmpty() && kit.lastOptions->projectId.isEmpty());

    kit.gate.setValue();
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(push.initialize() == first);
    EXPECT_EQ(kit.starts, 1);
}

TEST(NativePushService, WithoutPushDeliveryNothingStartsAndEveryStepCompletesAtOnce)
{
    FakeKit kit(false);
    NativePushService push(&kit);
    EXPECT_TRUE(push.initialize().isReady());
    Flag handled;
    (void)markDone(quorvaneFirebaseBackgroundHandler(kit, qv::Json::object()), &handled);
    EXPECT_TRUE(handled.done);
    EXPECT_EQ(kit.starts, 0);

    // The process-wide service runs on this platform's kit, which has no push delivery.
    EXPECT_TRUE(NativePushService::instance().initialize().isReady());
    EXPECT_TRUE(&NativePushService::instance() == &NativePushService::instance());
}

TEST(NativePushService, SessionIsKeptFromSignInUntilSignOutEvenAfterAnAccountDeletion)
{
    QTemporaryDir cookies;
    const auto client = ServerClient::createWith(QStringLiteral("http://127.0.0.1:9/"), cookies.path());
    FakeKit kit(true);
    NativePushService push(&kit);

    Flag synced;
    (void)markDone(push.syncForSession(client.get()), &synced);
    EXPECT_EQ(push.session(), client.get());
    EXPECT_FALSE(synced.done); // it waits for the kit's initialisation
    kit.gate.setValue();
    EXPECT_TRUE(synced.done);

    Flag again;
    (void)markDone(push.syncForSession(client.get()), &again);
    EXPECT_TRUE(again.done);
    EXPECT_EQ(kit.starts, 1);

    Flag signedOut;
    (void)markDone(push.unsubscribe(client.get(), false), &signedOut);
    EXPECT_TRUE(signedOut.done);
    EXPECT_EQ(push.session(), nullptr);
}

TEST(NativePushService, BackgroundHandlerStartsASupportingKitAndWaitsForIt)
{
    FakeKit kit(true);
    Flag handled;
    (void)markDone(quorvaneFirebaseBackgroundHandler(kit, qv::Json{{"data", "x"}}), &handled);
    EXPECT_EQ(kit.starts, 1);
    EXPECT_FALSE(handled.done);
    kit.gate.setValue();
    EXPECT_TRUE(handled.done);
}
