/*
 * Holds the window's rules and serves the application's method calls, leaving every window-system
 * action to the platform object. Opening the channels binds each one to the back end set
 * beforehand, or to a stub where there is none. Invitations are queued first and announced second,
 * so a token that arrives before the channels are open waits until the application asks for it.
 * Whether the tray icon is shown is remembered here, and that decides if closing hides, minimises
 * or quits. Quitting normally goes through the platform's event loop, which is expected to come
 * back to the orderly quit.
 */
#include "main_window_core.h"

#include "game_activity_channel.h"

#include <utility>

namespace quorvane::host {

namespace engine = quorvane::engine;

void answerServerInvitesCall(PendingInvites& invites, const engine::MethodCall& call, engine::MethodResult& result)
{
    if (call.method == "peek") {
        if (const auto token = invites.oldest())
            result.success(engine::EncodableValue(*token));
        else
            result.success();
        return;
    }
    if (call.method == "acknowledge") {
        const auto* token = call.arguments.getIf<std::string>();
        // A missing or non-string argument and a malformed token get the same error, and the queue
        // is left untouched.
        if (!token || !IsValidInviteToken(*token)) {
            result.error("invalid_invite", "Invitation invalide.");
            return;
        }
        invites.acknowledge(*token);
        result.success();
        return;
    }
    result.notImplemented();
}

namespace {

// The channels whose handlers come with their own features answer "not implemented" until then.
std::unique_ptr<engine::MethodChannel> notYetServed(engine::BinaryMessenger* messenger, const char* name)
{
    auto channel = std::make_unique<engine::MethodChannel>(messenger, name);
    channel->setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
        result->notImplemented();
    });
    return channel;
}

void release(std::unique_ptr<engine::MethodChannel>& channel)
{
    if (!channel)
        return;
    // The handler is taken off before the channel goes, because handlers capture this object or
    // raw back-end pointers.
    channel->setMethodCallHandler({});
    channel.reset();
}

} // namespace

MainWindowCore::MainWindowCore(MainWindowPlatform& platform) : _platform(platform) {}

MainWindowCore::~MainWindowCore()
{
    releaseChannels();
}

bool MainWindowCore::openChannels(QvEngineRef engineRef)
{
    // Obtained before anything is released: when this fails, channels that are already open stay
    // as they were.
    QvRegistrarRef registrarRef = QvEngineGetRegistrarForPlugin(engineRef, runnerRegistrarName);
    if (!registrarRef)
        return false;
    // Makes a second call a clean reopening, with each channel bound again to the back ends set at
    // that moment.
    releaseChannels();
    _registrar = std::make_unique<engine::PluginRegistrar>(registrarRef);
    engine::BinaryMessenger* messenger = _registrar->messenger();

    // The handler keeps this raw pointer, so the back end must outlive the channels; a later
    // setDesktopBackEnds takes effect only at the next opening.
    if (AppIconTarget* icon = _desktop.appIcon) {
        _appIcon = std::make_unique<engine::MethodChannel>(messenger, channel::appIcon);
        _appIcon->setMethodCallHandler(
            [this, icon](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                answerAppIconCall(*icon, _currentIcon, call, *result);
            });
    } else {
        _appIcon = notYetServed(messenger, channel::appIcon);
    }
    // Carries only the host's "filesDropped" event.
    _fileDrop = std::make_unique<engine::MethodChannel>(messenger, channel::fileDrop);
    _serverInvites = std::make_unique<engine::MethodChannel>(messenger, channel::serverInvites);
    _serverInvites->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            answerServerInvitesCall(_pendingInvites, call, *result);
        });
    _gameActivity = std::make_unique<engine::MethodChannel>(messenger, channel::gameActivity);
    // The detector is copied into the handler and handed on as it is, set or not, so this channel
    // has no stub. The result is moved along, which lets the answer outlast this call.
    _gameActivity->setMethodCallHandler(
        [detector = _desktop.gameActivity](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            answerGameActivityCall(detector, call, std::move(result));
        });
    if (ClipboardImageSource* clipboard = _desktop.clipboard) {
        _windowsClipboard = std::make_unique<engine::MethodChannel>(messenger, channel::windowsClipboard);
        _windowsClipboard->setMethodCallHandler(
            [clipboard](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                answerClipboardCall(*clipboard, call, *result);
            });
    } else {
        _windowsClipboard = notYetServed(messenger, channel::windowsClipboard);
    }
    if (StartupRegistry* startup = _desktop.startup) {
        _windowsStartup = std::make_unique<engine::MethodChannel>(messenger, channel::windowsStartup);
        _windowsStartup->setMethodCallHandler(
            [startup](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                answerStartupCall(*startup, call, *result);
            });
    } else {
        _windowsStartup = notYetServed(messenger, channel::windowsStartup);
    }
    // Needs both the client and the worker; with only one of them the channel answers "not
    // implemented".
    if (_desktop.discord && _desktop.worker) {
        DiscordPresenceClient* discord = _desktop.discord;
        BackgroundWorker* worker = _desktop.worker;
        _discordPresence = std::make_unique<engine::MethodChannel>(messenger, channel::discordPresence);
        _discordPresence->setMethodCallHandler(
            [discord, worker](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                answerDiscordCall(*discord, *worker, call, std::move(result));
            });
    } else {
        _discordPresence = notYetServed(messenger, channel::discordPresence);
    }
    if (TrayMessageTarget* tray = _desktop.trayMessage) {
        _trayNotification = std::make_unique<engine::MethodChannel>(messenger, channel::trayNotification);
        _trayNotification->setMethodCallHandler(
            [tray](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                answerTrayMessageCall(*tray, call, *result);
            });
    } else {
        _trayNotification = notYetServed(messenger, channel::trayNotification);
    }
    _windowsLifecycle = std::make_unique<engine::MethodChannel>(messenger, channel::windowsLifecycle);
    // The quit is passed as a callback, so a quit asked for by the application follows the same
    // path as the tray menu's.
    _windowsLifecycle->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            answerLifecycleCall(_platform, [this] { requestQuit(); }, call, *result);
        });
    return true;
}

