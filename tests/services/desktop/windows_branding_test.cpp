// The branding files beside the executable and the shortcut script: the versioned asset names, the script's
// command line, and its time limit, with a stand-in PowerShell (a shell script) that never ends.
#include "services/desktop/desktop_services.h"
#include "support/await_task.h"

#include "core/app_version.h"
#include "core/fake_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty string, so callers check for emptiness before
// comparing two texts.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of a PowerShell function, from its "function" line to the closing brace at the start of a line.
QString functionText(const QString& script, const QString& name)
{
    // The end is searched for from the start of this function, so the close of an earlier one is
    // not taken. If either is not found, the result is empty.
    const qsizetype start = script.indexOf(QStringLiteral("function ") + name);
    const qsizetype end = start < 0 ? -1 : script.indexOf(QStringLiteral("\n}\n"), start);
    // The 3 takes in the matched line break, brace and line break. Indented braces inside the
    // function do not match and so do not end it early.
    return end < 0 ? QString() : script.mid(start, end + 3 - start);
}

// Creates the missing parent folders and replaces earlier content. The file is closed on return,
// so it can be read or run straight away.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A throwaway program folder and Windows folder, removed with the object. The methods only build
// paths; a test creates the files it needs with touch(), so each check for a missing file starts
// from nothing.
struct Installation
{
    QTemporaryDir folder;
    QString exe() const { return folder.filePath(QStringLiteral("app/quorvane_native.exe")); }
    QString branding(const QString& name) const { return folder.filePath(QStringLiteral("app/branding/") + name); }
    QString systemRoot() const { return folder.filePath(QStringLiteral("Windows")); }
    QString powershell() const { return systemRoot() + QStringLiteral("/System32/WindowsPowerShell/v1.0/powershell.exe"); }

    // The plain case: no chosen icon and no request to restore the shortcut. Tests change the
    // returned copy.
    ShortcutScriptRun run() const
    {
        ShortcutScriptRun run;
        run.executablePath = exe();
        run.version = QStringLiteral("1.2.3");
        run.systemRoot = systemRoot();
        return run;
    }
};

TEST(WindowsBranding, TheVersionedAssetsAreNamedForWindows)
{
    Installation install;
    // assetPath() only puts the name together: the file does not exist yet. notificationIconPath()
    // below also wants it to be there.
    EXPECT_EQ(WindowsBranding::assetPath(install.exe(), QStringLiteral("1.2.3"), QStringLiteral("png")),
              install.branding(QStringLiteral("quorvane-windows-1.2.3.png")));
    const QString folder = QFileInfo(install.exe()).absolutePath();
    EXPECT_EQ(WindowsBranding::notificationIconPath(folder, QStringLiteral("1.2.3")), std::nullopt);
    touch(install.branding(QStringLiteral("quorvane-windows-1.2.3.png")));
    EXPECT_EQ(WindowsBranding::notificationIconPath(folder, QStringLiteral("1.2.3")),
              install.branding(QStringLiteral("quorvane-windows-1.2.3.png")));
    // Another version's file is not accepted in its place.
    EXPECT_EQ(WindowsBranding::notificationIconPath(folder, QStringLiteral("1.2.4")), std::nullopt);
}

TEST(WindowsBranding, TheShortcutScriptRunsOnlyWithItsFilesAndGetsItsParameters)
{
    Installation install;
    ShortcutScriptRun run = install.run();
    EXPECT_EQ(WindowsBranding::shortcutScriptCommand(run), std::nullopt);  // no script
    touch(install.branding(QStringLiteral("refresh_shortcuts.ps1")));
    EXPECT_EQ(WindowsBranding::shortcutScriptCommand(run), std::nullopt);  // no versioned icon
    touch(install.branding(QStringLiteral("quorvane-windows-1.2.3.ico")));
    // A copy, so that run keeps its system root for the checks that follow. Without that root
    // there is no path to PowerShell and so no command.
    ShortcutScriptRun noSystem = run;
    noSystem.systemRoot.clear();
    EXPECT_EQ(WindowsBranding::shortcutScriptCommand(noSystem), std::nullopt);

    run.restoreSelectedDesktopShortcut = true;
    const auto command = WindowsBranding::shortcutScriptCommand(run);
    ASSERT_TRUE(command);
    // Neither PowerShell nor the program's executable exists in this folder, yet the command is
    // built: only the script and the icon have to be present.
    EXPECT_EQ(command->first, QDir::toNativeSeparators(install.powershell()));
    // The order matters, since PowerShell passes whatever follows "-File" and the script path on
    // to the script. Its own options therefore come first.
    const QStringList expected{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass",
                               "-File", QDir::toNativeSeparators(install.branding("refresh_shortcuts.ps1")),
                               "-ExecutablePath", QDir::toNativeSeparators(install.exe()),
                               "-IconPath", QDir::toNativeSeparators(install.branding("quorvane-windows-1.2.3.ico")),
                               "-RestoreSelectedDesktopShortcut"};
    EXPECT_EQ(command->second, expected);

    // A chosen icon replaces the versioned one, and must exist too.
    run.restoreSelectedDesktopShortcut = false;
    // This icon lies outside the branding folder. The versioned .ico is still there, but is not
    // used as a fallback while the chosen one is missing.
    run.iconPath = install.folder.filePath(QStringLiteral("appearance-icons/ocean.ico"));
    EXPECT_EQ(WindowsBranding::shortcutScriptCommand(run), std::nullopt);
    touch(*run.iconPath);
    const auto chosen = WindowsBranding::shortcutScriptCommand(run);
    ASSERT_TRUE(chosen);
    // The first ten entries are the options, the script and the executable, as above. Comparing
    // everything after them also proves that the restore switch is gone.
    EXPECT_EQ(chosen->second.mid(10), (QStringList{"-IconPath", QDir::toNativeSeparators(*run.iconPath)}));
}

