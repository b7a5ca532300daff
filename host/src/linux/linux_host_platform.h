// Start-up on Linux: the command line as bytes, the lock file and local socket, the Qt event loop.
#pragma once

#include "linux_main_window.h"
#include "single_instance.h"
#include "startup.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane::host::linux_host {

class LinuxHostPlatform final : public HostPlatform {
public:
    // argv as main received it, before Qt takes its own options out.
    LinuxHostPlatform(std::vector<std::string> arguments, PaneweaveHostApi api);
    ~LinuxHostPlatform() override;

    std::vector<std::string> arguments() override;
    std::uint32_t processId() override;
    void waitForProcess(std::uint32_t processId, std::uint32_t timeoutMs) override;
    quorvane::host::InstanceLock acquireSingleInstance() override;
    void handOverInvite(const std::vector<std::uint8_t>& payload) override;
    void broadcastActivation() override;
    void releaseSingleInstance() override;
    void prepareProcess() override {}
    void endProcessPreparation() override {}
    void constructMainWindow(const engine::EngineProject& project) override;
    void queuePendingInvite(const std::string& token) override;
    bool createMainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) override;
    void runEventLoop() override;
    void destroyMainWindow() override;

    LinuxMainWindow* mainWindow() const { return _window.get(); }

private:
    std::vector<std::string> _arguments;
    PaneweaveHostApi _api;
    InstanceLock _lock;
    std::unique_ptr<LinuxMainWindow> _window;
    std::unique_ptr<HandOverServer> _server;
};

} // namespace quorvane::host::linux_host
