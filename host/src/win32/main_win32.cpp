// quorvane_native on Windows: a GUI program with its own message loop.
#include "win32_host_platform.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    quorvane::host::win32::Win32HostPlatform platform(quorvane::host::linkedPaneweaveApi());
    return quorvane::host::runHost(platform);
}
