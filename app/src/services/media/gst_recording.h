#pragma once
// One microphone recording into a WAV file on GStreamer, shared by the voice-note recorder and the call settings'
// microphone test: the recorder builds its chain from the source on, the recording ends it with the WAV writer and
// the file, sets it playing and drains its bus on the UI thread by a short timer; stop sends end-of-stream and
// waits for it so that the WAV header is written whole. While the
// sound server takes the input away (its source asks the pipeline to pause), the recording pauses when asked to
// and carries on when the input comes back. Where the system ends the capture instead (capture_interruptions.h),
// the recording, asked to pause, lets the dead source go (nothing is written meanwhile) and puts a new one in its place when the input
// can be opened again; stopped meanwhile, it ends the file with what was recorded.
#include "services/media/audio_recorder.h"
#include "services/media/capture_interruptions.h"

#include "core/shared_future.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::media::gst {

// An element of a factory added to the pipeline; RecorderUnavailable naming it when the factory is not installed.
GstElement* addRecordingElement(GstBin* pipeline, const char* factory);
// The recording's source: QUORVANE_AUDIO_SOURCE's element description when it is set, else an element of
// `factory`, added to the pipeline; RecorderUnavailable when neither can be made.
GstElement* addRecordingSource(GstBin* pipeline, const char* factory);

class GstRecording final : public QObject {
public:
    // Adds the recorder's chain to the pipeline, from the source on, links it and gives its last element, whose
    // output is written; throws to refuse.
    using Build = std::function<GstElement*(GstBin* pipeline)>;
    // Adds a new source, set as the first one was, to the pipeline and gives it; null or a throw to refuse.
    using MakeSource = std::function<GstElement*(GstBin* pipeline)>;

    explicit GstRecording(QObject* parent = nullptr);
    ~GstRecording() override;

    // Releases any recording in progress, builds a pipeline named `name` with `build` and completes once it plays;
    // RecorderUnavailable when it does not (nothing is left running then). `pauseOnInterruption`: follow the
    // source's requests to pause and to play again; otherwise they are ignored and the recording goes on.
    QCoro::Task<void> start(const char* name, QString path, Build build, bool pauseOnInterruption);
    // Ends the recording with a complete file and releases it: the file's path, or none when nothing was recording
    // or the end of the stream never came.
    QCoro::Task<std::optional<QString>> stop();
    // Stops at once; the file is left as it is.
    void release();

    // Called by a Build: the chain's source, how to make a new one and the capture device it opens (empty: the
    // default input), so that a capture the system ended can be reopened.
    void setSource(GstElement* source, MakeSource remake, std::string deviceId);
    // The platform's watcher by default; tests give a fake one.
    void setInterruptionWatcher(CaptureInterruptionsFactory watch) { _watch = std::move(watch); }
    // The source in the pipeline, null while the capture is ended by the system.
    GstElement* source() const { return _source; }

    // The pipeline while one is recording (paused or not), else null.
    GstElement* pipeline() const { return _pipeline; }
    // True while the recording is paused by an interruption.
    bool interrupted() const { return _interrupted; }
    // The pipeline's element messages (level reports), on the UI thread.
    std::function<void(const GstStructure*)> onElement;

private:
    void drainBus();
    void captureInterruption(CaptureInterruption event);
    // The capture ended: let the dead source go and try to reopen it now and then.
    void interruptCapture();
    void detachSource();
    void reopenSource();
    bool fromSource(GstMessage* message) const;

    GstElement* _pipeline = nullptr;
    GstBus* _bus = nullptr;
    QTimer _drain;
    QString _path;
    bool _pauseOnInterruption = false;
    bool _interrupted = false;
    SharedFuture<void> _running;
    // The pipeline is playing (again): what stop waits for after an interruption.
    SharedFuture<void> _playing;
    SharedFuture<void> _ended;

    GstElement* _source = nullptr; // owned by the pipeline
    MakeSource _remakeSource;
    std::string _deviceId;
    // The pad the source feeds, kept while the source is gone.
    GstPad* _head = nullptr;
    CaptureInterruptionsFactory _watch;
    std::unique_ptr<CaptureInterruptions> _interruptions;
    QTimer _retry;
};

} // namespace qv::media::gst
