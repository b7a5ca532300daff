/*
 * Takes the host process from its arguments to an exit code. After the restart wait, the lock
 * decides the path: a second instance passes on an invitation and leaves, and the first one builds
 * the window and runs the event loop. Once the window object exists, a failed creation and a
 * normal end share one teardown order: process preparation, then the lock, then the window.
 */
#include "startup.h"

#include "invites.h"
#include "main_window_core.h"
#include "restart_flag.h"

namespace quorvane::host {

engine::EngineProject makeEngineProject(const std::vector<std::string>& arguments)
{
    engine::EngineProject project;
    project.assetsPath = L"data\\assets";
    project.icuDataPath = L"data\\icudtl.dat";
    project.applicationPath = L"data\\app.so";
    project.entryPointArguments = arguments;
    return project;
}

int runHost(HostPlatform& platform)
{
    if (const auto predecessor = restartPidToWaitFor(platform.arguments(), platform.processId()))
        platform.waitForProcess(*predecessor, restartWaitMs);

    switch (platform.acquireSingleInstance()) {
    case InstanceLock::failed:
        return 1;
    case InstanceLock::second: {
        // The first argument that yields a token is handed over and ends the search, while the
        // first instance queues a token from each such argument. The activation below is sent even
        // when no argument yields one.
        for (const std::string& argument : platform.arguments()) {
            const std::string token = ParseInviteArgument(argument);
            if (!token.empty()) {
                platform.handOverInvite(CopyDataInvitePayload(token));
                break;
            }
        }
        platform.broadcastActivation();
        platform.releaseSingleInstance();
        return 0;
    }
    case InstanceLock::first:
        break;
    }

    platform.prepareProcess();
    platform.constructMainWindow(makeEngineProject(platform.arguments()));
    // The tokens are queued after the window object is constructed and before its window is
    // created, so they are already waiting when the event loop starts.
    for (const std::string& argument : platform.arguments()) {
        const std::string token = ParseInviteArgument(argument);
        if (!token.empty())
            platform.queuePendingInvite(token);
    }
    if (!platform.createMainWindow(mainWindowTitle, mainWindowX, mainWindowY, mainWindowWidth, mainWindowHeight)) {
        platform.endProcessPreparation();
        platform.releaseSingleInstance();
        platform.destroyMainWindow();
        return 1;
    }
    platform.runEventLoop();
    platform.endProcessPreparation();
    platform.releaseSingleInstance();
    platform.destroyMainWindow();
    return 0;
}

} // namespace quorvane::host
