// The service's Windows path: its identity and toasts as the system's toast centre receives them, over a
// recording centre (the real one is tested under Wine).
#include "core/fake_clock.h"
#include "services/notifications/notification_service.h"
#include "services/notifications/windows_toast_notifier.h"
#include "services/preferences/preference_file.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class RecordingToastCenter final : public WindowsToastCenter
{
public:
    bool initialize(const WindowsToastIdentity& identity) override
    {
        identities.push_back(identity);
        return ready;
    }
    std::string show(const WindowsToastContent& content) override
    {
        shown.push_back(content);
        return failure;
    }
    bool ready = false;
    std::string failure;
    std::vector<WindowsToastIdentity> identities;
    std::vector<WindowsToastContent> shown;
};

struct WindowsToastPath : ::testing::Test
{
    WindowsToastPath()
    {
        NotificationService::Setup setup;
        setup.folder = &folder;
        setup.clock = &clock;
        setup.notifier = std::make_shared<WindowsToastNotifier>(center);
        setup.notificationsMuted = [] { return false; };
        setup.iconPath = QStringLiteral("C:/Quorvane/branding/quorvane-windows-1.0.99.png");
        setup.appUserModelId = QStringLiteral("Quorvane.Desktop");
        setup.toastActivatorGuid = QStringLiteral("{B5B26320-6593-469D-88D0-907B5626FD89}");
        service = std::make_unique<NotificationService>(setup);
    }
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder{temp.path()};
    qv::FakeClock clock;
    std::shared_ptr<RecordingToastCenter> center = std::make_shared<RecordingToastCenter>();
    std::unique_ptr<NotificationService> service;
};

std::string windowsToastFailureOf(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(none)";
}

TEST_F(WindowsToastPath, ASystemWithoutToastsIsUnavailableAndAskedAgainNextTime)
{
    EXPECT_EQ(windowsToastFailureOf(service->initialize()), "Notifications indisponibles");
    EXPECT_EQ(windowsToastFailureOf(service->testNotification()), "Notifications indisponibles");
    EXPECT_EQ(windowsToastFailureOf(service->setEnabled(true)), "Notifications indisponibles");
    EXPECT_EQ(center->identities.size(), 3u);
    EXPECT_TRUE(center->shown.empty());

    center->ready = true;
    awaitTask(service->initialize());
    ASSERT_EQ(center->identities.size(), 4u);
    const WindowsToastIdentity& identity = center->identities.back();
    EXPECT_EQ(identity.appName, "Quorvane");
    EXPECT_EQ(identity.appUserModelId, "Quorvane.Desktop");
    EXPECT_EQ(identity.activatorGuid, "{B5B26320-6593-469D-88D0-907B5626FD89}");
    EXPECT_EQ(identity.iconPath, QDir::toNativeSeparators(QStringLiteral("C:/Quorvane/branding/quorvane-windows-1.0.99.png")).toStdString());
}

TEST_F(WindowsToastPath, AMessageBecomesOneToastAndASystemRefusalReachesTheCaller)
{
    center->ready = true;
    awaitTask(service->initialize());
    awaitTask(service->showMessage(QStringLiteral("noah"), QStringLiteral("<b>Salut</b> & à ce soir"), 42,
                                   QStringLiteral("Général")));
    ASSERT_EQ(center->shown.size(), 1u);
    const WindowsToastContent& toast = center->shown[0];
    EXPECT_EQ(toast.title, "noah · Général");
    EXPECT_EQ(toast.body, "<b>Salut</b> & à ce soir");
    EXPECT_EQ(toast.launch, "message:42");
    EXPECT_EQ(toast.appLogoAlt, "Quorvane");
    ASSERT_TRUE(toast.appLogoPath);
    EXPECT_NE(windowsToastXml(toast).find("<text>&lt;b&gt;Salut&lt;/b&gt; &amp; à ce soir</text>"), std::string::npos);

    center->failure = "Show failed (0x80070490)";
    EXPECT_EQ(windowsToastFailureOf(service->showMessage(QStringLiteral("noah"), QString(), 43, QString())),
              "toast refused: Show failed (0x80070490)");
    EXPECT_EQ(center->shown.back().body, "Nouveau message");
}

} // namespace
