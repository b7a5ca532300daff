// The system's default microphone: the default capture endpoint for communications, else for the console.
#pragma once

#include "lifecycle_channel.h"

struct IMMDeviceEnumerator;

namespace quorvane::host::win32 {

// The endpoint's id and friendly name (UTF-8), each when it can be read; nothing when there is no endpoint.
// Needs COM initialised on the calling thread.
DefaultAudioInput ReadDefaultAudioInput();
// The same lookup through the given device enumerator (not released here); nothing without one.
DefaultAudioInput ReadDefaultAudioInput(IMMDeviceEnumerator* enumerator);

} // namespace quorvane::host::win32
