// Start-up on Windows: the command line split by the shell, the named mutex, the WM_COPYDATA hand-over and
// the activation broadcast, the debug console, COM and the application identity, and the Win32 message loop.
#pragma once

#include "engine_window.h"

#include "startup.h"

#include <memory>

namespace quorvane::host::win32 {

// The AppUserModelID of the program (a build setting).
#ifndef QUORVANE_APP_USER_MODEL_ID
#define QUORVANE_APP_USER_MODEL_ID L"Quorvane.Desktop"
#endif

// The arguments after the program path, each converted with Utf16ToUtf8 (empty when it cannot be); empty
// when the command line cannot be split.
std::vector<std::string> Utf8CommandLineArguments();

class Win32HostPlatform final : public HostPlatform {
public:
    explicit Win32HostPlatform(PaneweaveHostApi api);
    ~Win32HostPlatform() override;

    std::vector<std::string> arguments() override;
    std::uint32_t processId() override;
    void waitForProcess(std::uint32_t processId, std::uint32_t timeoutMs) override;
    InstanceLock acquireSingleInstance() override;
    void handOverInvite(const std::vector<std::uint8_t>& payload) override;
    void broadcastActivation() override;
    void releaseSingleInstance() override;
    void prepareProcess() override;
    void endProcessPreparation() override;
    void constructMainWindow(const engine::EngineProject& project) override;
    void queuePendingInvite(const std::string& token) override;
    bool createMainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) override;
    void runEventLoop() override;
    void destroyMainWindow() override;

    EngineWindow* mainWindow() const { return _window.get(); }

private:
    PaneweaveHostApi _api;
    HANDLE _mutex = nullptr;
    std::unique_ptr<EngineWindow> _window;
};

} // namespace quorvane::host::win32