void MainWindowCore::releaseChannels()
{
    release(_appIcon);
    release(_fileDrop);
    release(_serverInvites);
    release(_gameActivity);
    release(_windowsLifecycle);
    release(_trayNotification);
    release(_windowsClipboard);
    release(_discordPresence);
    release(_windowsStartup);
    // Goes last, since the channels were created on this registrar's messenger.
    _registrar.reset();
}

void MainWindowCore::filesDropped(const std::vector<std::string>& paths)
{
    // Paths dropped while the channel is closed are discarded, not kept for later, unlike
    // invitations.
    if (!_fileDrop || paths.empty())
        return;
    engine::EncodableList list;
    for (const std::string& path : paths)
        list.emplace_back(path);
    _fileDrop->invokeMethod("filesDropped", engine::EncodableValue(std::move(list)));
}

void MainWindowCore::activateWindow()
{
    if (!_platform.windowExists())
        return;
    if (_platform.windowMinimized())
        _platform.showWindowRestored();
    else
        _platform.showWindowNormal();
    _platform.bringWindowToFront();
    if (_windowsLifecycle)
        _windowsLifecycle->invokeMethod("appActivated");
}

void MainWindowCore::closeWindow()
{
    if (!_platform.windowExists())
        return;
    // The tray may have become available since the last attempt. If this one succeeds, the window
    // is hidden below like any other close to the tray.
    if (!_trayShown)
        addTrayIcon();
    if (_trayShown)
        _platform.hideWindow();
    else if (_platform.minimizedWindowStaysReachable())
        _platform.minimizeWindow();
    else
        requestQuit();
}

// Clearing the shown state when the tray goes is what lets addTrayIcon put the icon back when the
// tray returns.
void MainWindowCore::trayAvailabilityChanged(bool available)
{
    if (available)
        addTrayIcon();
    else
        removeTrayIcon();
}

void MainWindowCore::addTrayIcon()
{
    if (!_platform.windowExists() || _trayShown)
        return;
    // A refusal leaves the flag false, so a later call tries again.
    _trayShown = _platform.showTrayIcon();
}

void MainWindowCore::removeTrayIcon()
{
    if (!_trayShown)
        return;
    _platform.removeTrayIcon();
    _trayShown = false;
}

void MainWindowCore::requestQuit()
{
    // Without a window nothing is posted and the loop ends directly; the same happens when the
    // post fails, so a quit request is not lost.
    if (!_platform.windowExists() || !_platform.postOrderlyQuit())
        _platform.quitEventLoop();
}

void MainWindowCore::orderlyQuit()
{
    removeTrayIcon();
    _platform.destroyWindow();
    _platform.quitEventLoop();
}

bool MainWindowCore::trayCommand(uint32_t commandId)
{
    if (commandId == trayOpenCommand) {
        activateWindow();
        return true;
    }
    if (commandId == trayQuitCommand) {
        requestQuit();
        return true;
    }
    return false;
}

bool MainWindowCore::queueInvite(const std::string& token)
{
    // A token the queue refuses is not announced to the application.
    if (!_pendingInvites.queue(token))
        return false;
    // The event carries no token: the application fetches it with "peek" and removes it with
    // "acknowledge".
    if (_serverInvites)
        _serverInvites->invokeMethod("inviteAvailable");
    return true;
}

void MainWindowCore::QueuePendingInvite(const std::string& token)
{
    queueInvite(token);
}

bool MainWindowCore::handleCopyData(uint64_t tag, const std::uint8_t* data, std::size_t size)
{
    // The tag is checked before the data is parsed, so messages meant for something else are
    // refused unread.
    if (tag != inviteCopyDataTag)
        return false;
    const std::string token = ParseCopyDataInvite(data, size);
    if (token.empty())
        return false;
    // The outcome is ignored on purpose: a token the queue refuses, such as one already waiting,
    // still brings the window forward and counts as accepted.
    queueInvite(token);
    activateWindow();
    return true;
}

} // namespace quorvane::host
