// The generic top-level window of the host: registers the window class RUNNER_WIN32_WINDOW, creates the
// window scaled to the monitor's DPI, follows the light or dark title-bar setting and keeps one child window
// (the content) sized to its client area.
#pragma once

#include <windows.h>

#include <string>

namespace quorvane::host::win32 {

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden; origin and size are in 96-DPI units. Returns OnCreate's result.
    bool Create(const std::wstring& title, POINT origin, SIZE size);
    // Runs OnDestroy, destroys the window when it still exists and unregisters the class when no window
    // object is left.
    void Destroy();
    void AttachContent(HWND content);

    HWND GetHandle() const { return _window; }
    HWND GetContent() const { return _content; }
    RECT GetClientArea() const;
    void SetQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

protected:
    virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    bool _quitOnClose = false;
    HWND _window = nullptr;
    HWND _content = nullptr;
};

// Sets the window's dark title bar from the user's app-mode setting; nothing when it cannot be read.
void ApplyTitleBarTheme(HWND window);

} // namespace quorvane::host::win32
