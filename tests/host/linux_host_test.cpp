#include "linux_host_platform.h"
#include "linux_main_window.h"
#include "main_view.h"
#include "main_window_core.h"
#include "single_instance.h"
#include "startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane::host;
using namespace quorvane::host::linux_host;

namespace {

const QString study = QStringLiteral("study:") + QString(64, QLatin1Char('c'));

// One running copy of the program with its probe application; its output is read line by line.
class Program {
public:
    Program(const QString& runtime, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(QUORVANE_PROBE_PROGRAM), arguments);
        process.waitForStarted(10000);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Reads output until the line appears (true) or 10 s pass (false).
    bool waitFor(const QString& line)
    {
        QDeadlineTimer deadline(10000);
        while (!seen.contains(line)) {
            if (deadline.hasExpired() || (process.state() == QProcess::NotRunning && !process.canReadLine()))
                return false;
            if (!process.canReadLine())
                process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            while (process.canReadLine())
                seen << QString::fromUtf8(process.readLine()).trimmed();
        }
        return true;
    }
    int finish()
    {
        process.waitForFinished(10000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QProcess process;
    QStringList seen;
};

} // namespace

TEST(LinuxHost, SecondStartHandsItsInvitationToTheRunningInstance)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    Program first(runtime.path(), {QStringLiteral("quorvane://invite/first1"), QStringLiteral("quorvane://invite/first1"),
                                   QStringLiteral("quorvane://study/") + study.mid(6)});
    // The command line's tokens wait for the application, which fetches and acknowledges them.
    ASSERT_TRUE(first.waitFor(QStringLiteral("args 3")));
    EXPECT_TRUE(first.waitFor(QStringLiteral("ack-number invalid_invite")));
    EXPECT_TRUE(first.waitFor(QStringLiteral("peek first1")));
    EXPECT_TRUE(first.waitFor(QStringLiteral("peek ") + study));
    EXPECT_TRUE(first.waitFor(QStringLiteral("peek null")));
    EXPECT_EQ(first.seen.count(QStringLiteral("peek first1")), 1);

    Program second(runtime.path(), {QStringLiteral("quorvane://invite/abc"), QStringLiteral("quorvane://invite/second2"),
                                    QStringLiteral("quorvane://invite/third3")});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(second.seen.isEmpty());
    EXPECT_TRUE(first.waitFor(QStringLiteral("event quorvane/server_invites inviteAvailable")));
    EXPECT_TRUE(first.waitFor(QStringLiteral("peek second2")));
    EXPECT_TRUE(first.waitFor(QStringLiteral("event quorvane/windows_lifecycle appActivated")));
    EXPECT_TRUE(first.waitFor(QStringLiteral("visible 1")));
    EXPECT_FALSE(first.seen.contains(QStringLiteral("peek third3")));

    // Without arguments a second start only brings the window to the front.
    first.seen.clear();
    Program third(runtime.path(), {});
    EXPECT_EQ(third.finish(), 0);
    EXPECT_TRUE(first.waitFor(QStringLiteral("event quorvane/windows_lifecycle appActivated")));
    EXPECT_FALSE(first.seen.contains(QStringLiteral("event quorvane/server_invites inviteAvailable")));

    // A restarted instance waits for its predecessor instead of handing over to it.
    Program successor(runtime.path(), {QStringLiteral("--quorvane-restart-after-pid=%1").arg(first.process.processId())});
    EXPECT_FALSE(successor.process.waitForFinished(300));
    EXPECT_TRUE(successor.seen.isEmpty());
    first.process.terminate();
    first.finish();
    EXPECT_TRUE(successor.waitFor(QStringLiteral("args 1")));
}

TEST(LinuxHost, RestartWaitEndsWithThePredecessor)
{
    LinuxHostPlatform platform({}, linkedPaneweaveApi());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // The wait runs on this thread; the kill comes from a second one.
    std::thread killer([child] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(child, SIGKILL);
    });
    const auto start = std::chrono::steady_clock::now();
    platform.waitForProcess(static_cast<std::uint32_t>(child), 20000);
    const auto waited = std::chrono::steady_clock::now() - start;
    killer.join();
    EXPECT_LT(waited, std::chrono::seconds(5));
    ::waitpid(child, nullptr, 0);

    const auto again = std::chrono::steady_clock::now();
    platform.waitForProcess(static_cast<std::uint32_t>(child), 20000);  // gone: no wait
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(1));
}

TEST(LinuxHost, MainWindowTrayMenuCloseAndQuit)
{
    LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
    ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 10, 10, 1280, 720));
    EXPECT_FALSE(window.isVisible());  // the application shows it
    EXPECT_EQ(window.title(), QStringLiteral("Quorvane"));
    ASSERT_NE(window.content(), nullptr);
    EXPECT_EQ(window.content()->parent(), &window);
    EXPECT_TRUE(window.core().channelsOpen());

    const QList<QAction*> actions = window.trayMenu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Ouvrir Quorvane"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Quitter Quorvane"));

    actions[0]->trigger();
    EXPECT_TRUE(window.isVisible());
    window.resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.content()->size(), QSize(800, 600));

    // Bringing the window forward (a second start, the tray) keeps it maximised.
    window.showMaximized();
    QCoreApplication::processEvents();
    window.core().activateWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowStates(), Qt::WindowMaximized);
    window.setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);  // minimised from maximised
    actions[0]->trigger();
    EXPECT_EQ(window.windowStates(), Qt::WindowMaximized);
    window.showNormal();

    QTimer::singleShot(0, actions[2], &QAction::trigger);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.core().channelsOpen());
}

