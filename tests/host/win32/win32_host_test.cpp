// The Windows host under Wine: the named mutex and the WM_COPYDATA hand-over between two processes, the
// command line's conversion, the main window's close, tray commands and orderly quit, and a failed start.
#include "fake_plugin.h"
#include "test_paths.h"
#include "win32_host_platform.h"

#include "invites.h"

#include "core/app_version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane::host;
using namespace quorvane::host::win32;

namespace {

using wine_test::besideThisTest;

// Starts a program beside this test with the arguments and pumps this thread's messages until it ends; its
// exit code. By default the test's child; the real program (linked against a plug-in without engine) else.
// Starts the test's child program with the arguments (in the given working folder); its process, or none.
std::optional<PROCESS_INFORMATION> startChild(const std::wstring& arguments,
                                              const wchar_t* program = L"quorvane_host_wine_child.exe",
                                              const wchar_t* folder = nullptr)
{
    const std::wstring exe = besideThisTest(program);
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                        &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    return process;
}

DWORD runChild(const std::wstring& arguments, const wchar_t* program = L"quorvane_host_wine_child.exe",
               const wchar_t* folder = nullptr)
{
    const std::optional<PROCESS_INFORMATION> started = startChild(arguments, program, folder);
    if (!started)
        return 1000;
    PROCESS_INFORMATION process = *started;
    const DWORD deadline = GetTickCount() + 20000;
    for (;;) {
        const DWORD now = GetTickCount();
        if (now >= deadline)
            break;
        const DWORD wait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, deadline - now, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DWORD code = 1001;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

LRESULT sendCopyData(HWND window, const std::vector<std::uint8_t>& payload, ULONG_PTR tag = inviteCopyDataTag)
{
    COPYDATASTRUCT data{};
    data.dwData = tag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<std::uint8_t*>(payload.data());
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// A text of a program's version information, looked up as the update helpers' reader does: under the first
// language and code page the translation table names.
std::wstring versionText(const std::wstring& program, const wchar_t* name)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<std::uint8_t> block(size, 0);
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, block.data()))
        return L"<no version information>";
    struct Language
    {
        WORD language;
        WORD codePage;
    };
    void* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &bytes) || bytes < sizeof(Language))
        return L"<no translation>";
    const Language first = *static_cast<const Language*>(translations);
    wchar_t query[96];
    std::swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", first.language, first.codePage, name);
    void* text = nullptr;
    UINT units = 0;
    if (!VerQueryValueW(block.data(), query, &text, &units) || !text)
        return L"<none>";
    return static_cast<const wchar_t*>(text);
}

} // namespace

TEST(Win32Host, TheProgramNamesItselfAndItsVersionForTheUpdateHelpers)
{
    const std::wstring program = besideThisTest(L"quorvane_native_wine.exe");
    EXPECT_EQ(versionText(program, L"ProductName"), L"Quorvane");
    const std::wstring version = versionText(program, L"ProductVersion");
    const std::string installed = qv::kInstalledVersion;
    // The application's version, then "+" and the build number.
    EXPECT_EQ(version.substr(0, version.find(L'+')), std::wstring(installed.begin(), installed.end()));
    ASSERT_NE(version.find(L'+'), std::wstring::npos);
    EXPECT_GT(version.size(), version.find(L'+') + 1);
}

TEST(Win32Host, ArgumentWithAnUnpairedSurrogateBecomesEmptyAtItsPlace)
{
    std::wstring arguments = L"args a ";
    arguments.push_back(static_cast<wchar_t>(0xD800));
    arguments += L" b";
    EXPECT_EQ(runChild(arguments), 0u);
}

