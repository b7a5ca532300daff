#pragma once
// An update service whose state is set by hand, for the views' preview tools and tests: it never talks to a
// server; the check, the resume check and the installation only count their calls.
#include "services/update/native_update_service.h"

#include <functional>

class StagedUpdateService : public NativeUpdateService
{
public:
    explicit StagedUpdateService(NativeUpdateEnvironment environment = {})
        : NativeUpdateService(std::move(environment))
    {
    }
    using NativeUpdateService::_set;
    using NativeUpdateService::_setLastCheckedAtForTest;
    using NativeUpdateService::_setLastErrorForTest;
    using NativeUpdateService::_setManifestForTest;
    using NativeUpdateService::_setRestartPendingForTest;
    using NativeUpdateService::_setRunningForTest;

    // An available version (a well-formed manifest on the server's example address).
    void offer(const QString& version)
    {
        UpdateManifest manifest;
        manifest.version = version;
        manifest.url = QUrl(QStringLiteral("https://quorvane.example/updates/windows/native/quorvane-") + version + ".zip");
        manifest.sha256 = QString(64, u'a');
        manifest.size = 1024;
        _setManifestForTest(manifest);
    }
    void withdraw() { _setManifestForTest(std::nullopt); }

    QCoro::Task<bool> checkForUpdates() override
    {
        ++checks;
        co_return false;
    }
    QCoro::Task<void> checkAfterResume() override
    {
        ++resumeChecks;
        co_return;
    }
    QCoro::Task<bool> installAvailableUpdate(std::function<bool()> canApply) override
    {
        ++installs;
        lastCanApply = std::move(canApply);
        co_return false;
    }

    int checks = 0;
    int resumeChecks = 0;
    int installs = 0;
    std::function<bool()> lastCanApply;
};