// The script itself needs Windows PowerShell; here: it declares exactly the parameters the program hands it, its
// uninstall-entry repair is the update helper's, and the build puts it and the versioned assets where the
// program looks for them.
TEST(WindowsBranding, TheShippedScriptTakesTheProgramsParametersAndRepairsAsTheUpdate)
{
    const QString script = readText(QStringLiteral(QUORVANE_SHORTCUT_SCRIPT));
    ASSERT_FALSE(script.isEmpty());
    // Cuts out the parameter block, from "param(" up to the first closing parenthesis at the start
    // of a line, so variables in the script's body are not counted.
    const qsizetype open = script.indexOf(QStringLiteral("param("));
    const QString parameters = script.mid(open, script.indexOf(QStringLiteral("\n)"), open) - open);
    QStringList declared;
    // Matches a name that directly follows the bracket of its type:
    // "[switch]$RestoreSelectedDesktopShortcut" gives the name without the dollar sign.
    const QRegularExpression name(QStringLiteral("\\]\\$([A-Za-z]+)"));
    for (auto it = name.globalMatch(parameters); it.hasNext();)
        declared << QLatin1Char('-') + it.next().captured(1);

    Installation install;
    touch(install.branding(QStringLiteral("refresh_shortcuts.ps1")));
    touch(install.branding(QStringLiteral("quorvane-windows-1.2.3.ico")));
    ShortcutScriptRun run = install.run();
    // The switch is handed over only on request, so it has to be set here for the two lists to
    // match.
    run.restoreSelectedDesktopShortcut = true;
    const auto command = WindowsBranding::shortcutScriptCommand(run);
    ASSERT_TRUE(command);
    QStringList handed;
    // Skips "-File" and the script path, which belong to PowerShell. Of the rest, the names start
    // with a dash and the paths do not.
    for (const QString& argument : command->second.mid(command->second.indexOf(QStringLiteral("-File")) + 2))
        if (argument.startsWith(QLatin1Char('-')))
            handed << argument;
    // Lists are compared, so the order of the parameters has to agree as well as their names.
    EXPECT_EQ(declared, handed);
    EXPECT_TRUE(parameters.contains(QStringLiteral("[switch]$RestoreSelectedDesktopShortcut")));

    const QString repair = functionText(script, QStringLiteral("Update-QuorvaneUninstallRegistration"));
    // Without this check, a function missing from both scripts would compare as two equal empty
    // texts.
    ASSERT_FALSE(repair.isEmpty());
    EXPECT_EQ(repair, functionText(readText(QStringLiteral(QUORVANE_WORKER_SCRIPT)),
                                   QStringLiteral("Update-QuorvaneUninstallRegistration")));

    const QDir branding(QStringLiteral(QUORVANE_BRANDING_FOLDER));
    EXPECT_EQ(readText(branding.filePath(QStringLiteral("refresh_shortcuts.ps1"))), script);
    // The program looks for its assets in the branding folder beside the executable, so its path
    // is derived by going one level up from there.
    const QString exe = branding.absoluteFilePath(QStringLiteral("../quorvane_native.exe"));
    const QString version = QString::fromLatin1(qv::kInstalledVersion);
    EXPECT_TRUE(QFileInfo(WindowsBranding::assetPath(exe, version, QStringLiteral("ico"))).isFile());
    EXPECT_TRUE(WindowsBranding::notificationIconPath(QFileInfo(exe).absolutePath(), version));
}

TEST(WindowsBranding, AShortcutScriptThatRunsLongerThanThirtySecondsIsKilled)
{
    Installation install;
    touch(install.branding(QStringLiteral("refresh_shortcuts.ps1")));
    touch(install.branding(QStringLiteral("quorvane-windows-1.2.3.ico")));
    // The stand-in records its arguments, then never ends on its own.
    const QString record = install.folder.filePath(QStringLiteral("arguments.txt"));
    // The record shows that the process is really running. "exec" turns the shell into the sleep
    // command, so killing the started process ends the sleeper itself and leaves no child behind.
    touch(install.powershell(), QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\nexec sleep 600\n").arg(record).toUtf8());
    // The file was written without the right to execute, and the system would refuse to start it.
    QFile(install.powershell()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The time limit runs on this clock, so the test need not wait for it in real time. Starting
    // and ending the process still take real time, hence the two waiting loops.
    qv::FakeClock clock;
    bool ended = false;
    auto task = [&]() -> QCoro::Task<void> {
        co_await WindowsBranding::runShortcutScript(install.run(), clock);
        ended = true;
    }();
    QElapsedTimer waited;
    waited.start();
    // The clock must not move before the script has started. The loop also runs the event loop,
    // and gives up after 5 seconds.
    while (!QFile::exists(record) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(QFile::exists(record));
    // One millisecond short of the limit the script must still be running; the next step reaches
    // the limit exactly.
    clock.advance(WindowsBranding::shortcutScriptLimitMs - 1);
    EXPECT_FALSE(ended);
    clock.advance(1);
    waited.restart();
    // The end of the killed process is reported through the event loop, so the task finishes some
    // time after the clock has moved.
    while (!ended && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ended);
    // The limit's timer must not remain on the clock once the task is over.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
