// A second process for the Windows host's tests.
//   host_child second [arguments...]  runs the host's start-up (a second start hands over and exits 0)
//   host_child args ...               exits 0 when the split and converted arguments are "args", "a", "", "b"
//   host_child -NoLogo -NoProfile -NonInteractive -Command <text>
//                                     stands in for the update helper's PowerShell: waits (at most 20 s) for
//                                     the file "go" in its working folder, writes <text> to "argument.txt"
//                                     there and exits 3
#include "fake_plugin.h"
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
    if (arguments[0] == "args")
        return arguments == std::vector<std::string>{"args", "a", "", "b"} ? 0 : 1;
    return 2;
}
