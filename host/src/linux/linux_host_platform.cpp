#include "linux_host_platform.h"

#include "host_text.h"
#include "invites.h"
#include "start_heap.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace quorvane::host::linux_host {

LinuxHostPlatform::LinuxHostPlatform(std::vector<std::string> arguments, PaneweaveHostApi api)
    : _arguments(std::move(arguments)), _api(api)
{
}

LinuxHostPlatform::~LinuxHostPlatform()
{
    destroyMainWindow();
}

std::vector<std::string> LinuxHostPlatform::arguments()
{
    std::vector<std::string> out;
    out.reserve(_arguments.size());
    for (const std::string& argument : _arguments)
        out.push_back(Utf8OrEmpty(argument));
    return out;
}

std::uint32_t LinuxHostPlatform::processId()
{
    return static_cast<std::uint32_t>(::getpid());
}

void LinuxHostPlatform::waitForProcess(std::uint32_t processId, std::uint32_t timeoutMs)
{
    const auto pid = static_cast<pid_t>(processId);
    if (pid <= 0)
        return;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&entry, 1, static_cast<int>(timeoutMs));
        } while (rc < 0 && errno == EINTR);
        ::close(fd);
        return;
    }
    if (errno == ESRCH)
        return;
    // Kernels without process descriptors: look every 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::kill(pid, 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

quorvane::host::InstanceLock LinuxHostPlatform::acquireSingleInstance()
{
    return _lock.acquire();
}

void LinuxHostPlatform::handOverInvite(const std::vector<std::uint8_t>& payload)
{
    sendHandOverFrame(inviteCopyDataTag, payload);
}

void LinuxHostPlatform::broadcastActivation()
{
    sendHandOverFrame(activationTag, {});
}

void LinuxHostPlatform::releaseSingleInstance()
{
    _lock.release();
}

void LinuxHostPlatform::constructMainWindow(const engine::EngineProject& project)
{
    _window = std::make_unique<LinuxMainWindow>(project, _api);
    // The heap the rest of the start fills up to the first pages, mapped in one call. No bus connection comes
    // before the first frame (the tray icon waits for it): where no session bus runs, the first connection
    // forks to launch one, and every page written before a fork faults again at its next write.
    prefillStartHeap();
}

void LinuxHostPlatform::queuePendingInvite(const std::string& token)
{
    if (_window)
        _window->core().QueuePendingInvite(token);
}

bool LinuxHostPlatform::createMainWindow(const std::string& title, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height)
{
    if (!_window || !_window->create(QString::fromStdString(title), x, y, width, height))
        return false;
    // A second start reaches the window from now on.
    LinuxMainWindow* window = _window.get();
    _server = std::make_unique<HandOverServer>([window](const HandOverFrame& frame) {
        if (frame.tag == activationTag) {
            window->core().activateWindow();
            return true;
        }
        return window->core().handleCopyData(frame.tag, frame.payload.data(), frame.payload.size());
    });
    _server->listen();
    return true;
}

void LinuxHostPlatform::runEventLoop()
{
    QCoreApplication::exec();
}

void LinuxHostPlatform::destroyMainWindow()
{
    _server.reset();
    _window.reset();
}

} // namespace quorvane::host::linux_host
