/*
 * Lists the monitors and top-level application windows of the desktop as capture sources, each
 * with an id, a UTF-8 name and the rectangle it covers. listWindowsCaptureSources owns the vector
 * and passes its address through LPARAM to two Win32 enumerations, whose callbacks append to it.
 * Monitors are enumerated first, so they come before the windows in the result.
 */
#include "services/webrtc/gst/gst_screen_windows.h"

#include <windows.h>

#include <cstdint>

namespace qv::webrtc::gst {

namespace {

std::string utf8Of(const wchar_t* text, int length)
{
    if (length <= 0)
        return {};
    // With no output buffer this call only measures. The explicit length leaves the terminator out
    // of the count, so a title of "é" gives one wide character in and a size of 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto* sources = reinterpret_cast<std::vector<WindowsCaptureSource>*>(data);
    // cbSize tells GetMonitorInfoW that the extended structure is passed; with the size of the
    // plain one it would not fill szDevice.
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // TRUE skips this monitor and goes on; FALSE would end the whole enumeration.
    if (!GetMonitorInfoW(monitor, &info))
        return TRUE;
    const RECT& area = info.rcMonitor;
    const auto handle = std::uint64_t(reinterpret_cast<std::uintptr_t>(monitor));
    WindowsCaptureSource entry;
    entry.id = "screen:" + std::to_string(handle);
    entry.name = utf8Of(info.szDevice, int(wcslen(info.szDevice)));
    entry.screen = true;
    // Width and height come from the edges: a monitor to the left of the primary one, from -1920
    // to 0, gets x -1920 and width 1920.
    entry.target = {false, int(area.left), int(area.top), int(area.right - area.left), int(area.bottom - area.top), handle};
    sources->push_back(entry);
    return TRUE;
}

BOOL CALLBACK addWindow(HWND window, LPARAM data)
{
    auto* sources = reinterpret_cast<std::vector<WindowsCaptureSource>*>(data);
    // Shown application windows only: no owned dialogs, no tool palettes, no untitled helpers.
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER)
        || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        return TRUE;
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return TRUE;
    std::wstring title(size_t(length) + 1, L'\0');
    // The title may change after its length was read, so the count returned here is the one used.
    // A title that has become empty gives an empty name and the window is left out below.
    const int read = GetWindowTextW(window, title.data(), length + 1);
    RECT area{};
    GetWindowRect(window, &area);
    const auto handle = std::uint64_t(reinterpret_cast<std::uintptr_t>(window));
    WindowsCaptureSource entry;
    entry.id = "window:" + std::to_string(handle);
    entry.name = utf8Of(title.c_str(), read);
    entry.screen = false;
    entry.target = {true, int(area.left), int(area.top), int(area.right - area.left), int(area.bottom - area.top), handle};
    if (!entry.name.empty())
        sources->push_back(entry);
    return TRUE;
}

} // namespace

std::vector<WindowsCaptureSource> listWindowsCaptureSources()
{
    std::vector<WindowsCaptureSource> sources;
    EnumDisplayMonitors(nullptr, nullptr, &addMonitor, reinterpret_cast<LPARAM>(&sources));
    // Both enumerations run their callbacks before returning, so the address of the local vector
    // stays valid throughout.
    EnumWindows(&addWindow, reinterpret_cast<LPARAM>(&sources));
    return sources;
}

} // namespace qv::webrtc::gst