// A window manager focuses the frame window on every click into the view: the focus goes straight back to
// the view, whose pressed field keeps it, however often that happens.
TEST(LinuxHost, TheFocusGivenToTheFrameGoesBackToTheView)
{
    LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
    window.setTrayAvailable(false);
    ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 10, 10, 1280, 720));
    window.core().activateWindow();
    for (int i = 0; i < 3; ++i) {
        window.requestActivate();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(QGuiApplication::focusWindow(), window.content()) << i;
    }
}

TEST(LinuxHost, ClosingWithoutATrayQuitsInOrder)
{
    LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
    window.setTrayAvailable(false);
    ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 10, 10, 1280, 720));
    window.core().activateWindow();
    EXPECT_TRUE(window.isVisible());

    QCloseEvent close;
    QTimer::singleShot(0, &window, [&window, &close] { QCoreApplication::sendEvent(&window, &close); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(close.isAccepted());  // the quit is the host's own, after the close
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.core().channelsOpen());
}

// Under the software renderer (the one Qt Quick falls back to offscreen) the view is shown once the
// application sets its page in: until then it draws nothing, not even its clear colour (a whole window's image
// for the X server while the application still loads, inside a frame not yet shown); the frame shown first
// shows it as well.
TEST(LinuxHost, TheViewDrawsItsFirstFrameOnceItHoldsAPageUnderTheSoftwareRenderer)
{
    LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
    window.setTrayAvailable(false);
    ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 10, 10, 1280, 720));
    auto* view = qobject_cast<QQuickWindow*>(window.content());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    int swapped = 0;
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [&swapped] { ++swapped; });
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(swapped, 0);

    QQuickItem page;
    page.setSize(QSizeF(100, 100));
    page.setParentItem(view->contentItem());
    EXPECT_TRUE(view->isVisible());
    QDeadlineTimer deadline(10000);
    while (swapped == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(swapped, 0);
    window.core().activateWindow();
    EXPECT_TRUE(view->isVisible());
}

// Qt asks the session bus for a notification area when it makes a tray icon: the window makes it once the
// view's first frame is on screen, not before, or when it is closed first (hiding to the tray needs one).
TEST(LinuxHost, TheTrayIconWaitsForTheFirstFrameOnScreen)
{
    const auto waitFor = [](const std::function<bool()>& condition) {
        QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    };
    {
        LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
        ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 10, 10, 1280, 720));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(window.trayWaits());
        EXPECT_FALSE(window.trayMade());
        // Shown before the application sets its page in, the view draws its clear colour only.
        auto* view = qobject_cast<QQuickWindow*>(window.content());
        ASSERT_NE(view, nullptr);
        int swapped = 0;
        QObject::connect(view, &QQuickWindow::frameSwapped, view, [&swapped] { ++swapped; });
        window.core().activateWindow();
        ASSERT_TRUE(waitFor([&swapped] { return swapped > 0; }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(window.trayWaits());
        QQuickItem page;
        page.setSize(QSizeF(100, 100));
        page.setParentItem(view->contentItem());
        EXPECT_TRUE(waitFor([&window] { return !window.trayWaits(); }));
    }

    LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
    ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 10, 10, 1280, 720));
    QCloseEvent close;
    QTimer::singleShot(0, &window, [&window, &close] {
        EXPECT_TRUE(window.trayWaits());
        QCoreApplication::sendEvent(&window, &close);
        EXPECT_FALSE(window.trayWaits());
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    // No notification area here: closing quits, as without a tray.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.core().channelsOpen());
}

TEST(LinuxHost, LifecycleChannelRestartsTheProgramWhichWaitsForItsPredecessor)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Both instances write to one file: the successor inherits it and outlives the first.
    const QString output = runtime.filePath(QStringLiteral("output.txt"));
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(env);
    first.setStandardOutputFile(output, QIODevice::Append);
    first.start(QStringLiteral(QUORVANE_PROBE_PROGRAM), {QStringLiteral("probe:lifecycle")});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // Reads the file until the successor has said its pid and its arguments (10 s at most).
    const auto lines = [&output] {
        QFile file(output);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QStringList seen;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        seen = lines();
        if (seen.filter(QStringLiteral("pid ")).size() >= 2 && seen.count(QStringLiteral("args 1")) >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const QStringList pids = seen.filter(QStringLiteral("pid "));
    ASSERT_EQ(pids.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
    const pid_t successor = pids[1].mid(4).toInt();
    ASSERT_GT(successor, 0);
    ::kill(successor, SIGKILL);

    EXPECT_NE(successor, pids[0].mid(4).toInt());
    // This platform has no update helper and no endpoint lookup; the restart answered before the quit.
    const QStringList expected = {QStringLiteral("launch 0 50"), QStringLiteral("status unknown_update_process"),
                                  QStringLiteral("audio 0"), QStringLiteral("restart true")};
    for (const QString& line : expected)
        EXPECT_TRUE(seen.contains(line)) << line.toStdString();
    // The successor got only the restart flag (one argument), not the first one's.
    EXPECT_EQ(seen.count(QStringLiteral("args 1")), 2);
}
