// A second process for the Windows host's tests.
//   host_child second [arguments...]  runs the host's start-up (a second start hands over and exits 0)
//   host_child args ...               exits 0 when the split and converted arguments are "args", "a", "", "b"
//   host_child -NoLogo -NoProfile -NonInteractive -Command <text>
//                                     stands in for the update helper's PowerShell: waits (at most 20 s) for
//                                     the file "go" in its working folder, writes <text> to "argument.txt"
//                                     there and exits 3
//   host_child sleep <ms>             exits 0 after that long
//   host_child restart                holds the single-instance lock, starts its successor with the restart
//                                     flag, and ends 1.5 s later
//   host_child --quorvane-restart-after-pid=<pid>
//                                     the successor: runs the host's start-up with an engine that fails
//                                     (exit 1 once it is the first instance, 0 had it handed over) and
//                                     writes that exit code to "restarted.txt" in its working folder
#include "fake_plugin.h"
#include "restart_flag.h"
#include "win32_host_platform.h"

#include <fstream>
#include <string>
#include <vector>

int main()
{
    const std::vector<std::string> arguments = quorvane::host::win32::Utf8CommandLineArguments();
    if (arguments.empty())
        return 2;
    if (arguments[0] == "second") {
        quorvane::host::win32::Win32HostPlatform platform(wine_test::FakePlugin::api());
        return quorvane::host::runHost(platform);
    }
    if (arguments[0] == "-NoLogo") {
        if (arguments.size() != 5 || arguments[1] != "-NoProfile" || arguments[2] != "-NonInteractive" ||
            arguments[3] != "-Command")
            return 4;
        for (int i = 0; i < 2000 && GetFileAttributesW(L"go") == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(10);
        std::ofstream(L"argument.txt", std::ios::binary) << arguments[4];
        return 3;
    }
    if (arguments[0] == "sleep" && arguments.size() == 2) {
        Sleep(static_cast<DWORD>(std::stoul(arguments[1])));
        return 0;
    }
    if (arguments[0] == "restart") {
        quorvane::host::win32::Win32HostPlatform platform(wine_test::FakePlugin::api());
        if (platform.acquireSingleInstance() != quorvane::host::InstanceLock::first)
            return 5;
        if (!quorvane::host::win32::StartRestartedInstance())
            return 6;
        Sleep(1500);
        platform.releaseSingleInstance();
        return 0;
    }
    if (arguments[0].rfind(quorvane::host::restartFlagPrefix, 0) == 0) {
        wine_test::FakePlugin::engineFails = true;
        quorvane::host::win32::Win32HostPlatform platform(wine_test::FakePlugin::api());
        const int code = quorvane::host::runHost(platform);
        std::ofstream(L"restarted.txt", std::ios::binary) << code;
        return code;
    }
    if (arguments[0] == "args")
        return arguments == std::vector<std::string>{"args", "a", "", "b"} ? 0 : 1;
    return 2;
}
