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
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString library = home.filePath("Games/SteamLibrary");
    writeText(home.filePath(".local/share/Steam/steamapps/libraryfolders.vdf"),
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                  QDir::toNativeSeparators(home.filePath(".local/share/Steam")).toUtf8() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                  library.toUtf8() + "\"\n\t}\n}\n");
    writeText(library + "/steamapps/appmanifest_570.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"570\"\n\t\"installdir\"\t\t\"Foo\"\n}\n");
    QDir().mkpath(library + "/steamapps/common/Foo/bin");
    const QString game = library + "/steamapps/common/Foo/bin/Foo.exe";
    ASSERT_TRUE(QFile::copy("/bin/sleep", game));

    QProcess process;
    process.start(game, {"60"});
    ASSERT_TRUE(process.waitForStarted());
    const auto pid = static_cast<std::uint32_t>(process.processId());

    Detector detector(std::make_unique<LinuxSystemAccess>(home.path().toStdString()));
    Snapshot snapshot;
    ASSERT_TRUE(detector.Scan(snapshot));
    const auto found = std::find_if(snapshot.applications.begin(), snapshot.applications.end(),
                                    [&](const RunningApplication& application) { return application.processId == pid; });
    ASSERT_NE(found, snapshot.applications.end());
    EXPECT_EQ(found->executable, "foo.exe");
    EXPECT_EQ(found->name, "foo.exe");
    EXPECT_EQ(found->steamAppId, 570u);
    process.kill();
    process.waitForFinished();
}

TEST(LinuxGameActivity, TheProgramAnswersASnapshotWithTheGameOfAFakeSteamLibrary)
{
    // The real program and its channel: a home folder whose Steam lists a library, and a game started there.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString library = home.filePath("Library");
    writeText(home.filePath(".local/share/Steam/steamapps/libraryfolders.vdf"),
              "\"libraryfolders\" { \"1\" { \"path\" \"" + library.toUtf8() + "\" } }");
    writeText(library + "/steamapps/appmanifest_440.acf", "\"AppState\" { \"appid\" \"440\" \"installdir\" \"Bar\" }");
    QDir().mkpath(library + "/steamapps/common/Bar");
    const QString game = library + "/steamapps/common/Bar/Bar.exe";
    ASSERT_TRUE(QFile::copy("/bin/sleep", game));
    QProcess running;
    running.start(game, {"60"});
    ASSERT_TRUE(running.waitForStarted());
    const qint64 pid = running.processId();

    QTemporaryDir runtime;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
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
    running.kill();
    running.waitForFinished();
    EXPECT_TRUE(seen.contains(QString("game %1 bar.exe 440").arg(pid))) << seen.join('|').toStdString();
}
