// The platform's voice-note recorder on GStreamer: the microphone (or QUORVANE_AUDIO_SOURCE), converted to
// 16-bit mono PCM at 48 kHz, through webrtcdsp's gain control and noise suppression, into a WAV file
// (gst_recording.h).
#include "services/media/gst_audio.h"
#include "services/media/gst_recording.h"

namespace qv::media {

namespace {

class GstAudioRecorder final : public AudioRecorder {
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }

    QCoro::Task<void> start(QString path) override
    {
        _recording.release();
        if (!gst::startAudioBackEnd())
            throw RecorderUnavailable("audio back end unavailable");
        // A voice note is not paused by the sound server's requests: it records what the source gives.
        auto started = _recording.start("voice-note", path, build, false);
        co_await std::move(started);
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        auto stopped = _recording.stop();
        co_return co_await std::move(stopped);
    }

    QCoro::Task<void> cancel() override
    {
        _recording.release();
        co_return;
    }

    QCoro::Task<void> dispose() override
    {
        _recording.release();
        co_return;
    }

private:
    static GstElement* build(GstBin* pipeline)
    {
        GstElement* source = gst::addRecordingSource(pipeline, "pulsesrc");
        GstElement* convert = gst::addRecordingElement(pipeline, "audioconvert");
        GstElement* resample = gst::addRecordingElement(pipeline, "audioresample");
        GstElement* filter = gst::addRecordingElement(pipeline, "capsfilter");
        GstElement* dsp = gst::addRecordingElement(pipeline, "webrtcdsp");
        GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Echo cancellation needs the far end's signal from an echo probe on a playback path; a voice
        // note has none, and webrtcdsp refuses to start without one.
        g_object_set(dsp, "gain-control", TRUE, "noise-suppression", TRUE, "echo-cancel", FALSE, nullptr);
        if (!gst_element_link_many(source, convert, resample, filter, dsp, nullptr))
            throw RecorderUnavailable("the recording elements do not fit");
        return dsp;
    }

    gst::GstRecording _recording;
};

} // namespace

AudioRecorderFactory gst::audioRecorders()
{
    return [] { return std::unique_ptr<AudioRecorder>(new GstAudioRecorder()); };
}

} // namespace qv::media
