/*
 * Starts a PowerShell script that refreshes the program's shortcuts, and builds the asset paths
 * and settings for Windows notifications. The general refresh is held in a shared future, and an
 * icon refresh waits for it before it makes a run of its own. Both go through one helper, which
 * calls a replacement function if one is set and otherwise describes a run for the current
 * executable. That description is turned into a command line only if the needed files exist, and
 * the process is then awaited under a time limit.
 */
#include "services/desktop/desktop_services.h"

#include "core/atomic_file.h"
#include "core/json.h"

#include "core/app_version.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

namespace {
// Filled by the first general refresh and kept after it has finished, which is what makes that
// refresh run once; only resetForTests clears it.
std::optional<qv::SharedFuture<void>> s_shortcutRefresh;
std::function<QCoro::Task<void>(bool, std::optional<QString>)> s_shortcutScript;

QCoro::Task<void> runRefresh(bool restore, std::optional<QString> iconPath)
{
    // A replacement function takes over the entire run: neither the file checks nor the time limit
    // below apply to it.
    if (s_shortcutScript) {
        co_await s_shortcutScript(restore, std::move(iconPath));
        co_return;
    }
    ShortcutScriptRun run;
    run.executablePath = QCoreApplication::applicationFilePath();
    run.version = QString::fromLatin1(qv::kInstalledVersion);
    run.iconPath = std::move(iconPath);
    run.restoreSelectedDesktopShortcut = restore;
    run.systemRoot = qEnvironmentVariable("SystemRoot");
    co_await WindowsBranding::runShortcutScript(std::move(run), qv::Clock::system());
}
} // namespace

QCoro::Task<void> WindowsBranding::refreshShortcuts(bool restoreSelectedDesktopShortcut)
{
    // The flag counts only for the call that creates the future. If the first call passes false, a
    // later call with true waits for that same run and starts no second one.
    if (!s_shortcutRefresh)
        s_shortcutRefresh.emplace(runRefresh(restoreSelectedDesktopShortcut, std::nullopt));
    co_await *s_shortcutRefresh;
}

// If no general refresh has been started yet, this starts one without restoring. Waiting for it
// keeps the two script runs from overlapping. The icon run is not memoised, so each call makes a
// new one.
QCoro::Task<void> WindowsBranding::refreshShortcutsForIcon(QString iconPath)
{
    co_await refreshShortcuts();
    co_await runRefresh(false, std::move(iconPath));
}

void WindowsBranding::setShortcutScript(std::function<QCoro::Task<void>(bool, std::optional<QString>)> script)
{
    s_shortcutScript = std::move(script);
}

void WindowsBranding::resetForTests()
{
    s_shortcutRefresh.reset();
    s_shortcutScript = {};
}

// For "C:/App/quorvane_native.exe", "1.2.0" and "ico" the result is
// "C:/App/branding/quorvane-windows-1.2.0.ico". The path is only composed; callers check whether
// the file exists.
QString WindowsBranding::assetPath(const QString& executablePath, const QString& version, const QString& extension)
{
    return QDir(QFileInfo(executablePath).absolutePath())
        .filePath(QStringLiteral("branding/quorvane-windows-%1.%2").arg(version, extension));
}

std::optional<QString> WindowsBranding::notificationIconPath(const QString& executableFolder, const QString& version)
{
    // The executable name only gives assetPath a last component to strip, so no file of that name
    // has to exist.
    const QString path = assetPath(QDir(executableFolder).filePath(QStringLiteral("quorvane_native.exe")), version,
                                   QStringLiteral("png"));
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

std::optional<std::pair<QString, QStringList>> WindowsBranding::shortcutScriptCommand(const ShortcutScriptRun& run)
{
    const QString script = QDir(QFileInfo(run.executablePath).absolutePath()).filePath(QStringLiteral("branding/refresh_shortcuts.ps1"));
    const QString icon = run.iconPath.value_or(assetPath(run.executablePath, run.version, QStringLiteral("ico")));
    // An explicit icon that is missing also cancels the run; there is no fallback to the versioned
    // asset.
    if (run.systemRoot.isEmpty() || !QFileInfo(script).isFile() || !QFileInfo(icon).isFile())
        return std::nullopt;
    const QString program = QDir(run.systemRoot).filePath(QStringLiteral("System32/WindowsPowerShell/v1.0/powershell.exe"));
    // PowerShell hands everything after "-File <script>" to the script, so its own options have to
    // stand before it and the script's parameters after it. Hidden and non-interactive mode keep
    // the run from showing a window or waiting for an answer.
    QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-WindowStyle"),
                          QStringLiteral("Hidden"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                          QStringLiteral("-File"), QDir::toNativeSeparators(script), QStringLiteral("-ExecutablePath"),
                          QDir::toNativeSeparators(run.executablePath), QStringLiteral("-IconPath"),
                          QDir::toNativeSeparators(icon)};
    if (run.restoreSelectedDesktopShortcut)
        arguments << QStringLiteral("-RestoreSelectedDesktopShortcut");
    return std::make_pair(QDir::toNativeSeparators(program), arguments);
}

// The run is taken by value so that it outlives the suspension, whereas the clock is a reference
// and must stay valid until the task ends.
QCoro::Task<void> WindowsBranding::runShortcutScript(ShortcutScriptRun run, qv::Clock& clock)
{
    const auto command = shortcutScriptCommand(run);
    if (!command)
        co_return;
    // Owned by the run; the kill timer and the wait both end with it.
    auto process = std::make_shared<QProcess>();
    process->setProgram(command->first);
    process->setArguments(command->second);
    process->setWorkingDirectory(QDir::tempPath());
    // Read and dropped: a script that writes a lot must not stall on a full pipe.
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [p = process.get()] { p->readAllStandardOutput(); });
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(),
                     [p = process.get()] { p->readAllStandardError(); });
    process->start();
    // This blocks the calling thread until the process has started, for at most 5 seconds. The
    // script's own limit begins only afterwards.
    if (!process->waitForStarted(5000))
        co_return;
    qCDebug(lcDesktop).noquote() << QStringLiteral("Quorvane shortcut refresh started (%1).").arg(process->processId());
    const std::unique_ptr<qv::Timer> limit = clock.createTimer();
    QObject::connect(limit.get(), &qv::Timer::timeout, process.get(), [p = process.get()] { p->kill(); });
    limit->start(shortcutScriptLimitMs);
    // If the process has already ended, its finished signal has passed and waiting for it would
    // not return. A kill by the timer also ends in that signal, so the wait below covers both
    // outcomes.
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::finished);
    limit->stop();
}

WindowsToastDetails WindowsBranding::notificationDetails(const std::optional<QString>& iconPath)
{
    // Without an icon the alternative text is left out too, as it would describe nothing.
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
