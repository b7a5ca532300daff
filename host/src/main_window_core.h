// The rules of the host's main window that do not depend on the window system: activation, closing to the
// tray, the orderly quit, the tray menu's commands, the invitation hand-over and the host's method channels
// on the registrar "QuorvaneRunner". Each platform's window feeds its messages in and implements
// MainWindowPlatform.
#pragma once

#include "desktop_channels.h"
#include "invites.h"
#include "lifecycle_channel.h"

#include "quorvane_engine/engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::host {

inline constexpr const char* mainWindowTitle = "Quorvane";
inline constexpr int32_t mainWindowX = 10;
inline constexpr int32_t mainWindowY = 10;
inline constexpr int32_t mainWindowWidth = 1280;
inline constexpr int32_t mainWindowHeight = 720;

inline constexpr const char* runnerRegistrarName = "QuorvaneRunner";
inline constexpr const char* activationMessageName = "Quorvane.Native.ActivateExistingInstance.v1";

inline constexpr uint32_t trayOpenCommand = 1001;
inline constexpr uint32_t trayQuitCommand = 1002;
inline constexpr const char* trayOpenText = "Ouvrir Quorvane";
inline constexpr const char* trayQuitText = "Quitter Quorvane";
inline constexpr const char* trayToolTip = "Quorvane - actif en arriere-plan";

namespace channel {
inline constexpr const char* appIcon = "quorvane/app_icon";
inline constexpr const char* fileDrop = "quorvane/file_drop";
inline constexpr const char* serverInvites = "quorvane/server_invites";
inline constexpr const char* gameActivity = "quorvane/game_activity";
inline constexpr const char* windowsClipboard = "quorvane/windows_clipboard";
inline constexpr const char* windowsStartup = "quorvane/windows_startup";
inline constexpr const char* discordPresence = "quorvane/discord_presence";
inline constexpr const char* windowsLifecycle = "quorvane/windows_lifecycle";
inline constexpr const char* trayNotification = "quorvane/tray_notification";
} // namespace channel

// Answers one call of "quorvane/server_invites": "peek" (the oldest token or null; it stays pending),
// "acknowledge" (removes every copy of a valid token; anything else is "invalid_invite"), others not
// implemented.
void answerServerInvitesCall(PendingInvites& invites, const engine::MethodCall& call, engine::MethodResult& result);

// What the main window's rules ask of the window system (and, for the lifecycle channel, of the process).
class MainWindowPlatform : public LifecyclePlatform {
public:
    virtual ~MainWindowPlatform() = default;
    virtual bool windowExists() const = 0;
    virtual bool windowMinimized() const = 0;
    virtual void showWindowRestored() = 0;  // out of the minimised state
    virtual void showWindowNormal() = 0;
    virtual void hideWindow() = 0;
    virtual void minimizeWindow() = 0;
    // Whether a minimised window can always be brought back by the member (a taskbar that every session
    // has). Where it cannot, closing without a tray icon quits instead of losing the window.
    virtual bool minimizedWindowStaysReachable() const = 0;
    virtual void bringWindowToFront() = 0;
    // Puts the tray icon in the notification area; false when it cannot be shown.
    virtual bool showTrayIcon() = 0;
    virtual void removeTrayIcon() = 0;
    virtual void destroyWindow() = 0;
    // Asks for the orderly quit later (on the event loop); false when it could not be queued.
    virtual bool postOrderlyQuit() = 0;
    // Ends the event loop with exit code 0.
    virtual void quitEventLoop() = 0;
};

class MainWindowCore {
public:
    explicit MainWindowCore(MainWindowPlatform& platform);
    ~MainWindowCore();
    MainWindowCore(const MainWindowCore&) = delete;
    MainWindowCore& operator=(const MainWindowCore&) = delete;

    // Takes the registrar "QuorvaneRunner" and creates the host's channels in their fixed order. False when
    // the registrar cannot be obtained.
    bool openChannels(QvEngineRef engine);
    // Releases the channels and the registrar; a second call finds nothing to release.
    void releaseChannels();
    bool channelsOpen() const { return _registrar != nullptr; }
    // The platform's desktop back ends; set before openChannels (channels without one answer "not
    // implemented").
    void setDesktopBackEnds(const DesktopBackEnds& backEnds) { _desktop = backEnds; }
    // The icon resource the window and the tray show (101 at creation).
    int currentIcon() const { return _currentIcon; }
    // Sends the accepted paths of a drop to the application ("filesDropped"), while the channel exists.
    void filesDropped(const std::vector<std::string>& paths);

    // Shows the window (restored when minimised), brings it to the front and tells the application.
    void activateWindow();
    // Closing hides the window to the tray. Without a tray icon (after one more attempt) it minimises where
    // a minimised window stays reachable, and quits in order elsewhere.
    void closeWindow();
    void addTrayIcon();
    // The notification area came or went (a tray started after the program, or stopped): the icon is put
    // there as soon as it can be, and is known to be gone when the tray goes.
    void trayAvailabilityChanged(bool available);
    void removeTrayIcon();
    bool trayShown() const { return _trayShown; }
    void requestQuit();
    // Removes the tray icon, destroys the window and ends the event loop.
    void orderlyQuit();
    // A tray-menu command; false for an id that is not the menu's.
    bool trayCommand(uint32_t commandId);

    // Queues a token from the command line; never activates.
    void QueuePendingInvite(const std::string& token);
    // A hand-over message: false (0) when refused, else the token is queued when new and the window is
    // activated (1).
    bool handleCopyData(uint64_t tag, const std::uint8_t* data, std::size_t size);
    const PendingInvites& pendingInvites() const { return _pendingInvites; }

private:
    bool queueInvite(const std::string& token);

    MainWindowPlatform& _platform;
    std::unique_ptr<engine::PluginRegistrar> _registrar;
    std::unique_ptr<engine::MethodChannel> _appIcon;
    std::unique_ptr<engine::MethodChannel> _fileDrop;
    std::unique_ptr<engine::MethodChannel> _serverInvites;
    std::unique_ptr<engine::MethodChannel> _gameActivity;
    std::unique_ptr<engine::MethodChannel> _windowsClipboard;
    std::unique_ptr<engine::MethodChannel> _windowsStartup;
    std::unique_ptr<engine::MethodChannel> _discordPresence;
    std::unique_ptr<engine::MethodChannel> _windowsLifecycle;
    std::unique_ptr<engine::MethodChannel> _trayNotification;
    PendingInvites _pendingInvites;
    DesktopBackEnds _desktop;
    int _currentIcon = defaultAppIcon;
    bool _trayShown = false;
};

} // namespace quorvane::host
