/*
 * Implements the portable window and monitor interface on Win32, with NativeWindow values cast
 * straight to and from HWND. The functions that create windows first register the two window
 * classes; messages for those windows then enter windowProcedure, which offers them to
 * classWindowProc before the system default. Portable style bits are translated to Win32 bits on
 * writing and back on reading, and bits outside the mapped set are left as they were. Newer system
 * functions are resolved by name at run time and their pointers cached in function-local statics,
 * as is the taskbar object. After setStyles a caller needs frameChanged before the new frame takes
 * effect.
 */
#include "win32/win32_window_system.h"

#include "platform.h"
#include "plugin_core.h"

#include <windows.h>
#include <dwmapi.h>
#include <shobjidl.h>

#include <mutex>

namespace paneweave::win32 {

namespace {

// Used by both newHostWindow and newDialogWindow, so anything set on this class affects dialogs as
// well as main windows.
const wchar_t* const hostClassName = L"PANEWEAVE_HOST_WINDOW";
const wchar_t* const popupClassName = L"PANEWEAVE_POPUP_WINDOW";

// Desktop-composition attributes (numbered as the system defines them).
constexpr DWORD attributeNcRenderingPolicy = 2;
constexpr DWORD attributeExtendedFrameBounds = 9;
constexpr DWORD attributeDarkMode = 20;
constexpr DWORD attributeCornerPreference = 33;
constexpr DWORD attributeBorderColour = 34;
constexpr DWORD attributeCaptionColour = 35;
constexpr DWORD attributeBackdropType = 38;
// Belongs to SetWindowCompositionAttribute, called in setAccent, and not to DwmSetWindowAttribute,
// so it must not be passed to setAttribute.
constexpr DWORD accentPolicyAttribute = 19;

HWND h(NativeWindow window)
{
    return static_cast<HWND>(window);
}

// Receives messages already while CreateWindowExW is running, so classWindowProc can see a handle
// before the creating function has returned it. A result that tests true is dereferenced and
// returned; otherwise the message gets default handling.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // No C++ exception may unwind into the system code that calls this procedure. One thrown by
    // the handler ends here, and the message falls through to DefWindowProcW.
    try {
        if (auto result = classWindowProc(window, message, wParam, lParam))
            return *result;
    } catch (...) {
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Runs its body once per process, so each creating function can call it unconditionally. It must
// come before CreateWindowExW, which fails for an unregistered class name.
void registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A null name yields the module of the executable, not of a DLL holding this code. Icon
        // resource 101 is therefore looked up in the executable, and the creating functions pass
        // the same instance so that the class is found.
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW host{};
        host.cbSize = sizeof host;
        host.style = CS_HREDRAW | CS_VREDRAW;
        host.lpfnWndProc = windowProcedure;
        host.hInstance = instance;
        host.hIcon = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        // The small icon is loaded separately at the system's small-icon size, so it isn't scaled
        // down from the large one. LR_SHARED leaves both handles to the system, so neither is
        // destroyed here.
        host.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                     LR_SHARED));
        host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        host.lpszClassName = hostClassName;
        RegisterClassExW(&host);

        WNDCLASSEXW popup{};
        popup.cbSize = sizeof popup;
        popup.style = CS_DROPSHADOW | CS_HREDRAW | CS_VREDRAW;
        popup.lpfnWndProc = windowProcedure;
        popup.hInstance = instance;
        // The null brush stops the system from erasing the popup's background, so the content has
        // to paint the whole client area.
        popup.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        popup.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        popup.lpszClassName = popupClassName;
        RegisterClassExW(&popup);
    });
}

// Suits attributes whose value is four bytes wide, such as a BOOL, an enumeration or a COLORREF.
// The result is dropped, so an attribute the running system doesn't know simply has no effect.
void setAttribute(HWND window, DWORD attribute, DWORD value)
{
    DwmSetWindowAttribute(window, attribute, &value, sizeof value);
}

