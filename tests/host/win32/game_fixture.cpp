// The game detector's fixture: shows one plain top-level window and runs until it is closed (at most 60 s).
#include <windows.h>

namespace {

// Closing the window reaches this through DefWindowProcW, which answers WM_CLOSE by destroying the
// window. PostQuitMessage then makes GetMessageW return 0, which ends the loop in wWinMain.
LRESULT CALLBACK fixtureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = fixtureWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QuorvaneGameFixture";
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Fixture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                  100, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    // With no callback, the timer arrives as a WM_TIMER message in the loop below.
    SetTimer(window, 1, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Destroying the window sends WM_DESTROY, so the time limit ends the program the same way
        // as closing it.
        if (message.message == WM_TIMER)
            DestroyWindow(window);
        DispatchMessageW(&message);
    }
    return 0;
}
