// quorvane_native on Linux.
#include "linux_host_platform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The application receives the command line unchanged, before Qt takes its own options out of it.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::host::linux_host::LinuxHostPlatform platform(std::move(arguments),
                                                           quorvane::host::linkedPaneweaveApi());
    return quorvane::host::runHost(platform);
}
