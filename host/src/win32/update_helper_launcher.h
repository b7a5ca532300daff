// Starts the update scripts through Windows PowerShell, with or without the system's authorisation, and
// keeps the handle of every process it started so that their state can be asked by process id.
#pragma once

#include "lifecycle_channel.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorvane::host::win32 {

class UpdateHelperLauncher {
public:
    // program: the program to start in place of the system's PowerShell (tests); empty for PowerShell.
    explicit UpdateHelperLauncher(std::wstring program = {});
    ~UpdateHelperLauncher();
    UpdateHelperLauncher(const UpdateHelperLauncher&) = delete;
    UpdateHelperLauncher& operator=(const UpdateHelperLauncher&) = delete;

    // Starts the command (UTF-16) in the working folder; owner is the window that owns the authorisation
    // prompt. The process id and 0, or 0 and a Windows error code (87 for a refused command or folder, 1223
    // when the user refuses the authorisation).
    UpdateHelperLaunch launch(HWND owner, const std::u16string& command, const std::u16string& directory,
                              bool administrator);
    // A process started here: running, or ended with its exit code; none when it is unknown or its state
    // cannot be read. Ended processes stay known until closeAll.
    std::optional<UpdateHelperProcess> status(std::uint32_t processId) const;
    // Closes every process handle.
    void closeAll();

private:
    void keep(DWORD processId, HANDLE process);

    std::wstring _program;
    std::map<std::uint32_t, HANDLE> _processes;
};

} // namespace quorvane::host::win32
