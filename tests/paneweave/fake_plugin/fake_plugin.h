// A stand-in for the multi-window plug-in library: it exports the flat C functions that the application
// binds, records every call with its arguments (and the string buffers' texts where a call reads them),
// and leaves every answer and behaviour to a hook set by the test.
#pragma once

#include "paneweave_plugin.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake_pwv {

struct Call {
    std::string name;
    std::vector<double> args;
    std::string text;  // string buffer 1 when the call reads it
    std::string text2; // string buffer 2 when the call reads it
};

struct Control {
    std::vector<Call> calls;
    // Answers the calls that return something (0 when unset); may emit events.
    std::function<int64_t(const Call&)> hook;
    PwvEventCallback eventCallback = nullptr;
    PwvScreenEventCallback screenCallback = nullptr;
    int64_t generation = 0;
    alignas(8) uint8_t str1[PWV_STR_BUF_SIZE] = {};
    alignas(8) uint8_t str2[PWV_STR_BUF_SIZE] = {};
    alignas(8) double rect[4] = {};
    alignas(8) uint8_t screenStr[PWV_STR_BUF_SIZE] = {};
    alignas(8) double screenRect[4] = {};
};

PWV_EXPORT Control& control();
PWV_EXPORT void reset();
// Calls the registered event callback as the plug-in does; false when none is registered.
PWV_EXPORT bool emitEvent(const char* name, int64_t viewId, int64_t token);

} // namespace fake_pwv
