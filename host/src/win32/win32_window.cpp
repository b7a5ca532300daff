/*
 * Wraps one top-level window in an object that subclasses extend through MessageHandler, OnCreate
 * and OnDestroy. Create passes the object's pointer to CreateWindowExW, WndProc stores it with the
 * window at WM_NCCREATE, and later messages reach MessageHandler through it. Destruction can begin
 * in Destroy or with a WM_DESTROY from the system, and both routes meet in Destroy. All objects
 * share one registered class and a count of live objects, which decides when the class is
 * unregistered.
 */
#include "win32_window.h"

#include "quorvane_engine/engine.h"

#include <dwmapi.h>

namespace quorvane::host::win32 {

namespace {

constexpr const wchar_t* windowClassName = L"RUNNER_WIN32_WINDOW";
constexpr DWORD useImmersiveDarkMode = 20;

// Counts Win32Window objects, not open windows: an object without a window still keeps the class
// registered.
int liveWindows = 0;
bool classRegistered = false;

void registerWindowClass()
{
    if (classRegistered)
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::WndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = windowClassName;
    RegisterClassW(&windowClass);
    classRegistered = true;
}

void unregisterWindowClass()
{
    UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
    classRegistered = false;
}

void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    // Looked up at run time, so the program still loads where user32 lacks this function.
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
}

int scaled(int value, double scale)
{
    // Drops the fraction: at 144 DPI the scale is 1.5, so 1280 becomes 1920 and 33 becomes 49.
    return static_cast<int>(value * scale);
}

} // namespace

void ApplyTitleBarTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof light;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS)
        return;
    // The setting says whether apps are light, so 0 means dark.
    BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof dark);
}

Win32Window::Win32Window()
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that Destroy sees 0 for the last object and unregisters the class.
    --liveWindows;
    Win32Window::Destroy();
}

bool Win32Window::Create(const std::wstring& title, POINT origin, SIZE size)
{
    // Lets Create be called again on the same object. It also means that OnDestroy runs before the
    // first window exists.
    Destroy();
    registerWindowClass();
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const double scale = QvMonitorGetDpi(monitor) / 96.0;
    HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.cx, scale), scaled(size.cy, scale), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return OnCreate();
}

void Win32Window::Destroy()
{
    // DestroyWindow below sends WM_DESTROY, whose handler calls Destroy again, so an OnDestroy
    // override must bear being run more than once. From the destructor only this class's own empty
    // version runs.
    OnDestroy();
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    if (liveWindows == 0)
        unregisterWindowClass();
}

void Win32Window::AttachContent(HWND content)
{
    _content = content;
    SetParent(content, _window);
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::GetClientArea() const
{
    RECT frame{};
    GetClientRect(_window, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Messages that arrive before this one find no stored pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set here because CreateWindowExW sends further messages before it returns, and their
        // handlers use _window.
        self->_window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->MessageHandler(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that the nested Destroy does not call DestroyWindow on a window
        // already being destroyed.
        _window = nullptr;
        Destroy();
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (_content) {
            const RECT frame = GetClientArea();
            MoveWindow(_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_content)
            SetFocus(_content);
        return 0;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle already fitted to the new DPI, so nothing is scaled here.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(_window);
        return 0;
    default:
        return DefWindowProcW(_window, message, wParam, lParam);
    }
}

bool Win32Window::OnCreate()
{
    return true;
}

void Win32Window::OnDestroy() {}

} // namespace quorvane::host::win32
