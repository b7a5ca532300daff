/*
 * Connects the Win32 window to the platform-neutral core: window messages become calls on the
 * core, and the core calls back through the platform overrides to show, hide, quit or draw the
 * tray icon. OnCreate sets up the desktop back ends, then the main view, then the drop target;
 * OnDestroy takes them down in a fixed order. The worker and the detector report by posting a
 * message to the window, so their results are picked up in MessageHandler on the window's thread.
 * The tray icon's state lives in one structure that is reused for adding, changing and deleting
 * it.
 */
#include "engine_window.h"

#include "default_audio_input.h"
#include "host_text.h"

#include <cwchar>

namespace quorvane::host::win32 {

UINT activationMessage()
{
    // The function-local static registers the message on the first call and keeps the number,
    // including a 0 from a failed registration, which is not retried.
    static const UINT message = RegisterWindowMessageW(L"Quorvane.Native.ActivateExistingInstance.v1");
    return message;
}

EngineWindow::EngineWindow(const engine::EngineProject& project, PaneweaveHostApi api)
    : _project(project), _api(api), _core(*this)
{
}

EngineWindow::~EngineWindow()
{
    // A virtual call made from the base destructor would no longer reach this override, so the
    // teardown is run here while the members still exist.
    OnDestroy();
}

bool EngineWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    // The back ends are handed to the core before the core is passed to createMainView; they need
    // the window handle, which the base OnCreate must have accepted first.
    createDesktopBackEnds();
    const RECT frame = GetClientArea();
    const bool created = createMainView(
        _api, _project, GetHandle(), frame.right - frame.left, frame.bottom - frame.top,
        [this](PaneweaveWindowHandle content) { AttachContent(static_cast<HWND>(content)); }, _core, _engine);
    // The drop target sits on the view's window, after the file-drop channel exists.
    if (created && GetContent())
        _fileDrop = std::make_unique<WindowsFileDrop>(
            GetContent(), [this](const std::vector<std::string>& paths) { _core.filesDropped(paths); });
    return created;
}

// The null checks let a second creation reuse what is still there: OnDestroy resets the worker and
// the detector but keeps the Discord client. The core receives raw pointers, while this object
// keeps ownership.
void EngineWindow::createDesktopBackEnds()
{
    _clipboard.setOwner(GetHandle());
    if (!_discord)
        _discord = std::make_unique<DiscordPresenceClient>(std::make_unique<NamedPipeDiscordPipe>(),
                                                           static_cast<std::uint32_t>(GetCurrentProcessId()));
    if (!_worker) {
        HWND window = GetHandle();
        // The callback captures the window handle by value and only posts, so the completion
        // itself runs later in MessageHandler and not where the callback is called.
        _worker = std::make_unique<BackgroundWorker>([window] { PostMessageW(window, workerResultsMessage, 0, 0); });
    }
    if (!_detector) {
        // Without its worker thread the program runs on, and the channel says detection is unavailable.
        HWND window = GetHandle();
        _detector = quorvane_game_activity::StartDetector(
            [] { return std::make_unique<WindowsSystemAccess>(); },
            [window] { PostMessageW(window, detectorResultsMessage, 0, 0); });
    }
    DesktopBackEnds backEnds;
    backEnds.clipboard = &_clipboard;
    backEnds.startup = &_startup;
    backEnds.appIcon = this;
    backEnds.discord = _discord.get();
    backEnds.worker = _worker.get();
    backEnds.gameActivity = _detector.get();
    _core.setDesktopBackEnds(backEnds);
}

