#pragma once
// Watches this process's audio session on one capture endpoint through the endpoint's session manager. When
// the system disconnects the session (device removed, audio service stopped, exclusive use by another program,
// format changed, terminal session ended), the stream is dead: the listener hears `interrupted`. It hears
// `availableAgain` when the device can be opened again: at once after a change of format (the device stays),
// and when a new session starts on the endpoint while interrupted (it serves shared streams again). A session
// of this process that starts later (the capture reopened) replaces the watched one; an expired one is let go.
// The system calls the event sinks on its own threads: they only hand the event to the owner's thread through
// `post`, where every registration, release and listener call happens.
#include "services/media/capture_interruptions.h"

#include <windows.h>

#include <audiopolicy.h>

#include <memory>

namespace qv::media::win32 {

class CaptureSessionWatcher final : public CaptureInterruptions {
public:
    // Takes its own reference on `manager` and registers with it at once.
    CaptureSessionWatcher(IAudioSessionManager2* manager, DWORD processId, CaptureInterruptionPost post,
                          CaptureInterruptionListener listener);
    // Unregisters every sink and releases every reference; no listener call follows, even for an event the
    // system is delivering at that moment or a task already posted.
    ~CaptureSessionWatcher() override;

    CaptureSessionWatcher(const CaptureSessionWatcher&) = delete;
    CaptureSessionWatcher& operator=(const CaptureSessionWatcher&) = delete;

    // The manager accepted the watcher's notification sink.
    bool registered() const;
    // A session of this process is watched.
    bool watching() const;
    bool interrupted() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace qv::media::win32
