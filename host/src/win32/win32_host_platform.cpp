/*
 * Carries out the host's start-up and shut-down steps with Win32 calls, keeping the named mutex
 * and the main window between them. The window comes up in stages: constructMainWindow makes the
 * object, createMainWindow gives it a real window, and runEventLoop pumps its messages. Before the
 * first stage queuePendingInvite does nothing and createMainWindow returns false. An instance that
 * acquireSingleInstance reports as second can pass its invite to the running window through
 * handOverInvite. prepareProcess and endProcessPreparation form a pair around COM and belong on
 * the same thread.
 */
#include "win32_host_platform.h"

#include "host_text.h"
#include "invites.h"
#include "main_window_core.h"
#include "restart_flag.h"

#include "quorvane_engine/engine.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shobjidl.h>

namespace quorvane::host::win32 {

namespace {

constexpr const wchar_t* mutexName = L"Local\\QuorvaneNative.SingleInstance";
constexpr DWORD handOverTimeoutMs = 2000;

void CreateDebugConsole()
{
    // Fails when the process already has a console; the streams then stay as they are.
    if (!AllocConsole())
        return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    QvEngineResyncOutputStreams();
}

std::wstring widen(const std::string& text)
{
    std::wstring out;
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and empty text measures 0 and gives an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0)
        return out;
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

} // namespace

std::vector<std::string> Utf8CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return arguments;
    for (int i = 1; i < count; ++i) {
        std::u16string_view argument(reinterpret_cast<const char16_t*>(argv[i]), wcslen(argv[i]));
        arguments.push_back(Utf16ToUtf8(argument));
    }
    // The strings and the pointer array are one block, freed only after every argument has been
    // copied out.
    LocalFree(argv);
    return arguments;
}

bool StartRestartedInstance()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return value equal to the buffer size means the path was cut off, so nothing is started
    // from it.
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring commandLine = L"\"";
    commandLine += path;
    commandLine += L"\" ";
    commandLine += widen(restartFlag(GetCurrentProcessId()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

Win32HostPlatform::Win32HostPlatform(PaneweaveHostApi api) : _api(api) {}

Win32HostPlatform::~Win32HostPlatform()
{
    // The window goes before the mutex, so an instance that then becomes first cannot find this
    // dying window.
    destroyMainWindow();
    releaseSingleInstance();
}

std::vector<std::string> Win32HostPlatform::arguments()
{
    return Utf8CommandLineArguments();
}

std::uint32_t Win32HostPlatform::processId()
{
    return GetCurrentProcessId();
}

void Win32HostPlatform::waitForProcess(std::uint32_t processId, std::uint32_t timeoutMs)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process)
        return;
    WaitForSingleObject(process, timeoutMs);
    CloseHandle(process);
}

InstanceLock Win32HostPlatform::acquireSingleInstance()
{
    // The mutex is never owned: the existence of its name is the signal, and the name lasts until
    // the last handle to it is closed.
    _mutex = CreateMutexW(nullptr, FALSE, mutexName);
    if (!_mutex)
        return InstanceLock::failed;
    return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceLock::second : InstanceLock::first;
}

void Win32HostPlatform::handOverInvite(const std::vector<std::uint8_t>& payload)
{
    HWND running = FindWindowW(L"RUNNER_WIN32_WINDOW", L"Quorvane");
    if (!running)
        return;
    // The system copies the payload across for the duration of the send, so this message must be
    // sent and not posted.
    COPYDATASTRUCT data{};
    data.dwData = inviteCopyDataTag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<std::uint8_t*>(payload.data());
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_BLOCK | SMTO_ABORTIFHUNG,
                        handOverTimeoutMs, &answer);
}

void Win32HostPlatform::broadcastActivation()
{
    if (const UINT message = activationMessage())
        PostMessageW(HWND_BROADCAST, message, 0, 0);
}

void Win32HostPlatform::releaseSingleInstance()
{
    if (_mutex) {
        CloseHandle(_mutex);
        _mutex = nullptr;
    }
}

void Win32HostPlatform::prepareProcess()
{
    // A console of its own is made only under a debugger and when the parent has none to share.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        CreateDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetCurrentProcessExplicitAppUserModelID(QUORVANE_APP_USER_MODEL_ID);
}

void Win32HostPlatform::endProcessPreparation()
{
    CoUninitialize();
}

void Win32HostPlatform::constructMainWindow(const engine::EngineProject& project)
{
    _window = std::make_unique<EngineWindow>(project, _api);
}

void Win32HostPlatform::queuePendingInvite(const std::string& token)
{
    if (_window)
        _window->QueuePendingInvite(token);
}

bool Win32HostPlatform::createMainWindow(const std::string& title, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height)
{
    if (!_window || !_window->Create(widen(title), POINT{x, y}, SIZE{width, height}))
        return false;
    // Closing the window therefore posts no WM_QUIT, and runEventLoop keeps running until
    // something else posts it.
    _window->SetQuitOnClose(false);
    return true;
}

void Win32HostPlatform::runEventLoop()
{
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32HostPlatform::destroyMainWindow()
{
    _window.reset();
}

} // namespace quorvane::host::win32
