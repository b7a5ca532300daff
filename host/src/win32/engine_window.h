// The host's main window on Windows: the engine and the main view inside it, the host's channels, the tray
// icon and its menu, hiding to the tray on close, the invitation hand-over, and every other message offered
// to the multi-window plug-in's hook.
#pragma once

#include "game_activity_win32.h"
#include "update_helper_launcher.h"
#include "win32_desktop.h"
#include "win32_window.h"

#include "main_view.h"
#include "main_window_core.h"

#include "quorvane_engine/engine_project.h"

#include <shellapi.h>

#include <memory>

namespace quorvane::host::win32 {

inline constexpr UINT trayMessage = WM_APP + 1;
inline constexpr UINT orderlyQuitMessage = WM_APP + 2;
// The game detector finished a request: its answer is sent on this thread.
inline constexpr UINT detectorResultsMessage = WM_APP + 3;
// The Discord worker finished a call: its completion runs on this thread.
inline constexpr UINT workerResultsMessage = WM_APP + 4;

class EngineWindow final : public Win32Window, private MainWindowPlatform, private AppIconTarget {
public:
    EngineWindow(const engine::EngineProject& project, PaneweaveHostApi api);
    ~EngineWindow() override;

    void ActivateWindow() { _core.activateWindow(); }
    void RequestQuit() { _core.requestQuit(); }
    void AddTrayIcon() { _core.addTrayIcon(); }
    void RemoveTrayIcon() { _core.removeTrayIcon(); }
    void QueuePendingInvite(const std::string& token) { _core.QueuePendingInvite(token); }
    MainWindowCore& core() { return _core; }

protected:
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    // MainWindowPlatform
    bool windowExists() const override;
    bool windowMinimized() const override;
    void showWindowRestored() override;
    void showWindowNormal() override;
    void hideWindow() override;
    void minimizeWindow() override;
    bool minimizedWindowStaysReachable() const override { return true; }  // the taskbar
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

    void showTrayMenu();
    void createDesktopBackEnds();

    engine::EngineProject _project;
    PaneweaveHostApi _api;
    QvEngineRef _engine = nullptr;
    MainWindowCore _core;
    NOTIFYICONDATAW _trayData{};
    UpdateHelperLauncher _updateHelpers;
    Win32ClipboardImages _clipboard;
    RunKeyStartup _startup;
    std::unique_ptr<DiscordPresenceClient> _discord;
    std::unique_ptr<BackgroundWorker> _worker;
    std::unique_ptr<quorvane_game_activity::AsyncDetector> _detector;
    std::unique_ptr<WindowsFileDrop> _fileDrop;
};

// Starts the program again with the restart flag naming this process; false when the executable's path
// cannot be read or the start fails.
bool StartRestartedInstance();

// The registered activation message of a second start ("Quorvane.Native.ActivateExistingInstance.v1"),
// registered once per process; 0 when registration failed.
UINT activationMessage();

} // namespace quorvane::host::win32
