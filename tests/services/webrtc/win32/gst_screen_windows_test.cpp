// The monitors and windows offered for sharing on Windows: a shown, titled window of this process is listed
// under its UTF-8 title after the monitors; a hidden one and a tool palette are not.
#include "services/webrtc/gst/gst_screen_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace {

using qv::webrtc::gst::listWindowsCaptureSources;
using qv::webrtc::gst::WindowsCaptureSource;

// Creates a 320x200 top-level window and returns its handle, null if creation failed. The caller
// owns the window and must destroy it.
HWND testWindow(const wchar_t* title, bool shown, DWORD extraStyle = 0)
{
    // The static initialiser registers the class once per process; registering the same name again
    // would fail, and later calls only need the class to exist.
    static ATOM windowClass = [] {
        WNDCLASSW definition{};
        definition.lpfnWndProc = DefWindowProcW;
        definition.hInstance = GetModuleHandleW(nullptr);
        definition.lpszClassName = L"QuorvaneShareTest";
        return RegisterClassW(&definition);
    }();
    (void)windowClass;
    HWND window = CreateWindowExW(extraStyle, L"QuorvaneShareTest", title, WS_OVERLAPPEDWINDOW, 10, 10, 320, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Shown without activation, so the test does not take the focus from the window in use.
    if (window && shown)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

// The result points into the caller's vector, so it is valid only while that vector lives
// unchanged; null means no source has this name.
const WindowsCaptureSource* byName(const std::vector<WindowsCaptureSource>& sources, const std::string& name)
{
    const auto found = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.name == name; });
    return found == sources.end() ? nullptr : &*found;
}

TEST(WindowsCaptureSources, ListsMonitorsThenShownTitledWindows)
{
    HWND shown = testWindow(L"Partage d\u2019essai \u00e9t\u00e9", true);
    HWND hidden = testWindow(L"Fen\u00eatre cach\u00e9e", false);
    // Shown and titled like the first window, so only the tool window style can keep it off the
    // list.
    HWND palette = testWindow(L"Palette", true, WS_EX_TOOLWINDOW);
    ASSERT_TRUE(shown && hidden && palette);

    const auto sources = listWindowsCaptureSources();
    // The literal is split after \x99 because the following e is a hexadecimal digit and would be
    // read as part of the escape.
    const WindowsCaptureSource* window = byName(sources, "Partage d\xE2\x80\x99" "essai \xC3\xA9t\xC3\xA9");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->screen);
    // The id carries the handle in decimal, the same value as the target's handle.
    EXPECT_EQ(window->id, "window:" + std::to_string(reinterpret_cast<std::uintptr_t>(shown)));
    EXPECT_EQ(window->target.handle, std::uint64_t(reinterpret_cast<std::uintptr_t>(shown)));
    EXPECT_EQ(window->target.width, 320);
    EXPECT_EQ(byName(sources, "Fen\xC3\xAAtre cach\xC3\xA9" "e"), nullptr);
    EXPECT_EQ(byName(sources, "Palette"), nullptr);

    // Monitors come first, each with an id, a name and a size.
    const auto firstWindow = std::find_if(sources.begin(), sources.end(), [](const auto& s) { return !s.screen; });
    // Nothing after the first window may be a monitor, which proves the two groups are not
    // interleaved.
    EXPECT_TRUE(std::all_of(firstWindow, sources.end(), [](const auto& s) { return !s.screen; }));
    for (auto it = sources.begin(); it != firstWindow; ++it) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        EXPECT_EQ(it->id.rfind("screen:", 0), 0u);
        EXPECT_FALSE(it->name.empty());
        EXPECT_GT(it->target.width, 0);
    }
    for (HWND w : {shown, hidden, palette})
        DestroyWindow(w);
}

} // namespace