// SWP_FRAMECHANGED makes the system recalculate the non-client area even though size, position,
// stacking and activation are all left alone.
void applyFrameChange(HWND window)
{
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect fromRect(const RECT& r)
{
    return Rect{r.left, r.top, r.right, r.bottom};
}

// Functions looked up by name once, absent on older systems.
template <class F>
F lookUp(const wchar_t* module, const char* name, bool load)
{
    // With load set, the module is brought in and its reference is never released, which keeps the
    // returned pointer valid. Without it, only a module already in the process is found. F must
    // match the real signature, since the cast can't check it.
    HMODULE handle = load ? LoadLibraryW(module) : GetModuleHandleW(module);
    return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Gives the horizontal DPI, where 96 means 100% scaling and 144 means 150%. If the function is
// absent the answer is 96.
double monitorDpi(HMONITOR monitor)
{
    static std::once_flag once;
    static GetDpiForMonitorFn getDpiForMonitor = nullptr;
    std::call_once(once, [] { getDpiForMonitor = lookUp<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor", true); });
    if (!getDpiForMonitor)
        return 96;
    // Preset because the call's result isn't checked: if it fails without writing, 96 is still
    // returned.
    UINT x = 96, y = 96;
    getDpiForMonitor(monitor, 0 /* effective */, &x, &y);
    return x;
}

// Fills the description from several system queries. It returns false, with the output untouched,
// for a null handle or when the basic query fails; the size in millimetres and the device ID are
// optional extras that keep their defaults if not found.
bool monitorOf(HMONITOR handle, Monitor& monitor)
{
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!handle || !GetMonitorInfoW(handle, &info))
        return false;
    monitor = Monitor{};
    monitor.handle = handle;
    monitor.bounds = fromRect(info.rcMonitor);
    monitor.workArea = fromRect(info.rcWork);
    monitor.dpi = monitorDpi(handle);
    monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    monitor.deviceName = toUtf8(info.szDevice);
    // A device context for this display is needed only to read its physical size, and is deleted
    // straight after. Negative readings are clamped to 0.
    if (HDC dc = CreateDCW(info.szDevice, info.szDevice, nullptr, nullptr)) {
        monitor.widthMm = std::max(0, GetDeviceCaps(dc, HORZSIZE));
        monitor.heightMm = std::max(0, GetDeviceCaps(dc, VERTSIZE));
        DeleteDC(dc);
    }
    const std::wstring deviceName = info.szDevice;
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    // Given an adapter name, the call lists the monitors attached to it. Their names extend the
    // adapter's, as \\.\DISPLAY1\Monitor0 extends \\.\DISPLAY1, hence the prefix test; the first
    // match wins.
    for (DWORD i = 0; EnumDisplayDevicesW(info.szDevice, i, &device, 0); ++i) {
        if ((device.StateFlags & 1) && std::wstring(device.DeviceName).rfind(deviceName, 0) == 0) {
            monitor.deviceId = toUtf8(device.DeviceID);
            break;
        }
        // The structure is cleared and its size set again before the next round, because the call
        // requires cb to be valid each time.
        device = DISPLAY_DEVICEW{};
        device.cb = sizeof device;
    }
    return true;
}

// Creates the taskbar object on first use and remembers a failure too, so later calls return null
// without trying again. Callers borrow the pointer: they must check it for null and must not
// release it.
ITaskbarList3* taskbarList()
{
    static ITaskbarList3* list = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    reinterpret_cast<void**>(&list)))
            || !list) {
            list = nullptr;
        } else if (FAILED(list->HrInit())) {
            // HrInit has to succeed before other methods of the object are used, so an object that
            // fails it is released and treated as unavailable.
            list->Release();
            list = nullptr;
        }
    }
    return list;
}

// The reverse of styles(). A style added to one needs adding to the other and to mappedStyles.
DWORD toWindowStyle(uint32_t styles)
{
    DWORD s = 0;
    if (styles & style::Caption)
        s |= WS_CAPTION;
    if (styles & style::SysMenu)
        s |= WS_SYSMENU;
    if (styles & style::ThickFrame)
        s |= WS_THICKFRAME;
    if (styles & style::MinimizeBox)
        s |= WS_MINIMIZEBOX;
    if (styles & style::MaximizeBox)
        s |= WS_MAXIMIZEBOX;
    return s;
}

// The bits setStyles clears before it writes the requested ones. A bit handled by toWindowStyle
// but left out here could be switched on and never off again.
constexpr DWORD mappedStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Plays the same part for setExStyles.
constexpr DWORD mappedExStyles = WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED;

} // namespace

