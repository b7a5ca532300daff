// The game detector's Linux side. The detector's rules speak of drive-letter paths, so a POSIX path is seen
// as drive Z: ("/home/a/x.exe" is "Z:\home\a\x.exe"), and the way back finds each lower-cased component again
// in its folder (the exact name first, else the one entry equal to it when lower-cased). No link is followed
// on the way. Processes come from /proc: those of this user whose executable is a ".exe" file, or which Wine
// runs (Wine names the Windows program in the first argument, "C:\Games\x.exe", on a drive of its prefix).
// The desktop's windows, the foreground one and the windows' icons come from the X server's window manager
// hints; without them every such process counts and none has an icon. Steam's folders are those under the
// home folder.
#pragma once

#include "game_activity.h"
#include "steam_library.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvane::host::linux_host {

namespace detection = quorvane_game_activity;

// "/a/b" → "Z:\a\b"; empty for a relative path, invalid UTF-8 or a backslash in a name.
std::u16string PosixToDrivePath(const std::string& path);
// A folder as Steam lists it here ("/home/a/Games") in the drive-letter form; empty when it is no such path.
std::u16string ListedLinuxFolder(std::u16string_view listed);
// "z:\a\b" (normalised) → the existing "/A/b" it names, found without following links; none otherwise.
std::optional<std::string> DrivePathToPosix(const std::u16string& path);

class LinuxSteamFiles final : public detection::SteamFileAccess {
public:
    // `home`: the folder whose ".local/share/Steam" (or ".steam/steam", or the Flatpak's) is Steam's.
    explicit LinuxSteamFiles(std::string home);
    bool IsRegularFile(const std::u16string& path) override;
    std::optional<std::u16string> SteamRoot() override;
    std::optional<std::string> ReadFile(const std::u16string& path, std::size_t maximum) override;
    std::optional<std::vector<std::u16string>> ListManifests(const std::u16string& steamapps,
                                                             std::size_t maximum) override;
    std::optional<detection::FileStat> FileStamp(const std::u16string& path) override;
    std::uint64_t NowMs() override;

private:
    std::string _home;
};

// What the desktop shows: the foreground window's process, the processes of its top-level windows in the
// window manager's order, and a window's icon.
struct DesktopWindows {
    std::uint32_t foregroundProcessId = 0;
    // None when the desktop cannot list its windows (no display, no window manager).
    std::optional<std::vector<std::uint32_t>> windowProcesses;
};

// One icon picture of a window: ARGB pixels, row by row.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

class DesktopWindowSource {
public:
    virtual ~DesktopWindowSource() = default;
    virtual DesktopWindows Read() = 0;
    // The pictures of the icon of the process's first window of the last Read; empty when none.
    virtual std::vector<WindowIcon> Icons(std::uint32_t processId) = 0;
};

// The X server's window manager hints (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, _NET_WM_PID, _NET_WM_ICON).
class X11Desktop final : public DesktopWindowSource {
public:
    X11Desktop();
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;
    DesktopWindows Read() override;
    std::vector<WindowIcon> Icons(std::uint32_t processId) override;

private:
    struct Connection;
    bool connect();
    std::unique_ptr<Connection> _connection;
};

// The picture the detector hands over for a window's icon: the largest one of at most 256 × 256 pixels as a
// PNG of at most 262,144 bytes; empty when there is none.
std::vector<std::uint8_t> WindowIconPng(const std::vector<WindowIcon>& icons);

// Built on the detector's worker thread.
class LinuxSystemAccess final : public detection::SystemAccess {
public:
    // `proc`: the process folder ("/proc"); `desktop`: the windows (the X server's when none is given).
    LinuxSystemAccess(std::string home, std::string proc = "/proc", std::unique_ptr<DesktopWindowSource> desktop = {});
    bool EnumerateWindows(detection::WindowList& out) override;
    void BeginScan() override;
    std::optional<std::u16string> ProcessImagePath(std::uint32_t processId) override;
    // Linux executables carry no version information: the executable's name is shown.
    std::u16string ProductName(const std::u16string&) override { return {}; }
    // The icon of the window of the process that runs this image, as the window manager shows it.
    std::vector<std::uint8_t> IconPng(const std::u16string& imagePath) override;
    std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& imagePath) override;

private:
    std::string _home;
    std::string _proc;
    std::unique_ptr<DesktopWindowSource> _desktop;
    // The process each image path was last read for, so that its window gives the icon.
    std::unordered_map<std::u16string, std::uint32_t> _imageProcesses;
    detection::SteamResolver _steam;
};

} // namespace quorvane::host::linux_host
