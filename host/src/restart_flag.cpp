/*
 * Writes and reads the command-line flag that names a process to wait for on restart. The first
 * argument with the prefix decides alone: if its number is unusable, later ones are not tried.
 */
#include "restart_flag.h"

#include <string_view>

namespace quorvane::host {

std::optional<std::uint32_t> restartPidToWaitFor(const std::vector<std::string>& arguments,
                                                 std::uint32_t ownProcessId)
{
    const std::string_view prefix(restartFlagPrefix);
    for (const std::string& argument : arguments) {
        if (std::string_view(argument).substr(0, prefix.size()) != prefix)
            continue;
        std::uint64_t value = 0;
        bool digits = false;
        for (std::size_t i = prefix.size(); i < argument.size(); ++i) {
            const char c = argument[i];
            // Text after the digits is ignored: "12x" gives 12.
            if (c < '0' || c > '9')
                break;
            digits = true;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Checked at each digit, so the 64-bit value cannot overflow: 4294967295 passes,
            // 4294967296 is refused.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        if (!digits || value == 0 || value == ownProcessId)
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;
}

std::string restartFlag(std::uint32_t processId)
{
    return std::string(restartFlagPrefix) + std::to_string(processId);
}

} // namespace quorvane::host
