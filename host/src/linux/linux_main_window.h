// The host's main window on Linux: a top-level QWindow that holds the main view's window as its content,
// the tray icon with its menu, and the main window's rules (MainWindowCore). The window is created hidden;
// the application shows it through the multi-window plug-in, activation shows it again, closing hides it to
// the tray.
#pragma once

#include "main_view.h"
#include "main_window_core.h"

#include "quorvane_engine/engine_project.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <memory>

namespace quorvane::host::linux_host {

class LinuxMainWindow final : public QWindow, private MainWindowPlatform {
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

protected:
    bool event(QEvent* event) override;

private:
    // MainWindowPlatform
    bool windowExists() const override;
    bool windowMinimized() const override;
    void showWindowRestored() override;
    void showWindowNormal() override;
    void hideWindow() override;
    void minimizeWindow() override;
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

    void attachContent(PaneweaveWindowHandle content);
    void fitContent();
    void offer(uint32_t message, uint64_t wParam, int64_t lParam = 0);
    void flushSize();
    void onFocusWindowChanged(QWindow* focus);
    void onDestroy();

    engine::EngineProject _project;
    PaneweaveHostApi _api;
    MainWindowCore _core;
    QvEngineRef _engine = nullptr;
    QPointer<QWindow> _content;
    QSystemTrayIcon _tray;
    QMenu _trayMenu;
    bool _exists = false;
    bool _trayAvailable = true;
    bool _sizePending = false;
    bool _active = false;
};

} // namespace quorvane::host::linux_host
