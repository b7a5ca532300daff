// The game detector's Windows side: the desktop's top-level windows, process image paths, product names from
// version resources, icons encoded as PNG, and Steam's registry values and files, every file opened only when
// it is a plain local file reached without links or reparse points.
#pragma once

#include "game_activity.h"
#include "steam_library.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::host::win32 {

namespace detection = quorvane_game_activity;

// "x:\..." of 7..32,767 units on a fixed or removable drive, every folder on the way and the file itself
// existing and being no reparse point, offline or cloud-recalled file.
bool IsSafeLocalPath(const std::u16string& path);
// Opens a file or folder of a safe local path without following a link, and only when the handle's final
// path is the same path; INVALID_HANDLE_VALUE otherwise.
HANDLE OpenVerified(const std::u16string& path, DWORD access);
// The icon as PNG bytes (1..256 pixels a side, at most 256 KiB); none on any failure. Needs COM.
std::optional<std::vector<std::uint8_t>> EncodeIconPng(HICON icon);

class WindowsSteamFiles final : public detection::SteamFileAccess {
public:
    bool IsRegularFile(const std::u16string& path) override;
    std::optional<std::u16string> SteamRoot() override;
    std::optional<std::string> ReadFile(const std::u16string& path, std::size_t maximum) override;
    std::optional<std::vector<std::u16string>> ListManifests(const std::u16string& steamapps,
                                                             std::size_t maximum) override;
    std::optional<detection::FileStat> FileStamp(const std::u16string& path) override;
    std::uint64_t NowMs() override;
};

// Joins the multithreaded COM apartment of the thread that creates it, and leaves it when destroyed.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool _joined = false;
};

// Built on the detector's worker thread.
class WindowsSystemAccess final : public detection::SystemAccess {
public:
    WindowsSystemAccess();
    bool EnumerateWindows(detection::WindowList& out) override;
    void BeginScan() override;
    std::optional<std::u16string> ProcessImagePath(std::uint32_t processId) override;
    std::u16string ProductName(const std::u16string& imagePath) override;
    std::vector<std::uint8_t> IconPng(const std::u16string& imagePath) override;
    std::optional<std::uint32_t> SteamAppIdFor(const std::u16string& imagePath) override;

private:
    ComApartment _apartment;  // first in, last out: the icons' imaging objects need it
    detection::SteamResolver _steam;
};

} // namespace quorvane::host::win32
