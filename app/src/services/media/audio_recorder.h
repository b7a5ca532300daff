#pragma once
// The microphone recorder of voice notes, as five operations: ask for the permission, start into a file,
// stop (answering the written file), cancel and release. The platform's recorder writes a 16-bit mono WAV
// at 48 kHz through gain control, echo cancellation and noise suppression; tests use a fake.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qv::media {

// The recorder could not start (no device, no sound server, the pipeline refused to run).
class RecorderUnavailable : public std::runtime_error {
public:
    explicit RecorderUnavailable(const char* what) : std::runtime_error(what) {}
};

class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    // Whether the member lets the application use the microphone (always on this platform).
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts writing to `path`; throws RecorderUnavailable when the source never runs.
    virtual QCoro::Task<void> start(QString path) = 0;
    // Ends the recording with a complete file; answers its path, or none when nothing was recording.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Abandons a recording in progress (the partial file is left to the caller).
    virtual QCoro::Task<void> cancel() = 0;
    virtual QCoro::Task<void> dispose() = 0;
};

using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;

// The platform's recorder (GStreamer). QUORVANE_AUDIO_SOURCE names another source element description than
// the system's microphone ("pulsesrc device=…", "audiotestsrc is-live=true").
AudioRecorderFactory systemAudioRecorders();

} // namespace qv::media
