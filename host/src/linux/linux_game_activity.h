// The game detector's Linux side. The detector's rules speak of drive-letter paths, so a POSIX path is seen
// as drive Z: ("/home/a/x.exe" is "Z:\home\a\x.exe"), and the way back finds each lower-cased component again
// in its folder (the exact name first, else the one entry equal to it when lower-cased). No link is followed
// on the way. Processes come from /proc (those of this user whose executable is a ".exe" file), the
// foreground one from the X server's active window; Steam's folders are those under the home folder.
#pragma once

#include "game_activity.h"
#include "steam_library.h"

#include <memory>
#include <optional>
#include <string>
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

// The X server's active window's process; 0 without a display, an active window or its process id.
class ActiveWindowProcess {
public:
    ActiveWindowProcess();
    ~ActiveWindowProcess();
    ActiveWindowProcess(const ActiveWindowProcess&) = delete;
    ActiveWindowProcess& operator=(const ActiveWindowProcess&) = delete;
    std::uint32_t processId();

private:
    struct Connection;
    std::unique_ptr<Connection> _connection;
};

// Built on the detector's worker thread.
class LinuxSystemAccess final : public detection::SystemAccess {
public:
    // `proc`: the process folder ("/proc").
    LinuxSystemAccess(std::string home, std::string proc = "/proc");
    bool EnumerateWindows(detection::WindowList& out) override;
    void BeginScan() override;
    std::optional<std::u16string> ProcessImagePath(std::uint32_t processId) override;
    // Linux executables carry no product name or icon: the executable's name is shown.
    std::u16string ProductName(const std::u16string&) override { return {}; }
    std::vector<std::uint8_t> IconPng(const std::u16string&) override { return {}; }
    std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& imagePath) override;

private:
    std::string _proc;
    ActiveWindowProcess _foreground;
    detection::SteamResolver _steam;
};

} // namespace quorvane::host::linux_host
