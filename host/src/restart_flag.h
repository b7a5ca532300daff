// The restart hand-off: a restarting instance starts its successor with --quorvane-restart-after-pid=<its
// process id>, and the successor waits for it to end before taking the single-instance lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::host {

inline constexpr const char* restartFlagPrefix = "--quorvane-restart-after-pid=";
inline constexpr std::uint32_t restartWaitMs = 30000;

// The predecessor to wait for, from the arguments after the program path. Only the first argument with the
// prefix counts, even when its number is unusable; the number is read like an unsigned decimal (leading
// digits). No wait (none) without digits, for 0, for the own process id or for a number that no process id
// can have.
std::optional<std::uint32_t> restartPidToWaitFor(const std::vector<std::string>& arguments,
                                                 std::uint32_t ownProcessId);

// The argument a restarting instance gives its successor.
std::string restartFlag(std::uint32_t processId);

} // namespace quorvane::host
