// The host's main window on Linux: a top-level QWindow that holds the main view's window as its content,
// the tray icon with its menu, and the main window's rules (MainWindowCore). The window is created hidden;
// the application shows it through the multi-window plug-in, activation shows it again, closing hides it to
// the tray. There is not always a tray here: the window watches for one coming (or going) while it exists,
// and closing without one quits, since nothing would bring a minimised window back on a bare session.
// The tray icon is made after the view's first frame on screen (Qt asks the session bus for a notification
// area when it makes one), or when the window is closed or the watch looks first, if that comes earlier.
#pragma once

#include "linux_desktop.h"
#include "linux_game_activity.h"
#include "main_view.h"
#include "main_window_core.h"

#include "quorvane_engine/engine_project.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>

namespace quorvane::host::linux_host {

class LinuxMainWindow final : public QWindow, private MainWindowPlatform, private AppIconTarget,
                              private TrayMessageTarget {
    Q_OBJECT
public:
    LinuxMainWindow(engine::EngineProject project, PaneweaveHostApi api);
    ~LinuxMainWindow() override;

    // Creates the native window hidden at the given place and size (96-DPI units), the engine, the main view
    // and the channels. False when any of them fails.
    bool create(const QString& title, int x, int y, int width, int height);

    MainWindowCore& core() { return _core; }
    QMenu& trayMenu() { return _trayMenu; }
    QWindow* content() const { return _content; }
    // Whether the tray can be shown at all (tests run without a notification area and say so).
    void setTrayAvailable(bool available) { _trayAvailable = available; }
    // The tray icon, made at the first use.
    QSystemTrayIcon& tray();
    // Whether the tray icon exists yet, and whether a tray icon asked for still waits for the first frame.
    bool trayMade() const { return _tray != nullptr; }
    bool trayWaits() const { return _trayWaits; }
    // The Discord client's socket folder, the autostart folder and the program they start (tests); set
    // before create.
    void setDesktopFolders(const QString& discordFolder, const QString& autostartFolder, const QString& program,
                           const QString& autostartIconFolder = {});
    // A drop of these URLs on the main view, as the drag and drop events deliver it: local plain files only.
    void dropUrls(const QList<QUrl>& urls);
    // The icon of one of the program's icon numbers, drawn in that style's colour.
    static QIcon programIcon(int resource);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // MainWindowPlatform
    bool windowExists() const override;
    bool windowMinimized() const override;
    void showWindowRestored() override;
    void showWindowNormal() override;
    void hideWindow() override;
    void minimizeWindow() override;
    bool minimizedWindowStaysReachable() const override { return false; }
    void bringWindowToFront() override;
    bool showTrayIcon() override;
    void removeTrayIcon() override;
    void destroyWindow() override;
    bool postOrderlyQuit() override;
    void quitEventLoop() override;
    // LifecyclePlatform
    UpdateHelperLaunch launchUpdateHelper(const std::string& command, const std::string& directory,
                                          bool administrator) override;
    std::optional<UpdateHelperProcess> updateHelperProcess(std::uint32_t processId) override;
    bool startRestartedInstance() override;
    DefaultAudioInput defaultAudioInput() override;

    // AppIconTarget
    bool applyIcon(int resource) override;
    // The tray icon's message bubble, for the desktop's notifications without a notification daemon.
    bool trayMessagesAvailable() override;
    bool showTrayMessage(const std::string& title, const std::string& body) override;

    void attachContent(PaneweaveWindowHandle content);
    void createDesktopBackEnds();
    void fitContent();
    void showContent();
    void offer(uint32_t message, uint64_t wParam, int64_t lParam = 0);
    void flushSize();
    void onFocusWindowChanged(QWindow* focus);
    void onDestroy();
    void watchTray();
    // Ends the wait for the first frame: the tray icon asked for meanwhile is shown now.
    void endTrayWait();
    void waitForFirstFrame();

    engine::EngineProject _project;
    PaneweaveHostApi _api;
    MainWindowCore _core;
    QvEngineRef _engine = nullptr;
    QPointer<QWindow> _content;
    std::unique_ptr<QSystemTrayIcon> _tray;
    QString _discordFolder;
    QString _autostartFolder;
    QString _autostartProgram;
    QString _autostartIconFolder;
    QImage _autostartIcon;
    std::unique_ptr<QtClipboardImages> _clipboard;
    std::unique_ptr<AutostartEntry> _autostart;
    std::unique_ptr<DiscordPresenceClient> _discord;
    std::unique_ptr<BackgroundWorker> _worker;
    std::unique_ptr<quorvane_game_activity::AsyncDetector> _detector;
    QMenu _trayMenu;
    // Looks for the notification area while the window exists: a tray may start after the program.
    QTimer _trayWatch;
    bool _exists = false;
    bool _trayAvailable = true;
    // Until the view's first frame on screen, the tray icon asked for is only noted.
    bool _trayWaits = true;
    bool _trayAsked = false;
    bool _frameAwaited = false;
    bool _sizePending = false;
    bool _active = false;
};

} // namespace quorvane::host::linux_host
