// The lifecycle channel "quorvane/windows_lifecycle": the application asks the host to start the update
// helper and to report on it, to quit for an update, to restart, and for the default microphone. The
// argument checks and the replies live here; the platform does the work behind LifecyclePlatform.
#pragma once

#include "quorvane_engine/method_result.h"
#include "quorvane_engine/standard_codec.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::host {

// Windows error codes the launcher answers with.
inline constexpr std::uint32_t errorInvalidHandle = 6;
inline constexpr std::uint32_t errorNotSupported = 50;
inline constexpr std::uint32_t errorInvalidParameter = 87;
inline constexpr std::uint32_t errorCancelled = 1223;
// The exit code a process reports while it still runs.
inline constexpr std::int64_t stillActiveExitCode = 259;

inline constexpr std::size_t maxUpdateCommandUnits = 30000;

struct UpdateHelperLaunch {
    std::uint32_t processId = 0;  // 0 on failure
    std::uint32_t error = 0;      // 0 on success
};

struct UpdateHelperProcess {
    bool running = false;
    std::int64_t exitCode = 0;  // meaningful only when not running
};

struct DefaultAudioInput {
    std::optional<std::string> deviceId;  // UTF-8
    std::optional<std::string> label;     // UTF-8
};

// What the lifecycle channel asks of the platform.
class LifecyclePlatform {
public:
    virtual ~LifecyclePlatform() = default;
    // Starts the update helper with the UTF-8 command in the UTF-8 working folder, with or without the
    // system's authorisation.
    virtual UpdateHelperLaunch launchUpdateHelper(const std::string& command, const std::string& directory,
                                                  bool administrator) = 0;
    // A process started by launchUpdateHelper; none when it is unknown or its state cannot be read.
    virtual std::optional<UpdateHelperProcess> updateHelperProcess(std::uint32_t processId) = 0;
    // Starts a new instance of the program that waits for this one to end; false when it could not start.
    virtual bool startRestartedInstance() = 0;
    virtual DefaultAudioInput defaultAudioInput() = 0;
};

// Answers one call of the lifecycle channel. requestQuit runs after the reply of "exitForUpdate" and of a
// successful "restartApplication".
void answerLifecycleCall(LifecyclePlatform& platform, const std::function<void()>& requestQuit,
                         const engine::MethodCall& call, engine::MethodResult& result);

// One argument quoted so that the Windows command-line splitting gives it back unchanged.
std::u16string QuoteWindowsArgument(std::u16string_view argument);

// Whether the helper may be started with this command and working folder: a command of 1 to 30,000 units
// without NUL, and an absolute folder on a drive ("C:\..."), without NUL.
bool IsValidUpdateLaunch(std::u16string_view command, std::u16string_view directory);

// The parameters given to the PowerShell program for the command.
std::u16string UpdateHelperParameters(std::u16string_view command);

} // namespace quorvane::host