// Loads both sizes before changing anything, so a missing resource returns false and leaves the
// current icons as they were. LR_SHARED icons belong to the system and must not be destroyed here.
bool EngineWindow::applyIcon(int resource)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    auto large = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    auto small = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    if (!large || !small)
        return false;
    SendMessageW(GetHandle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    SendMessageW(GetHandle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (_core.trayShown()) {
        // Only the icon is marked as changed; the window handle and id left by showTrayIcon still
        // tell the shell which tray entry to modify.
        _trayData.uFlags = NIF_ICON;
        _trayData.hIcon = small;
        Shell_NotifyIconW(NIM_MODIFY, &_trayData);
    }
    return true;
}

void EngineWindow::OnDestroy()
{
    // The detector stops before its channel goes (calls still waiting are never answered); channels next, then
    // the tray icon; a second run (after an orderly quit) finds nothing left.
    if (_detector)
        _detector->Stop();
    _core.releaseChannels();
    _detector.reset();
    _fileDrop.reset();
    _core.removeTrayIcon();
    _updateHelpers.closeAll();
    // The presence goes with the window: the pending calls end first, then the activity is cleared.
    _worker.reset();
    if (_discord)
        _discord->ClearActivity();
    _engine = nullptr;
}

// Host messages are answered first and return at once, so the engine's hook does not see them.
// What remains goes to the hook while the engine exists, and then to the base class if the hook
// did not handle it. Being noexcept, it ends the program if an exception escapes a call made here.
LRESULT EngineWindow::MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    const UINT activate = activationMessage();
    // A failed registration gives 0, which is also WM_NULL; without the first test the WM_NULL
    // posted by showTrayMenu would activate the window.
    if (activate != 0 && message == activate) {
        _core.activateWindow();
        return 0;
    }
    switch (message) {
    case WM_CLOSE:
        // Returning 0 keeps the default handling from destroying the window; the core decides what
        // closing means.
        _core.closeWindow();
        return 0;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!data)
            return 0;
        return _core.handleCopyData(static_cast<uint64_t>(data->dwData),
                                    static_cast<const std::uint8_t*>(data->lpData), data->cbData)
                   ? TRUE
                   : 0;
    }
    case WM_COMMAND:
        // A choice in the tray menu arrives as WM_COMMAND with its id in the low word; ids the
        // core does not take continue to the hook below.
        if (_core.trayCommand(LOWORD(wParam)))
            return 0;
        break;
    case trayMessage:
        // The low word of lParam holds the mouse event; under tray version 4 the high word carries
        // the icon id, so comparing the whole value would fail.
        switch (LOWORD(lParam)) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            _core.activateWindow();
            break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            showTrayMenu();
            break;
        default:
            break;
        }
        return 0;
    case orderlyQuitMessage:
        _core.orderlyQuit();
        return 0;
    case detectorResultsMessage:
        // A posted message can still be in the queue after OnDestroy has reset the detector, hence
        // the null test; the worker's case below is the same.
        if (_detector)
            _detector->DeliverResults();
        return 0;
    case workerResultsMessage:
        if (_worker)
            _worker->drainCompleted();
        return 0;
    default:
        break;
    }
    if (_engine) {
        int64_t result = 0;
        if (_api.handleWindowProc(window, message, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam),
                                  &result))
            return static_cast<LRESULT>(result);
        if (message == WM_FONTCHANGE)
            QvEngineReloadSystemFonts(_engine);
    }
    return Win32Window::MessageHandler(window, message, wParam, lParam);
}

void EngineWindow::showTrayMenu()
{
    HWND window = GetHandle();
    if (!window)
        return;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    AppendMenuW(menu, MF_STRING, trayOpenCommand, L"Ouvrir Quorvane");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, trayQuitCommand, L"Quitter Quorvane");
    POINT cursor{};
    GetCursorPos(&cursor);
    // Without the foreground window, the menu would stay open when the user clicks elsewhere. The
    // WM_NULL posted after tracking is the companion step that makes the menu close properly the
    // next time.
    SetForegroundWindow(window);
    TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

bool EngineWindow::windowExists() const
{
    return GetHandle() != nullptr;
}

bool EngineWindow::windowMinimized() const
{
    return IsIconic(GetHandle()) != FALSE;
}

void EngineWindow::showWindowRestored()
{
    ShowWindow(GetHandle(), SW_RESTORE);
}

void EngineWindow::showWindowNormal()
{
    ShowWindow(GetHandle(), SW_SHOWNORMAL);
}

void EngineWindow::hideWindow()
{
    ShowWindow(GetHandle(), SW_HIDE);
}

void EngineWindow::minimizeWindow()
{
    ShowWindow(GetHandle(), SW_MINIMIZE);
}

void EngineWindow::bringWindowToFront()
{
    SetForegroundWindow(GetHandle());
}

bool EngineWindow::showTrayIcon()
{
    // Starts from a zeroed structure, so flags left by applyIcon are gone and the tooltip stays
    // terminated when wcsncpy fills all but its last character.
    _trayData = NOTIFYICONDATAW{};
    _trayData.cbSize = sizeof _trayData;
    _trayData.hWnd = GetHandle();
    _trayData.uID = 1;
    _trayData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    _trayData.uCallbackMessage = trayMessage;
    _trayData.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(_core.currentIcon()));
    wcsncpy(_trayData.szTip, L"Quorvane - actif en arriere-plan", std::size(_trayData.szTip) - 1);
    if (!Shell_NotifyIconW(NIM_ADD, &_trayData))
        return false;
    // The version can only be set on an icon that already exists, so this follows NIM_ADD.
    _trayData.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &_trayData);
    return true;
}

void EngineWindow::removeTrayIcon()
{
    Shell_NotifyIconW(NIM_DELETE, &_trayData);
}

void EngineWindow::destroyWindow()
{
    Destroy();
}

bool EngineWindow::postOrderlyQuit()
{
    // Posting lets the current call unwind first; MessageHandler then runs the core's orderlyQuit
    // from the message queue.
    return PostMessageW(GetHandle(), orderlyQuitMessage, 0, 0) != FALSE;
}

void EngineWindow::quitEventLoop()
{
    PostQuitMessage(0);
}

UpdateHelperLaunch EngineWindow::launchUpdateHelper(const std::string& command, const std::string& directory,
                                                    bool administrator)
{
    return _updateHelpers.launch(GetHandle(), Utf8ToUtf16(command), Utf8ToUtf16(directory), administrator);
}

std::optional<UpdateHelperProcess> EngineWindow::updateHelperProcess(std::uint32_t processId)
{
    return _updateHelpers.status(processId);
}

bool EngineWindow::startRestartedInstance()
{
    return StartRestartedInstance();
}

DefaultAudioInput EngineWindow::defaultAudioInput()
{
    return ReadDefaultAudioInput();
}

} // namespace quorvane::host::win32