// Converts in two passes: the first only measures, the second fills a string of that length. The
// two bytes of "é", for example, measure as one UTF-16 unit. Passing the length explicitly keeps
// embedded nulls and leaves the terminator out of the count. A failed measurement gives an empty
// string.
std::wstring toUtf16(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(0, n)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Measures and fills in the same way as toUtf16, but the count is in bytes: one UTF-16 unit for
// "€" becomes three.
std::string toUtf8(const std::wstring& utf16)
{
    if (utf16.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(0, n)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

NativeWindow Win32WindowSystem::newHostWindow(const std::string& title, int32_t width, int32_t height)
{
    registerClasses();
    RECT r{0, 0, width, height};
    // The requested size is that of the client area. The rectangle grows outwards from 0,0, so
    // left and top may turn negative: with borders of 8 and a top of 31, 800 x 600 becomes
    // -8,-31,808,608, which is 816 x 639 outside. The window is created hidden.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return CreateWindowExW(0, hostClassName, toUtf16(title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

NativeWindow Win32WindowSystem::newDialogWindow(const std::string& title, int32_t width, int32_t height, bool modal,
                                                bool windowButtonVisibility, NativeWindow owner)
{
    registerClasses();
    // The system menu, and with it the close button, appears only on request. Minimize and
    // maximize boxes are never included.
    const DWORD windowStyle = WS_CAPTION | WS_THICKFRAME | (windowButtonVisibility ? WS_SYSMENU : 0);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, windowStyle, FALSE, WS_EX_DLGMODALFRAME);
    // The owner is used only for a modal dialog; a non-modal one is created without an owner even
    // if a handle was passed.
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, hostClassName, toUtf16(title).c_str(), windowStyle,
                                  CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                  modal && owner ? h(owner) : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Greys the Close command of a modal dialog, which also disables its title-bar button. This
    // acts on the window's own menu copy, so other windows of the class aren't affected.
    if (window && modal)
        EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return window;
}

NativeWindow Win32WindowSystem::newPopupWindow(int32_t width, int32_t height, NativeWindow owner)
{
    registerClasses();
    // The popup doesn't take activation when clicked and, as a tool window, stays out of the
    // taskbar and Alt+Tab. It starts hidden at 0,0, so the caller has to position and show it. An
    // owned window stays above its owner and is destroyed with it.
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, popupClassName, L"", WS_POPUP | WS_CLIPCHILDREN,
                                  0, 0, width, height, h(owner), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    setAttribute(window, attributeNcRenderingPolicy, 2 /* enabled */);
    setAttribute(window, attributeDarkMode, FALSE);
    setAttribute(window, attributeCornerPreference, 2 /* round */);
    setAttribute(window, attributeBorderColour, ColourNone);
    setAttribute(window, attributeBackdropType, 1 /* none */);
    // MARGINS is ordered left, right, top, bottom, so the frame is extended by one pixel at the
    // bottom edge only.
    const MARGINS margins{0, 0, 0, 1};
    DwmExtendFrameIntoClientArea(window, &margins);
    applyFrameChange(window);
    return window;
}

// Windows lets only the thread that created a window destroy it, so this must be called there.
void Win32WindowSystem::destroyWindow(NativeWindow window)
{
    DestroyWindow(h(window));
}

bool Win32WindowSystem::isWindow(NativeWindow window)
{
    return window && IsWindow(h(window));
}

// Changes the parent but not the WS_CHILD or WS_POPUP style. A null parent attaches the window to
// the desktop.
void Win32WindowSystem::setParent(NativeWindow child, NativeWindow parent)
{
    SetParent(h(child), h(parent));
}

NativeWindow Win32WindowSystem::firstChild(NativeWindow window)
{
    return GetWindow(h(window), GW_CHILD);
}

void Win32WindowSystem::setWindowRect(NativeWindow window, const Rect& rect, bool show)
{
    // Passing show as false doesn't hide a visible window; it only leaves visibility alone. For a
    // child window the position is relative to the parent's client area.
    SetWindowPos(h(window), nullptr, rect.left, rect.top, rect.width(), rect.height(),
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0));
}

void Win32WindowSystem::moveWindow(NativeWindow window, int32_t x, int32_t y)
{
    SetWindowPos(h(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowSystem::resizeWindow(NativeWindow window, int32_t width, int32_t height)
{
    SetWindowPos(h(window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32WindowSystem::windowRect(NativeWindow window, Rect& rect)
{
    RECT r;
    if (!GetWindowRect(h(window), &r))
        return false;
    rect = fromRect(r);
    return true;
}

// The result is in client coordinates, so left and top are 0 and right and bottom are the size.
bool Win32WindowSystem::clientRect(NativeWindow window, Rect& rect)
{
    RECT r;
    if (!GetClientRect(h(window), &r))
        return false;
    rect = fromRect(r);
    return true;
}

// Returns the visible frame, without the invisible resize borders that windowRect may include. If
// DWM can't answer, the plain window rectangle is used instead.
bool Win32WindowSystem::frameBounds(NativeWindow window, Rect& rect)
{
    RECT r;
    if (SUCCEEDED(DwmGetWindowAttribute(h(window), attributeExtendedFrameBounds, &r, sizeof r))) {
        rect = fromRect(r);
        return true;
    }
    return windowRect(window, rect);
}

void Win32WindowSystem::frameChanged(NativeWindow window)
{
    applyFrameChange(h(window));
}

// Makes the first child go through a real size change and end at its old size: 800 x 600 becomes
// 801 x 600, then 800 x 600 again. Setting the same size once wouldn't give it a changed size to
// react to.
void Win32WindowSystem::nudgeChild(NativeWindow window)
{
    HWND child = GetWindow(h(window), GW_CHILD);
    RECT r;
    if (!child || !GetWindowRect(child, &r))
        return;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED;
    SetWindowPos(child, nullptr, 0, 0, width + 1, height, flags);
    SetWindowPos(child, nullptr, 0, 0, width, height, flags);
}

void Win32WindowSystem::show(NativeWindow window, ShowMode mode)
{
    // SW_SHOWNORMAL also activates the window and restores it if it was minimized or maximized.
    ShowWindow(h(window), mode == ShowMode::NoActivate ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
}

void Win32WindowSystem::hide(NativeWindow window)
{
    ShowWindow(h(window), SW_HIDE);
}

bool Win32WindowSystem::isVisible(NativeWindow window)
{
    return IsWindowVisible(h(window)) != 0;
}

bool Win32WindowSystem::isEnabled(NativeWindow window)
{
    return IsWindowEnabled(h(window)) != 0;
}

void Win32WindowSystem::setEnabled(NativeWindow window, bool enabled)
{
    EnableWindow(h(window), enabled);
}

Placement Win32WindowSystem::placement(NativeWindow window)
{
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!GetWindowPlacement(h(window), &p))
        return Placement::Normal;
    // Minimized is tested first, so a window minimized from the maximized state reports Minimized.
    // A failed query counts as Normal.
    if (p.showCmd == SW_SHOWMINIMIZED || IsIconic(h(window)))
        return Placement::Minimized;
    if (p.showCmd == SW_SHOWMAXIMIZED || IsZoomed(h(window)))
        return Placement::Maximized;
    return Placement::Normal;
}

void Win32WindowSystem::postSysCommand(NativeWindow window, uint32_t command)
{
    // Queued, so this returns before the command is handled. sendSysCommand waits until the window
    // has processed it.
    PostMessageW(h(window), WM_SYSCOMMAND, command, 0);
}

void Win32WindowSystem::sendSysCommand(NativeWindow window, uint32_t command)
{
    SendMessageW(h(window), WM_SYSCOMMAND, command, 0);
}

void Win32WindowSystem::postClose(NativeWindow window)
{
    PostMessageW(h(window), WM_CLOSE, 0, 0);
}

void Win32WindowSystem::postQuit(int32_t exitCode)
{
    // WM_QUIT goes to the calling thread's queue, so this must run on the thread whose message
    // loop should end.
    PostQuitMessage(exitCode);
}

void Win32WindowSystem::setForeground(NativeWindow window)
{
    SetForegroundWindow(h(window));
}

// Raises, shows and activates a window even if another thread holds the foreground. The two
// threads' input states are joined for the duration, because Windows restricts which threads may
// change the foreground window.
void Win32WindowSystem::bringToFront(NativeWindow handle)
{
    HWND window = h(handle);
    HWND foreground = GetForegroundWindow();
    const DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
    // No attachment is needed when there is no foreground window or it belongs to the same thread.
    // The flag is kept so that the detach below matches the attach exactly.
    const bool attach = foregroundThread != 0 && foregroundThread != windowThread;
    if (attach)
        AttachThreadInput(foregroundThread, windowThread, TRUE);
    AllowSetForegroundWindow(ASFW_ANY);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    if (attach)
        AttachThreadInput(foregroundThread, windowThread, FALSE);
}

bool Win32WindowSystem::isForeground(NativeWindow window)
{
    return GetForegroundWindow() == h(window);
}

void Win32WindowSystem::blur(NativeWindow window)
{
    // Walks down the stacking order from this window and gives the foreground to the first visible
    // one below. If there is none, nothing changes.
    for (HWND next = GetWindow(h(window), GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
        if (IsWindowVisible(next)) {
            SetForegroundWindow(next);
            return;
        }
    }
}

void Win32WindowSystem::setKeyboardFocus(NativeWindow window)
{
    // Works only for a window attached to the calling thread's message queue.
    SetFocus(h(window));
}

void Win32WindowSystem::postVerticalMaximize(NativeWindow window)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    // Imitates a double-click on the top border, which Windows answers by stretching the window to
    // full height. Each coordinate is packed into 16 bits, so -10 travels as 0xFFF6 and must be
    // read back as signed.
    PostMessageW(h(window), WM_NCLBUTTONDBLCLK, HTTOP, MAKELPARAM(cursor.x, cursor.y));
}

std::vector<NativeWindow> Win32WindowSystem::ownedWindows(NativeWindow owner)
{
    struct Search {
        HWND owner;
        std::vector<NativeWindow> found;
    } search{h(owner), {}};
    // Visits top-level windows and collects those owned directly by this one. The lambda can't
    // capture because it serves as a C callback, so the search state travels through the LPARAM.
    // Returning TRUE keeps the enumeration going.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetWindow(window, GW_OWNER) == s->owner)
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Win32WindowSystem::setTitle(NativeWindow window, const std::string& utf8)
{
    SetWindowTextW(h(window), toUtf16(utf8).c_str());
}

std::string Win32WindowSystem::title(NativeWindow window)
{
    const int length = GetWindowTextLengthW(h(window));
    if (length <= 0)
        return {};
    // One extra character makes room for the terminator. The string is then cut to the count
    // really copied, since the reported length may be larger than the text.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(h(window), text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(0, copied)));
    return toUtf8(text);
}

uint32_t Win32WindowSystem::styles(NativeWindow window)
{
    const auto s = static_cast<DWORD>(GetWindowLongPtrW(h(window), GWL_STYLE));
    uint32_t out = 0;
    if (s & WS_CAPTION)  // either bit: a border or a dialog frame still lets the window move
        out |= style::Caption;
    if (s & WS_SYSMENU)
        out |= style::SysMenu;
    if (s & WS_THICKFRAME)
        out |= style::ThickFrame;
    if (s & WS_MINIMIZEBOX)
        out |= style::MinimizeBox;
    if (s & WS_MAXIMIZEBOX)
        out |= style::MaximizeBox;
    return out;
}

void Win32WindowSystem::setStyles(NativeWindow window, uint32_t styles)
{
    const auto current = static_cast<DWORD>(GetWindowLongPtrW(h(window), GWL_STYLE));
    // Only the mapped bits are replaced. A visible window with a caption that is given just
    // ThickFrame stays visible, loses the caption and gains the sizing border.
    SetWindowLongPtrW(h(window), GWL_STYLE, static_cast<LONG_PTR>((current & ~mappedStyles) | toWindowStyle(styles)));
}

uint32_t Win32WindowSystem::exStyles(NativeWindow window)
{
    const auto s = static_cast<DWORD>(GetWindowLongPtrW(h(window), GWL_EXSTYLE));
    uint32_t out = 0;
    if (s & WS_EX_TOPMOST)
        out |= style::ExTopmost;
    if (s & WS_EX_TRANSPARENT)
        out |= style::ExTransparent;
    if (s & WS_EX_LAYERED)
        out |= style::ExLayered;
    return out;
}

void Win32WindowSystem::setExStyles(NativeWindow window, uint32_t styles)
{
    const auto current = static_cast<DWORD>(GetWindowLongPtrW(h(window), GWL_EXSTYLE));
    DWORD mapped = 0;
    if (styles & style::ExTopmost)
        mapped |= WS_EX_TOPMOST;
    if (styles & style::ExTransparent)
        mapped |= WS_EX_TRANSPARENT;
    if (styles & style::ExLayered)
        mapped |= WS_EX_LAYERED;
    SetWindowLongPtrW(h(window), GWL_EXSTYLE, static_cast<LONG_PTR>((current & ~mappedExStyles) | mapped));
}

void Win32WindowSystem::setTopmost(NativeWindow window, bool topmost)
{
    SetWindowPos(h(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void Win32WindowSystem::setLayeredAlpha(NativeWindow window, uint8_t alpha)
{
    // Has an effect only on a window that carries WS_EX_LAYERED, so ExLayered must be set first.
    // An alpha of 0 is fully transparent and 255 opaque.
    SetLayeredWindowAttributes(h(window), 0, alpha, LWA_ALPHA);
}

bool Win32WindowSystem::classNoClose(NativeWindow window)
{
    return (GetClassLongPtrW(h(window), GCL_STYLE) & CS_NOCLOSE) != 0;
}

void Win32WindowSystem::setClassNoClose(NativeWindow window, bool noClose)
{
    // This is a class style, so the change reaches every window of the same class and not just the
    // one passed in.
    const ULONG_PTR current = GetClassLongPtrW(h(window), GCL_STYLE);
    SetClassLongPtrW(h(window), GCL_STYLE,
                     static_cast<LONG_PTR>(noClose ? (current | CS_NOCLOSE) : (current & ~ULONG_PTR(CS_NOCLOSE))));
}

void Win32WindowSystem::setDarkMode(NativeWindow window, bool dark)
{
    setAttribute(h(window), attributeDarkMode, dark ? TRUE : FALSE);
}

void Win32WindowSystem::setCornerPreference(NativeWindow window, CornerPreference preference)
{
    setAttribute(h(window), attributeCornerPreference, preference == CornerPreference::Round ? 2 : 1);
}

void Win32WindowSystem::extendFrame(NativeWindow window, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    const MARGINS margins{left, right, top, bottom};
    DwmExtendFrameIntoClientArea(h(window), &margins);
}

void Win32WindowSystem::setBorderColour(NativeWindow window, uint32_t colour)
{
    setAttribute(h(window), attributeBorderColour, colour);
}

void Win32WindowSystem::setCaptionColour(NativeWindow window, uint32_t colour)
{
    setAttribute(h(window), attributeCaptionColour, colour);
}

void Win32WindowSystem::setAccent(NativeWindow window, uint32_t state, uint32_t colour)
{
    // Field order and widths form the layout the system function reads through a raw pointer, so
    // they must not be rearranged.
    struct AccentPolicy {
        uint32_t state;
        uint32_t flags;
        uint32_t colour;
        uint32_t animationId;
    };
    struct CompositionData {
        DWORD attribute;
        PVOID data;
        SIZE_T size;
    };
    using SetCompositionFn = BOOL(WINAPI*)(HWND, CompositionData*);
    static std::once_flag once;
    static SetCompositionFn setComposition = nullptr;
    std::call_once(once, [] {
        setComposition = lookUp<SetCompositionFn>(L"user32.dll", "SetWindowCompositionAttribute", false);
    });
    // Where the system lacks the function, the accent is silently skipped.
    if (!setComposition)
        return;
    AccentPolicy policy{state, 2, colour, 0};
    CompositionData data{accentPolicyAttribute, &policy, sizeof policy};
    setComposition(h(window), &data);
}

void Win32WindowSystem::setTaskbarButton(NativeWindow window, bool present)
{
    if (ITaskbarList3* list = taskbarList()) {
        if (present)
            list->AddTab(h(window));
        else
            list->DeleteTab(h(window));
    }
}

// Without a taskbar object this does nothing. The value counts out of 100, so 40 fills two fifths
// of the bar; it isn't clamped, so callers must keep it from 0 to 100.
void Win32WindowSystem::setProgress(NativeWindow window, ProgressState state, int32_t value)
{
    ITaskbarList3* list = taskbarList();
    if (!list)
        return;
    switch (state) {
    case ProgressState::None:
        list->SetProgressState(h(window), TBPF_NOPROGRESS);
        list->SetProgressValue(h(window), 0, 100);
        break;
    case ProgressState::Indeterminate:
        list->SetProgressState(h(window), TBPF_INDETERMINATE);
        break;
    case ProgressState::Normal:
        list->SetProgressState(h(window), TBPF_NORMAL);
        list->SetProgressValue(h(window), static_cast<ULONGLONG>(value), 100);
        break;
    }
}

void Win32WindowSystem::startDragging(NativeWindow window)
{
    // The mouse capture has to be released first, or the capturing window would keep receiving the
    // mouse input that the move loop needs.
    ReleaseCapture();
    // Adding HTCAPTION to SC_MOVE (0xF010 | 2 = 0xF012) starts a move that follows the mouse, as
    // if the title bar had been pressed. Being sent, the call normally returns only when the drag
    // is over.
    SendMessageW(h(window), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void Win32WindowSystem::startResizing(NativeWindow window, int32_t hitCode)
{
    ReleaseCapture();
    POINT cursor{};
    GetCursorPos(&cursor);
    // Acts as a button press on the border named by hitCode, for example HTLEFT. It is posted, so
    // unlike startDragging this returns before the resize begins.
    PostMessageW(h(window), WM_NCLBUTTONDOWN, static_cast<WPARAM>(hitCode), MAKELPARAM(cursor.x, cursor.y));
}

void Win32WindowSystem::popUpWindowMenu(NativeWindow window)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    // TPM_RETURNCMD returns the chosen command instead of sending it, and 0 if the menu was
    // dismissed. The choice is then posted as a normal system command.
    const BOOL command = TrackPopupMenu(GetSystemMenu(h(window), FALSE), TPM_RIGHTBUTTON | TPM_RETURNCMD, cursor.x,
                                        cursor.y, 0, h(window), nullptr);
    if (command)
        PostMessageW(h(window), WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
}

std::vector<Monitor> Win32WindowSystem::monitors()
{
    std::vector<Monitor> list;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR handle, HDC, LPRECT, LPARAM data) -> BOOL {
            Monitor monitor;
            // A monitor whose details can't be read is left out, and the enumeration goes on.
            if (monitorOf(handle, monitor))
                reinterpret_cast<std::vector<Monitor>*>(data)->push_back(monitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

double Win32WindowSystem::windowDpi(NativeWindow window)
{
    static std::once_flag once;
    static GetDpiForWindowFn getDpiForWindow = nullptr;
    std::call_once(once, [] { getDpiForWindow = lookUp<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow", false); });
    // Returns 0 if the function is missing, so callers need their own fallback.
    return getDpiForWindow ? getDpiForWindow(h(window)) : 0;
}

bool Win32WindowSystem::monitorNearestWindow(NativeWindow window, Monitor& monitor)
{
    return monitorOf(MonitorFromWindow(h(window), MONITOR_DEFAULTTONEAREST), monitor);
}

bool Win32WindowSystem::monitorNearestRect(const Rect& rect, Monitor& monitor)
{
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    return monitorOf(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), monitor);
}

bool Win32WindowSystem::monitorAtPointOrPrimary(Point point, Monitor& monitor)
{
    // A point outside the visible screens yields the primary monitor, where the two queries above
    // choose the nearest.
    return monitorOf(MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTOPRIMARY), monitor);
}

bool Win32WindowSystem::cursorPosition(Point& point)
{
    POINT p{};
    if (!GetCursorPos(&p))
        return false;
    point = Point{p.x, p.y};
    return true;
}

uint32_t Win32WindowSystem::buildNumber()
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // Asked once and cached. RtlGetVersion reports the real version regardless of the
    // compatibility manifest; 0 means the build is unknown.
    static const uint32_t build = [] {
        auto getVersion = lookUp<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion", false);
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (!getVersion || getVersion(&info) != 0)
            return uint32_t{0};
        return static_cast<uint32_t>(info.dwBuildNumber);
    }();
    return build;
}

uint32_t Win32Shell::selectionMessage()
{
    // Processes that register the same string get the same message number, so the text must be
    // identical in sender and receiver.
    static const UINT message = RegisterWindowMessageW(L"PANEWEAVE_TASKBAR_MENU_SELECT");
    return message;
}

} // namespace paneweave::win32

namespace paneweave {

NativeWindowSystem& platformWindowSystem()
{
    // Built on first use and shared by all callers afterwards; the reference stays valid until the
    // program shuts down.
    static win32::Win32WindowSystem system;
    return system;
}

ShellPort& platformShell()
{
    static win32::Win32Shell shell;
    return shell;
}

} // namespace paneweave
