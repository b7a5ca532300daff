// A second process for the Windows host's tests.
//   host_child second [arguments...]  runs the host's start-up (a second start hands over and exits 0)
//   host_child args ...               exits 0 when the split and converted arguments are "args", "a", "", "b"
#include "fake_plugin.h"
#include "win32_host_platform.h"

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
    if (arguments[0] == "args")
        return arguments == std::vector<std::string>{"args", "a", "", "b"} ? 0 : 1;
    return 2;
}
