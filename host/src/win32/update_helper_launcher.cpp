/*
 * Starts one helper process per launch and holds its handle in a map keyed by process id, which is
 * what later state queries read. A launch goes through validation, choice of the program, then
 * either the shell's elevation path or a direct process creation, and both paths end in the same
 * map. The handles belong to this object until they are closed together, at the latest on
 * destruction.
 */
#include "update_helper_launcher.h"

#include <shellapi.h>

namespace quorvane::host::win32 {

namespace {

std::wstring helperWide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The system's PowerShell, from the system folder (never from the search path).
std::optional<std::wstring> powerShellPath(DWORD& error)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // On a short buffer the call returns the size it needs instead of a written path, so a length
    // of MAX_PATH or more means the folder text is unusable.
    if (length == 0 || length >= MAX_PATH) {
        error = GetLastError();
        return std::nullopt;
    }
    return std::wstring(folder, length) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

} // namespace

UpdateHelperLauncher::UpdateHelperLauncher(std::wstring program) : _program(std::move(program)) {}

UpdateHelperLauncher::~UpdateHelperLauncher()
{
    closeAll();
}

// Closing a handle does not end its process: a helper still running carries on, but its id is
// unknown to status from here on.
void UpdateHelperLauncher::closeAll()
{
    for (const auto& [id, process] : _processes)
        CloseHandle(process);
    _processes.clear();
}

// Takes ownership of the handle, whether the id is new or already in the map.
void UpdateHelperLauncher::keep(DWORD processId, HANDLE process)
{
    const auto it = _processes.find(processId);
    if (it != _processes.end()) {
        // The id was reused by a new process: the older handle goes.
        CloseHandle(it->second);
        it->second = process;
        return;
    }
    _processes.emplace(processId, process);
}

UpdateHelperLaunch UpdateHelperLauncher::launch(HWND owner, const std::u16string& command,
                                                const std::u16string& directory, bool administrator)
{
    if (!IsValidUpdateLaunch(command, directory))
        return UpdateHelperLaunch{0, errorInvalidParameter};

    DWORD error = 0;
    std::wstring program = _program;
    if (program.empty()) {
        const auto path = powerShellPath(error);
        if (!path)
            return UpdateHelperLaunch{0, error};
        program = *path;
    }
    const std::wstring parameters = helperWide(UpdateHelperParameters(command));
    const std::wstring folder = helperWide(directory);

    HANDLE process = nullptr;
    DWORD processId = 0;
    if (administrator) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // SEE_MASK_NOCLOSEPROCESS makes the shell hand back the process handle that status depends
        // on; SEE_MASK_NOASYNC makes the call finish its work before it returns.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
        info.hwnd = owner;
        info.lpVerb = L"runas";
        info.lpFile = program.c_str();
        info.lpParameters = parameters.c_str();
        info.lpDirectory = folder.c_str();
        info.nShow = SW_HIDE;
        if (!ShellExecuteExW(&info))
            return UpdateHelperLaunch{0, GetLastError()};
        // The shell can report success without having created a process, and then there is nothing
        // to keep.
        if (!info.hProcess)
            return UpdateHelperLaunch{0, errorInvalidHandle};
        process = info.hProcess;
        processId = GetProcessId(process);
    } else {
        // CreateProcessW may write into its command line, hence the mutable string. The program is
        // quoted as the first argument here, while the shell path above takes it separately from
        // the parameters.
        std::wstring commandLine = helperWide(QuoteWindowsArgument(std::u16string(program.begin(), program.end())));
        commandLine += L' ';
        commandLine += parameters;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            folder.c_str(), &startup, &started))
            return UpdateHelperLaunch{0, GetLastError()};
        CloseHandle(started.hThread);
        process = started.hProcess;
        processId = started.dwProcessId;
    }
    // Id 0 stands for failure in the result, so such a process is given up and its handle closed.
    if (processId == 0) {
        CloseHandle(process);
        return UpdateHelperLaunch{0, errorInvalidHandle};
    }
    keep(processId, process);
    return UpdateHelperLaunch{processId, 0};
}

std::optional<UpdateHelperProcess> UpdateHelperLauncher::status(std::uint32_t processId) const
{
    const auto it = _processes.find(processId);
    if (it == _processes.end())
        return std::nullopt;
    // A timeout of 0 only polls, so the caller never waits for the helper.
    const DWORD wait = WaitForSingleObject(it->second, 0);
    // The wait decides whether it runs, not the exit code: a helper that ended with 259, the
    // system's "still active" value, is still reported as ended.
    if (wait == WAIT_TIMEOUT)
        return UpdateHelperProcess{true, stillActiveExitCode};
    if (wait != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(it->second, &exitCode))
        return std::nullopt;
    return UpdateHelperProcess{false, static_cast<std::int64_t>(exitCode)};
}

} // namespace quorvane::host::win32
