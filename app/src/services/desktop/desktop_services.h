#pragma once
// The branding of Windows notifications and the refresh of the program's shortcuts.
#include "core/clock.h"
#include "core/shared_future.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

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

namespace qv {
class Clock;
}

// One run of the shortcut script "refresh_shortcuts.ps1" of the "branding" folder beside the executable.
struct ShortcutScriptRun
{
    QString executablePath;
    QString version;                  // the installed version, which names the branding assets
    std::optional<QString> iconPath;  // none: the versioned ".ico" asset
    bool restoreSelectedDesktopShortcut = false;
    QString systemRoot;               // the system folder holding Windows PowerShell (%SystemRoot%)
};

class WindowsBranding
{
public:
    // How long the shortcut script may run before it is killed.
    static constexpr qint64 shortcutScriptLimitMs = 30000;

    // Once per process (later calls share the first call's outcome): refreshes the program's shortcuts.
    // `script` runs the refresh; by default the shortcut script of the running executable.
    static QCoro::Task<void> refreshShortcuts(bool restoreSelectedDesktopShortcut = false);
    // After the first refresh, the same script again with `iconPath` and without restoring.
    static QCoro::Task<void> refreshShortcutsForIcon(QString iconPath);
    static void setShortcutScript(std::function<QCoro::Task<void>(bool restore, std::optional<QString> iconPath)> script);
    static void resetForTests();

    // In the folder "branding" of the executable's folder: "quorvane-windows-<version>.<extension>".
    static QString assetPath(const QString& executablePath, const QString& version, const QString& extension);
    // The versioned ".png" asset of the executable in `executableFolder` when that file exists.
    static std::optional<QString> notificationIconPath(const QString& executableFolder, const QString& version);

    // The program and arguments of a run; none when the script or the icon is missing or there is no system
    // folder.
    static std::optional<std::pair<QString, QStringList>> shortcutScriptCommand(const ShortcutScriptRun& run);
    // Starts the script, discards its output, and kills it once `shortcutScriptLimitMs` have passed on
    // `clock`; every failure is ignored.
    static QCoro::Task<void> runShortcutScript(ShortcutScriptRun run, qv::Clock& clock);
    static WindowsToastDetails notificationDetails(const std::optional<QString>& iconPath);
    static WindowsNotificationSettings initializationSettings(const std::optional<QString>& iconPath,
                                                              QString appUserModelId, QString toastActivatorGuid);
};
