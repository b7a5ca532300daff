// The description of the application that the host hands to whoever creates the engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::engine {

struct EngineProject {
    // Relative to the executable's folder.
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationPath;
    std::string entryPoint; // empty: the application library's default entry point
    std::vector<std::string> entryPointArguments; // UTF-8, handed to the application unchanged
    std::array<std::int32_t, 4> options{}; // further engine options, 0 = the engine's default
    std::uint8_t optionFlag = 0;
};

} // namespace quorvane::engine
