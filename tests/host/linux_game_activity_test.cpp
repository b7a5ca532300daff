// The game detector on Linux: drive-letter paths mapped to the file system without following links, and a
// process started from a Steam library under a stand-in home folder, found with its app id.
#include "linux_game_activity.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane::host::linux_host;
using namespace quorvane_game_activity;

namespace {

void writeText(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A home folder whose Steam lists one library holding one game (a copy of sleep named "<Folder>.exe" in
// "<Folder>/bin"), started for 60 s.
struct FakeSteamGame {
    FakeSteamGame(const char* folder, const char* appId)
    {
        const QString library = home.filePath("Games/SteamLibrary");
        writeText(home.filePath(".local/share/Steam/steamapps/libraryfolders.vdf"),
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + home.filePath(".local/share/Steam").toUtf8() +
                      "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.toUtf8() + "\"\n\t}\n}\n");
        writeText(library + "/steamapps/appmanifest_" + appId + ".acf",
                  QByteArray("\"AppState\"\n{\n\t\"appid\"\t\t\"") + appId + "\"\n\t\"installdir\"\t\t\"" + folder +
                      "\"\n}\n");
        const QString game = library + "/steamapps/common/" + folder + "/bin/" + folder + ".exe";
        QDir().mkpath(QFileInfo(game).absolutePath());
        QFile::copy("/bin/sleep", game);
        process.start(game, {"60"});
        process.waitForStarted();
        pid = process.processId();
    }
    ~FakeSteamGame()
    {
        process.kill();
        process.waitForFinished();
    }

    QTemporaryDir home;
    QProcess process;
    qint64 pid = 0;
};

} // namespace

TEST(LinuxGameActivity, DrivePathsMapBackWithTheirCaseAndWithoutLinks)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    writeText(home.filePath("Games/Mixed Case/Game.EXE"), "x");
    const std::string file = home.filePath("Games/Mixed Case/Game.EXE").toStdString();
    const std::u16string drive = PosixToDrivePath(file);
    ASSERT_FALSE(drive.empty());
    EXPECT_EQ(drive.substr(0, 3), u"Z:\\");
    EXPECT_EQ(ExecutableNameOf(drive), "game.exe");
    EXPECT_EQ(DrivePathToPosix(NormalizeLocalPath(drive)), file);

    // A link on the way is not followed; neither are relative paths or other drives.
    ASSERT_TRUE(QFile::link(home.filePath("Games"), home.filePath("Linked")));
    EXPECT_EQ(DrivePathToPosix(NormalizeLocalPath(PosixToDrivePath(home.filePath("Linked/Mixed Case/Game.EXE").toStdString()))),
              std::nullopt);
    EXPECT_EQ(PosixToDrivePath("relative/game.exe"), u"");
    EXPECT_EQ(DrivePathToPosix(u"c:\\games\\game.exe"), std::nullopt);
}

TEST(LinuxGameActivity, ProcessStartedFromASteamLibraryIsReportedWithItsAppId)
{
    FakeSteamGame steam("Foo", "570");
    ASSERT_GT(steam.pid, 0);
    const auto pid = static_cast<std::uint32_t>(steam.pid);

    Detector detector(std::make_unique<LinuxSystemAccess>(steam.home.path().toStdString()));
    Snapshot snapshot;
    ASSERT_TRUE(detector.Scan(snapshot));
    const auto found = std::find_if(snapshot.applications.begin(), snapshot.applications.end(),
                                    [&](const RunningApplication& application) { return application.processId == pid; });
    ASSERT_NE(found, snapshot.applications.end());
    EXPECT_EQ(found->executable, "foo.exe");
    EXPECT_EQ(found->name, "foo.exe");
    EXPECT_EQ(found->steamAppId, 570u);
}

TEST(LinuxGameActivity, TheProgramAnswersASnapshotWithTheGameOfAFakeSteamLibrary)
{
    // The real program and its channel: a home folder whose Steam lists a library, and a game started there.
    FakeSteamGame steam("Bar", "440");
    ASSERT_GT(steam.pid, 0);

    QTemporaryDir runtime;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", steam.home.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVANE_PROBE_PROGRAM), {QStringLiteral("probe:game")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QStringList seen;
    QDeadlineTimer deadline(20000);
    while (!seen.contains("games done") && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        while (program.canReadLine())
            seen << QString::fromUtf8(program.readLine()).trimmed();
    }
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(seen.contains(QString("game %1 bar.exe 440").arg(steam.pid))) << seen.join('|').toStdString();
}
