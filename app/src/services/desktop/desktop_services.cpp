#include "services/desktop/desktop_services.h"

#include "core/atomic_file.h"
#include "core/json.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::optional<qv::SharedFuture<void>> s_shortcutRefresh;
std::function<QCoro::Task<void>(bool)> s_shortcutScript;

QCoro::Task<void> runShortcutScript(bool restore)
{
    if (s_shortcutScript)
        co_await s_shortcutScript(restore);
}
} // namespace

QCoro::Task<void> WindowsBranding::refreshShortcuts(bool restoreSelectedDesktopShortcut)
{
    if (!s_shortcutRefresh)
        s_shortcutRefresh.emplace(runShortcutScript(restoreSelectedDesktopShortcut));
    co_await *s_shortcutRefresh;
}

void WindowsBranding::setShortcutScript(std::function<QCoro::Task<void>(bool)> script)
{
    s_shortcutScript = std::move(script);
}

void WindowsBranding::resetForTests()
{
    s_shortcutRefresh.reset();
    s_shortcutScript = {};
}

std::optional<QString> WindowsBranding::notificationIconPath(const QString& executableFolder, const QString& version)
{
    const QString path =
        QDir(executableFolder).filePath(QStringLiteral("branding/Quorvane-%1.png").arg(version));
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

WindowsToastDetails WindowsBranding::notificationDetails(const std::optional<QString>& iconPath)
{
    if (!iconPath)
        return {};
    return WindowsToastDetails{iconPath, QStringLiteral("Quorvane")};
}

WindowsNotificationSettings WindowsBranding::initializationSettings(const std::optional<QString>& iconPath,
                                                                    QString appUserModelId, QString toastActivatorGuid)
{
    return WindowsNotificationSettings{QStringLiteral("Quorvane"), std::move(appUserModelId),
                                       std::move(toastActivatorGuid), iconPath};
}
