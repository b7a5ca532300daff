// The host program's start-up order, shared by every platform: the restart wait, the single-instance
// decision and hand-over, the engine project, the main window (created hidden) and the event loop.
#pragma once

#include "quorvane_engine/engine_project.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::host {

enum class InstanceLock { failed, first, second };

// What start-up asks of the platform, in the order it asks.
class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    // The arguments after the program path, UTF-8 (an argument that cannot be converted is empty). Read
    // afresh on every call.
    virtual std::vector<std::string> arguments() = 0;
    virtual std::uint32_t processId() = 0;
    // Waits for the process to end, at most timeoutMs; returns at once when it cannot be opened.
    virtual void waitForProcess(std::uint32_t processId, std::uint32_t timeoutMs) = 0;
    virtual InstanceLock acquireSingleInstance() = 0;
    // Hands the payload of an invitation to the running instance's main window, when it has one.
    virtual void handOverInvite(const std::vector<std::uint8_t>& payload) = 0;
    // Asks the running instance to bring its window to the front.
    virtual void broadcastActivation() = 0;
    virtual void releaseSingleInstance() = 0;
    // Console, COM, application identity: failures are ignored.
    virtual void prepareProcess() = 0;
    virtual void endProcessPreparation() = 0;
    // Builds the main window object (no window yet).
    virtual void constructMainWindow(const engine::EngineProject& project) = 0;
    virtual void queuePendingInvite(const std::string& token) = 0;
    // Creates the main window hidden, with the engine, the main view and the channels; false on failure.
    virtual bool createMainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height) = 0;
    // Runs the event loop until the program quits.
    virtual void runEventLoop() = 0;
    virtual void destroyMainWindow() = 0;
};

// The engine project for the folder "data" beside the executable, handing the arguments on unchanged.
engine::EngineProject makeEngineProject(const std::vector<std::string>& arguments);

// The whole start-up; returns the exit code: 0 after a hand-over or a normal end, 1 when the single-instance
// lock or the main window cannot be created.
int runHost(HostPlatform& platform);

} // namespace quorvane::host
