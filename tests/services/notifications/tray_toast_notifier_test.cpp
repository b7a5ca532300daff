// Without a notification daemon the desktop's notifications go to the host's tray icon bubble: the
// notifier against the host's own channel answer over the in-memory engine, and the order in which the
// notifiers are tried.
#include "services/notifications/fallback_toast_notifier.h"
#include "services/notifications/linux/tray_toast_notifier.h"
#include "support/await_task.h"

#include "desktop_channels.h"
#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"

#include <gtest/gtest.h>

namespace engine = quorvane::engine;

namespace {

class Tray final : public quorvane::host::TrayMessageTarget {
public:
    bool trayMessagesAvailable() override { return available; }
    bool showTrayMessage(const std::string& title, const std::string& body) override
    {
        shown.emplace_back(QString::fromStdString(title), QString::fromStdString(body));
        return available;
    }
    bool available = true;
    std::vector<std::pair<QString, QString>> shown;
};

// Answers initialisation as told and records what it shows.
class Scripted final : public ToastNotifier {
public:
    explicit Scripted(bool ready) : ready(ready) {}
    QCoro::Task<bool> initialize(WindowsNotificationSettings) override
    {
        ++initializations;
        co_return ready;
    }
    QCoro::Task<void> show(ToastRequest toast) override
    {
        shown.push_back(toast.title);
        co_return;
    }
    bool ready;
    int initializations = 0;
    QStringList shown;
};

class TrayNotifications : public testing::Test {
protected:
    void SetUp() override
    {
        QvEngineProperties properties{};
        properties.struct_size = sizeof properties;
        engineRef = QvEngineCreate(&properties);
        application = std::make_unique<engine::EngineMessenger>(QvEngineGetApplicationMessenger(engineRef));
        host = std::make_unique<engine::PluginRegistrar>(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
        channel = std::make_unique<engine::MethodChannel>(host->messenger(), TrayToastNotifier::channelName);
    }
    void serve()
    {
        channel->setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
            quorvane::host::answerTrayMessageCall(tray, call, *r);
        });
    }
    void TearDown() override
    {
        channel.reset();
        host.reset();
        application.reset();
        QvEngineDestroy(engineRef);
    }
    // Runs the operation over the in-memory engine: its error text, empty on success.
    std::string run(QCoro::Task<void> task)
    {
        std::optional<std::string> outcome;
        auto wrapper = [&]() -> QCoro::Task<void> {
            try {
                co_await task;
                outcome = "";
            } catch (const std::exception& error) {
                outcome = error.what();
            }
        };
        wrapper();
        for (int i = 0; i < 20 && !outcome; ++i)
            QvFakeEngineRunPending(engineRef);
        EXPECT_TRUE(outcome);
        return outcome.value_or("pending");
    }
    bool initialize(TrayToastNotifier& notifier)
    {
        bool ready = false;
        auto task = [&]() -> QCoro::Task<void> { ready = co_await notifier.initialize({}); };
        EXPECT_EQ(run(task()), "");
        return ready;
    }
    static ToastRequest toast(const char* title)
    {
        ToastRequest request;
        request.title = QString::fromUtf8(title);
        request.body = QStringLiteral("<b>Salut</b> & bienvenue");
        return request;
    }

    QvEngineRef engineRef = nullptr;
    std::unique_ptr<engine::EngineMessenger> application;
    std::unique_ptr<engine::PluginRegistrar> host;
    std::unique_ptr<engine::MethodChannel> channel;
    Tray tray;
};

TEST_F(TrayNotifications, TheHostsTrayShowsThePlainTextsOrRefuses)
{
    TrayToastNotifier notifier(application.get());
    // A host that does not serve the channel has no tray to offer.
    channel->setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> r) {
        r->notImplemented();
    });
    EXPECT_FALSE(initialize(notifier));
    serve();
    EXPECT_TRUE(initialize(notifier));
    EXPECT_EQ(run(notifier.show(toast("noah · Général"))), "");
    ASSERT_EQ(tray.shown.size(), 1u);
    EXPECT_EQ(tray.shown[0].first, QStringLiteral("noah · Général"));
    EXPECT_EQ(tray.shown[0].second, QStringLiteral("<b>Salut</b> & bienvenue"));

    tray.available = false;
    EXPECT_FALSE(initialize(notifier));
    EXPECT_NE(run(notifier.show(toast("x"))), "");
}

TEST(FallbackNotifier, TheFirstThatInitialisesShowsAndEachInitialisationAsksAgain)
{
    auto daemon = std::make_shared<Scripted>(false);
    auto tray = std::make_shared<Scripted>(true);
    FallbackToastNotifier notifier({daemon, tray});
    EXPECT_THROW(awaitTask(notifier.show(ToastRequest{})), std::exception);
    EXPECT_TRUE(awaitTask(notifier.initialize({})));
    awaitTask(notifier.show(ToastRequest{}));
    EXPECT_EQ(tray->shown.size(), 1);

    // The daemon came back: the next initialisation takes it and leaves the tray alone.
    daemon->ready = true;
    EXPECT_TRUE(awaitTask(notifier.initialize({})));
    awaitTask(notifier.show(ToastRequest{}));
    EXPECT_EQ(daemon->shown.size(), 1);
    EXPECT_EQ(tray->initializations, 1);

    daemon->ready = false;
    tray->ready = false;
    EXPECT_FALSE(awaitTask(notifier.initialize({})));
    EXPECT_THROW(awaitTask(notifier.show(ToastRequest{})), std::exception);
}

} // namespace
