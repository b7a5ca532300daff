// Desktop notifications of new messages: the stored preference, what is shown and when, over a recording
// notifier and a temporary application-support folder.
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

class RecordingNotifier final : public ToastNotifier
{
public:
    QCoro::Task<bool> initialize(WindowsNotificationSettings settings) override
    {
        ++initializations;
        lastSettings = settings;
        co_return ready;
    }
    QCoro::Task<void> show(ToastRequest toast) override
    {
        shown.push_back(toast);
        co_return;
    }
    bool ready = true;
    int initializations = 0;
    WindowsNotificationSettings lastSettings;
    std::vector<ToastRequest> shown;
};

// A service over a recording notifier and a temporary folder.
struct Harness
{
    Harness()
    {
        NotificationService::Setup setup;
        setup.folder = &folder;
        setup.clock = &clock;
        setup.notifier = notifier;
        setup.notificationsMuted = [this] { return muted; };
        setup.appUserModelId = QStringLiteral("Quorvane.Desktop");
        service = std::make_unique<NotificationService>(setup);
    }
    void writeFile(const QByteArray& text)
    {
        QFile file(temp.filePath(NotificationService::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray fileText()
    {
        QFile file(temp.filePath(NotificationService::fileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder{temp.path()};
    qv::FakeClock clock;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    bool muted = false;
    std::unique_ptr<NotificationService> service;
};

class Notifications : public ::testing::Test, protected Harness
{
};

TEST_F(Notifications, OnlyABooleanInTheFileSwitchesThemOff)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"(none)", true}, {R"({"enabled":false})", false}, {R"({"enabled":"false"})", true},
        {R"({"enabled":false)", true}, {R"([false])", true}, {R"({"other":1,"enabled":true})", true},
    };
    for (const auto& [text, enabled] : cases) {
        Harness fixture;
        if (text != "(none)")
            fixture.writeFile(text);
        awaitTask(fixture.service->initialize());
        EXPECT_EQ(fixture.service->enabled(), enabled) << text.constData();
    }
}

TEST_F(Notifications, ShowsOnlyOnceReadyAndAllowed)
{
    awaitTask(service->showMessage(QStringLiteral("noah"), QStringLiteral("Salut"), 5, QStringLiteral("Général"), true));
    EXPECT_TRUE(notifier->shown.empty());

    awaitTask(service->initialize());
    EXPECT_EQ(notifier->lastSettings.appName, QStringLiteral("Quorvane"));
    awaitTask(service->showMessage(QStringLiteral("noah"), QStringLiteral("Salut"), 5, QStringLiteral("Général")));
    awaitTask(service->showMessage(QStringLiteral("noah"), QString(), 6, QString()));
    ASSERT_EQ(notifier->shown.size(), 2u);
    EXPECT_EQ(notifier->shown[0].title, QStringLiteral("noah · Général"));
    EXPECT_EQ(notifier->shown[0].body, QStringLiteral("Salut"));
    EXPECT_EQ(notifier->shown[0].payload, QStringLiteral("message:5"));
    EXPECT_EQ(notifier->shown[1].title, QStringLiteral("noah"));
    EXPECT_EQ(notifier->shown[1].body, QStringLiteral("Nouveau message"));

    awaitTask(service->setEnabled(false));
    awaitTask(service->showMessage(QStringLiteral("noah"), QStringLiteral("Salut"), 7, QString()));
    EXPECT_EQ(notifier->shown.size(), 2u);
    awaitTask(service->testNotification());
    ASSERT_EQ(notifier->shown.size(), 3u);
    EXPECT_EQ(notifier->shown[2].id, 0);
    EXPECT_EQ(notifier->shown[2].payload, QStringLiteral("message:0"));
    EXPECT_EQ(notifier->shown[2].title, QStringLiteral("Quorvane"));

    muted = true;
    awaitTask(service->testNotification());
    awaitTask(service->setEnabled(true));
    awaitTask(service->showMessage(QStringLiteral("noah"), QStringLiteral("Salut"), 8, QString()));
    EXPECT_EQ(notifier->shown.size(), 3u);
}

// What the service writes itself (an empty message's body, the test toast, its refusal) is in the
// interface language.
TEST_F(Notifications, ItsOwnTextsAreInTheInterfaceLanguage)
{
    qv::test::TempAppFolder languageFolder;
    AppLanguage language{[&languageFolder]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"en", "New message", "Quorvane notifications work on this device.", "Notifications unavailable"},
        {"de", "Neue Nachricht", "Quorvane-Benachrichtigungen funktionieren auf diesem Gerät.",
         "Benachrichtigungen nicht verfügbar"},
    };
    for (const auto& [code, empty, test, refused] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        Harness fixture;
        awaitTask(fixture.service->initialize());
        awaitTask(fixture.service->showMessage(QStringLiteral("noah"), QString(), 6, QString()));
        awaitTask(fixture.service->testNotification());
        ASSERT_EQ(fixture.notifier->shown.size(), 2u);
        EXPECT_EQ(fixture.notifier->shown[0].body, QString::fromUtf8(empty)) << code;
        EXPECT_EQ(fixture.notifier->shown[1].body, QString::fromUtf8(test)) << code;

        Harness refusing;
        refusing.notifier->ready = false;
        try {
            awaitTask(refusing.service->setEnabled(true));
            ADD_FAILURE() << code;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), refused) << code;
        }
    }
}

TEST_F(Notifications, SwitchingStoresThePreferenceAndARefusalWritesNothing)
{
    awaitTask(service->setEnabled(false));
    EXPECT_EQ(notifier->initializations, 0);
    EXPECT_EQ(fileText(), QByteArray(R"({"enabled":false})"));
    EXPECT_FALSE(service->enabled());

    notifier->ready = false;
    try {
        awaitTask(service->setEnabled(true));
        ADD_FAILURE() << "switching on succeeded without a notifier";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Notifications indisponibles"));
    }
    EXPECT_EQ(fileText(), QByteArray(R"({"enabled":false})"));
    EXPECT_FALSE(service->enabled());

    notifier->ready = true;
    awaitTask(service->setEnabled(true));
    EXPECT_EQ(notifier->initializations, 2);
    EXPECT_EQ(fileText(), QByteArray(R"({"enabled":true})"));
    EXPECT_TRUE(service->enabled());
    EXPECT_FALSE(QFile::exists(temp.filePath(NotificationService::fileName + QStringLiteral(".next"))));
}

// The start's own attempt: a refusal (no daemon, no tray, no notifier at all) is its answer, not a failure,
// and the next attempt asks again.
TEST_F(Notifications, TheStartsAttemptAnswersARefusalAndTheNextAttemptAsksAgain)
{
    notifier->ready = false;
    EXPECT_FALSE(awaitTask(service->initializeIfAvailable()));
    EXPECT_FALSE(service->initialized());
    notifier->ready = true;
    EXPECT_TRUE(awaitTask(service->initializeIfAvailable()));
    EXPECT_TRUE(service->initialized());
    EXPECT_EQ(notifier->initializations, 2);

    NotificationService::Setup none;
    none.folder = &folder;
    none.clock = &clock;
    NotificationService withoutNotifier(none);
    EXPECT_FALSE(awaitTask(withoutNotifier.initializeIfAvailable()));
    EXPECT_THROW(awaitTask(withoutNotifier.initialize()), std::runtime_error);
}

} // namespace