TEST(Win32Host, SecondStartHandsOverThroughTheMutexAndTheWindow)
{
    Win32HostPlatform platform(wine_test::FakePlugin::api());
    ASSERT_EQ(platform.acquireSingleInstance(), InstanceLock::first);
    platform.constructMainWindow(makeEngineProject({}));
    ASSERT_TRUE(platform.createMainWindow("Quorvane", 10, 10, 1280, 720));
    HWND window = platform.mainWindow()->GetHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));  // created hidden
    EXPECT_EQ(GetParent(wine_test::FakePlugin::view), window);

    EXPECT_EQ(runChild(L"second quorvane://invite/abc quorvane://invite/second2 quorvane://invite/third3"), 0u);
    EXPECT_EQ(platform.mainWindow()->core().pendingInvites().tokens(), std::vector<std::string>{"second2"});
    EXPECT_TRUE(IsWindowVisible(window));  // activated

    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(runChild(L"second quorvane://invite/second2"), 0u);
    EXPECT_EQ(platform.mainWindow()->core().pendingInvites().tokens().size(), 1u);
    EXPECT_TRUE(IsWindowVisible(window));

    // The real program as a second start.
    EXPECT_EQ(runChild(L"quorvane://invite/real33", L"quorvane_native_wine.exe"), 0u);
    EXPECT_EQ(platform.mainWindow()->core().pendingInvites().tokens(),
              (std::vector<std::string>{"second2", "real33"}));

    // The window's own checks of the payload.
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(sendCopyData(window, std::vector<std::uint8_t>(34, 'a')), 0);
    EXPECT_EQ(sendCopyData(window, CopyDataInvitePayload("abcdef"), 0x51564932), 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(sendCopyData(window, CopyDataInvitePayload("study:" + std::string(64, 'f'))), TRUE);
    EXPECT_EQ(platform.mainWindow()->core().pendingInvites().tokens().size(), 3u);

    // Closing keeps the window; the tray's quit command ends the loop.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(!IsWindowVisible(window) || IsIconic(window));
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(trayQuitCommand, 0), 0);
    platform.runEventLoop();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(platform.mainWindow()->core().channelsOpen());

    platform.destroyMainWindow();
    platform.releaseSingleInstance();
}

TEST(Win32Host, NoEngineMeansExitCodeOne)
{
    // The real program, whose plug-in gives no engine, as the first instance.
    EXPECT_EQ(runChild(L"quorvane://invite/abcdef", L"quorvane_native_wine.exe"), 1u);

    wine_test::FakePlugin::engineFails = true;
    Win32HostPlatform platform(wine_test::FakePlugin::api());
    EXPECT_EQ(runHost(platform), 1);
    wine_test::FakePlugin::engineFails = false;
}

TEST(Win32Host, WaitForProcessEndsWithTheProcess)
{
    Win32HostPlatform platform(wine_test::FakePlugin::api());
    const std::optional<PROCESS_INFORMATION> child = startChild(L"sleep 300");
    ASSERT_TRUE(child.has_value());
    const auto start = std::chrono::steady_clock::now();
    platform.waitForProcess(child->dwProcessId, 20000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(child->hProcess, &code);
    EXPECT_EQ(code, 0u);  // it had ended when the wait returned

    const auto again = std::chrono::steady_clock::now();
    platform.waitForProcess(child->dwProcessId, 20000);  // ended: no wait
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(2));
    CloseHandle(child->hProcess);
}

TEST(Win32Host, RestartedInstanceWaitsForItsPredecessorBeforeTakingTheLock)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp, length) + L"qv-restart-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring result = folder + L"\\restarted.txt";
    DeleteFileW(result.c_str());

    // The predecessor holds the lock for 1.5 s after starting its successor; a successor that did not
    // wait would find the lock taken and hand over (exit 0).
    EXPECT_EQ(runChild(L"restart", L"quorvane_host_wine_child.exe", folder.c_str()), 0u);
    std::string code;
    for (int i = 0; i < 2000 && code.empty(); ++i) {
        Sleep(10);
        std::ifstream(result.c_str(), std::ios::binary) >> code;
    }
    EXPECT_EQ(code, "1");  // the first instance, whose engine then failed
    DeleteFileW(result.c_str());
    RemoveDirectoryW(folder.c_str());
}
