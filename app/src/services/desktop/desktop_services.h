#pragma once
// The branding of Windows notifications and the refresh of the program's shortcuts.
#include "core/clock.h"
#include "core/shared_future.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The toast details of a message notification.
struct WindowsToastDetails
{
    std::optional<QString> appLogoOverridePath;
    QString appLogoAltText;
};

struct WindowsNotificationSettings
{
    QString appName;
    QString appUserModelId;
    QString toastActivatorGuid;
    std::optional<QString> iconPath;
};

class WindowsBranding
{
public:
    // Once per process (later calls share the first call's outcome): refreshes the program's shortcuts.
    // `script` runs the refresh; by default there is none on this platform.
    static QCoro::Task<void> refreshShortcuts(bool restoreSelectedDesktopShortcut = false);
    static void setShortcutScript(std::function<QCoro::Task<void>(bool restoreSelectedDesktopShortcut)> script);
    static void resetForTests();

    // `branding/<product>-<version>.png` beside the executable when that file exists.
    static std::optional<QString> notificationIconPath(const QString& executableFolder, const QString& version);
    static WindowsToastDetails notificationDetails(const std::optional<QString>& iconPath);
    static WindowsNotificationSettings initializationSettings(const std::optional<QString>& iconPath,
                                                              QString appUserModelId, QString toastActivatorGuid);
};
