#pragma once
// Where the system stops a capture without pausing it, something must tell the recording that its input was
// taken away and when it may be opened again. On Linux the sound server pauses the source itself (the source
// asks its pipeline to pause and to play again), so nothing is watched there; on Windows the capture session
// of this process is disconnected and its stream is dead, so the session is watched (win32/) and the recording
// rebuilds its source when the device can be opened again. Plain C++: the Windows side builds without Qt.
#include <functional>
#include <memory>
#include <string>

namespace qv::media {

enum class CaptureInterruption {
    interrupted,    // the input was taken away: the capture is dead
    availableAgain, // the input can be opened again
};

// Runs a task later on the thread that owns the watcher; may be called from any thread.
using CaptureInterruptionPost = std::function<void(std::function<void()>)>;
// Called on the owner's thread only (through the post).
using CaptureInterruptionListener = std::function<void(CaptureInterruption)>;

// Watching goes on while the object lives; once it is destroyed the listener is never called again.
class CaptureInterruptions {
public:
    virtual ~CaptureInterruptions() = default;
};

// `deviceId`: the capture device as the device monitor names it (empty: the system's default input).
using CaptureInterruptionsFactory = std::function<std::unique_ptr<CaptureInterruptions>(
    const std::string& deviceId, CaptureInterruptionPost post, CaptureInterruptionListener listener)>;

// The platform's watcher, or none where the platform pauses the capture itself or the device cannot be watched.
std::unique_ptr<CaptureInterruptions> watchCaptureInterruptions(const std::string& deviceId,
                                                               CaptureInterruptionPost post,
                                                               CaptureInterruptionListener listener);

} // namespace qv::media
