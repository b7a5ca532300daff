/*
 * Reads two accessibility settings from Windows and tells one listener when they may have changed.
 * No flag is cached: flags() asks the system at each call. The first watch() with a callback
 * creates a hidden window; a settings broadcast reaches its procedure, which finds the object
 * through the window's user data and runs the callback.
 */
#include "ui/foundation/system_animation_setting.h"

#include <windows.h>

namespace {

constexpr wchar_t watcherClass[] = L"QuorvaneMotionSettingWatcher";

// Client-area animations switched off, and a screen reader running. A hidden top-level window hears the
// system's WM_SETTINGCHANGE broadcast (a message-only window would not); the UI thread's message loop
// delivers it.
class WindowsAnimationSetting final : public SystemAnimationSetting {
public:
    ~WindowsAnimationSetting() override
    {
        if (_window)
            DestroyWindow(_window);
    }

    SystemMotionFlags flags() const override
    {
        SystemMotionFlags flags;
        // Each result is used only when its query succeeds, so a failed query leaves that flag
        // false and motion is not reduced because of it.
        BOOL animations = TRUE;
        if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
            flags.disableAnimations = animations == FALSE;
        BOOL screenReader = FALSE;
        if (SystemParametersInfoW(SPI_GETSCREENREADER, 0, &screenReader, 0))
            flags.accessibleNavigation = screenReader != FALSE;
        return flags;
    }

    void watch(std::function<void()> changed) override
    {
        _changed = std::move(changed);
        // The window is made once and kept. An empty callback only silences it, and a failed
        // creation is tried again at the next watch().
        if (_changed && !_window)
            _window = createWatcher();
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_SETTINGCHANGE) {
            // Null for messages that arrive during CreateWindowExW, because the pointer is stored
            // only after that call returns.
            auto* self = reinterpret_cast<WindowsAnimationSetting*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            // The message is not filtered by setting, so the callback also runs for unrelated
            // changes and the listener has to compare flags.
            if (self && self->_changed)
                self->_changed();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND createWatcher()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WindowsAnimationSetting::procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = watcherClass;
        // Already registered by an earlier watcher of this process: the class is the same.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, watcherClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      instance, nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return window;
    }

    std::function<void()> _changed;
    HWND _window = nullptr;
};

} // namespace

SystemAnimationSetting& SystemAnimationSetting::platform()
{
    // Built at the first call and shared by later ones, so a new watch() replaces the callback of
    // an earlier caller.
    static WindowsAnimationSetting setting;
    return setting;
}
