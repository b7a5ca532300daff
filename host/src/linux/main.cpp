// quorvane_native on Linux.
#include "linux_host_platform.h"

#include <QApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Fixed allocator thresholds. By default glibc raises both after a large block is freed (up to 32 MiB
    // served from the heap and 64 MiB of free heap kept): after a room's reply of several megabytes, the heap
    // kept what the reply and the room's opening had freed, 20 MiB more resident with 10,000 messages open.
    // Blocks from 256 KiB on are mapped and unmapped on their own, and free heap past 1 MiB goes back.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
    // The application receives the command line unchanged, before Qt takes its own options out of it.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::host::linux_host::LinuxHostPlatform platform(std::move(arguments),
                                                           quorvane::host::linkedPaneweaveApi());
    return quorvane::host::runHost(platform);
}
