// The system's default microphone: the default capture endpoint for communications, else for the console.
#pragma once

#include "lifecycle_channel.h"

namespace quorvane::host::win32 {

// The endpoint's id and friendly name (UTF-8), each when it can be read; nothing when there is no endpoint.
// Needs COM initialised on the calling thread.
DefaultAudioInput ReadDefaultAudioInput();

} // namespace quorvane::host::win32
