// The game detector on Linux: drive-letter paths mapped to the file system without following links, a
// process started from a Steam library under a stand-in home folder, found with its app id, and the
// processes of a fixture process folder (native ".exe" files and Wine's Windows programs) matched with the
// windows and icons of a stand-in desktop.
#include "linux_game_activity.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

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

// The desktop as a window manager would describe it.
class FakeDesktop final : public DesktopWindowSource {
public:
    explicit FakeDesktop(DesktopWindows windows, std::map<std::uint32_t, std::vector<WindowIcon>> icons = {})
        : _windows(std::move(windows)), _icons(std::move(icons))
    {
    }
    DesktopWindows Read() override { return _windows; }
    std::vector<WindowIcon> Icons(std::uint32_t processId) override
    {
        const auto found = _icons.find(processId);
        return found == _icons.end() ? std::vector<WindowIcon>{} : found->second;
    }

private:
    DesktopWindows _windows;
    std::map<std::uint32_t, std::vector<WindowIcon>> _icons;
};

WindowIcon solidIcon(std::uint32_t side, std::uint32_t argb)
{
    return WindowIcon{side, side, std::vector<std::uint32_t>(std::size_t(side) * side, argb)};
}

// A process folder: each process has its "exe" link, its arguments and its environment.
struct FakeProcesses {
    FakeProcesses()
    {
        // A native program, and the Windows programs of a Wine prefix whose C: is its drive_c and Z: the root.
        writeText(root.filePath("Games/Native/Foo.EXE"), "x");
        writeText(root.filePath("prefix/drive_c/Games/Bar/Bar.exe"), "x");
        writeText(root.filePath("Other/baz.exe"), "x");
        QDir().mkpath(root.filePath("prefix/dosdevices"));
        QFile::link("../drive_c", root.filePath("prefix/dosdevices/c:"));
        QFile::link("/", root.filePath("prefix/dosdevices/z:"));
        const QByteArray prefix = "WINEPREFIX=" + root.filePath("prefix").toUtf8();
        add(101, root.filePath("Games/Native/Foo.EXE"), "Foo.EXE");
        add(202, "/usr/lib/wine/wine64", QByteArray("C:\\Games\\Bar\\bar.exe") + '\0' + "-windowed",
            QByteArray("HOME=/nowhere") + '\0' + prefix);
        add(303, "/usr/bin/bash", "bash");
        add(404, "/usr/lib/wine/wine64-preloader", "C:\\windows\\..\\..\\etc\\evil.exe", prefix);
        add(505, "/usr/bin/python3", "C:\\Games\\Bar\\bar.exe", prefix);  // not Wine: its first argument says nothing
        add(606, "/opt/proton/files/bin/wine64-preloader",
            "Z:" + root.filePath("Other/baz.exe").toUtf8().replace('/', '\\'), prefix);
        QDir().mkpath(root.filePath("proc/self"));
    }
    void add(std::uint32_t pid, const QString& image, const QByteArray& arguments, const QByteArray& environment = {})
    {
        const QString folder = root.filePath("proc/" + QString::number(pid));
        QDir().mkpath(folder);
        QFile::link(image, folder + "/exe");
        writeText(folder + "/cmdline", arguments + '\0');
        writeText(folder + "/environ", environment + '\0');
    }
    std::string proc() const { return root.filePath("proc").toStdString(); }
    std::string home() const { return root.filePath("home").toStdString(); }

    QTemporaryDir root;
};

std::vector<std::string> executablesOf(const Snapshot& snapshot)
{
    std::vector<std::string> names;
    for (const RunningApplication& application : snapshot.applications)
        names.push_back(application.executable + "@" + std::to_string(application.processId));
    return names;
}

} // namespace

TEST(LinuxGameActivity, AFixtureProcessFolderGivesTheWindowedWindowsProgramsForegroundFirst)
{
    FakeProcesses processes;
    // Windows of bash, Bar (twice), Foo, baz and the evil path; baz is in front.
    DesktopWindows windows{606, std::vector<std::uint32_t>{303, 202, 101, 404, 505, 606, 202}};
    Detector detector(std::make_unique<LinuxSystemAccess>(processes.home(), processes.proc(),
                                                          std::make_unique<FakeDesktop>(windows)));
    Snapshot snapshot;
    ASSERT_TRUE(detector.Scan(snapshot));
    EXPECT_EQ(snapshot.foregroundProcessId, 606u);
    EXPECT_EQ(executablesOf(snapshot), (std::vector<std::string>{"baz.exe@606", "bar.exe@202", "foo.exe@101"}));
    for (const RunningApplication& application : snapshot.applications)
        EXPECT_EQ(application.name, application.executable);  // no version information: the executable's name

    // Without a window manager every such process of the folder counts, in process order.
    Detector everyProcess(std::make_unique<LinuxSystemAccess>(processes.home(), processes.proc(),
                                                              std::make_unique<FakeDesktop>(DesktopWindows{})));
    ASSERT_TRUE(everyProcess.Scan(snapshot));
    EXPECT_EQ(executablesOf(snapshot), (std::vector<std::string>{"foo.exe@101", "bar.exe@202", "baz.exe@606"}));

    // A missing process folder is a failed scan.
    Detector nothing(std::make_unique<LinuxSystemAccess>(processes.home(), processes.root.filePath("gone").toStdString(),
                                                         std::make_unique<FakeDesktop>(DesktopWindows{})));
    EXPECT_FALSE(nothing.Scan(snapshot));
}

TEST(LinuxGameActivity, TheIconIsTheLargestWindowIconOfAtMost256Pixels)
{
    FakeProcesses processes;
    DesktopWindows windows{202, std::vector<std::uint32_t>{202, 101}};
    std::map<std::uint32_t, std::vector<WindowIcon>> icons{
        {202, {solidIcon(16, 0xFF00FF00), solidIcon(48, 0xFFFF0000), solidIcon(300, 0xFF0000FF)}}};
    Detector detector(std::make_unique<LinuxSystemAccess>(processes.home(), processes.proc(),
                                                          std::make_unique<FakeDesktop>(windows, icons)));
    Snapshot snapshot;
    ASSERT_TRUE(detector.Scan(snapshot));
    const std::vector<std::uint8_t> png = detector.ReadIcon("bar.exe");
    ASSERT_FALSE(png.empty());
    const QImage image = QImage::fromData(QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())), "PNG");
    EXPECT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(image.pixel(10, 10), 0xFFFF0000u);
    // A window without an icon, and a name the scan did not see, give none.
    EXPECT_TRUE(detector.ReadIcon("foo.exe").empty());
    EXPECT_TRUE(detector.ReadIcon("baz.exe").empty());
    EXPECT_TRUE(WindowIconPng({solidIcon(257, 0xFF000000)}).empty());
    EXPECT_TRUE(WindowIconPng({WindowIcon{4, 4, std::vector<std::uint32_t>(3, 0)}}).empty());
}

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

    // Without a window manager: every process of the member that runs a ".exe" counts.
    Detector detector(std::make_unique<LinuxSystemAccess>(steam.home.path().toStdString(), "/proc",
                                                          std::make_unique<FakeDesktop>(DesktopWindows{})));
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
    env.remove("DISPLAY");  // no window manager: the windowless stand-in game counts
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
