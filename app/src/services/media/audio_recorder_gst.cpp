// The platform's voice-note recorder on GStreamer: the microphone (or QUORVANE_AUDIO_SOURCE), converted to
// 16-bit mono PCM at 48 kHz, through webrtcdsp's gain control and noise suppression, into a WAV file. The
// bus is drained on the UI thread by a short timer; stop sends end-of-stream and waits for it so that the
// WAV header is written whole.
#include "services/media/gst_audio.h"

#include "services/media/audio_player.h"

#include "core/log.h"
#include "core/shared_future.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gst/gst.h>

namespace qv::media {

namespace {

constexpr int kRecorderStartMs = 3000;
constexpr int kRecorderStopMs = 3000;

GstElement* makeRecorderElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw RecorderUnavailable("a recording element is missing");
    return element;
}

class GstAudioRecorder final : public QObject, public AudioRecorder {
public:
    GstAudioRecorder()
    {
        _drain.setInterval(15);
        QObject::connect(&_drain, &QTimer::timeout, this, [this] { drainBus(); });
    }
    ~GstAudioRecorder() override { release(); }

    QCoro::Task<bool> hasPermission() override { co_return true; }

    QCoro::Task<void> start(QString path) override
    {
        release();
        if (!gst::startAudioBackEnd())
            throw RecorderUnavailable("audio back end unavailable");
        build(path);
        _path = path;
        _running = SharedFuture<void>();
        _ended = SharedFuture<void>();
        _drain.start();
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            release();
            throw RecorderUnavailable("the microphone did not start");
        }
        SharedFuture<void> running = _running;
        QTimer::singleShot(kRecorderStartMs, this, [running]() mutable {
            if (!running.isReady())
                running.setException(std::make_exception_ptr(RecorderUnavailable("the microphone did not start")));
        });
        try {
            co_await running;
        } catch (...) {
            release();
            throw;
        }
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!_pipeline || !_running.isReady() || _running.hasException()) {
            release();
            co_return std::nullopt;
        }
        gst_element_send_event(_pipeline, gst_event_new_eos());
        SharedFuture<void> ended = _ended;
        QTimer::singleShot(kRecorderStopMs, this, [ended]() mutable {
            if (!ended.isReady())
                ended.setException(std::make_exception_ptr(RecorderUnavailable("the recording did not end")));
        });
        std::optional<QString> written;
        try {
            co_await ended;
            written = _path;
        } catch (...) {
        }
        release();
        co_return written;
    }

    QCoro::Task<void> cancel() override
    {
        release();
        co_return;
    }

    QCoro::Task<void> dispose() override
    {
        release();
        co_return;
    }

private:
    void build(const QString& path)
    {
        _pipeline = gst_pipeline_new("voice-note");
        gst_object_ref_sink(_pipeline);
        GstElement* source = nullptr;
        const QByteArray described = qgetenv("QUORVANE_AUDIO_SOURCE");
        if (!described.isEmpty()) {
            GError* error = nullptr;
            source = gst_parse_bin_from_description(described.constData(), TRUE, &error);
            if (error)
                g_error_free(error);
        } else {
            source = gst_element_factory_make("pulsesrc", nullptr);
        }
        if (!source) {
            release();
            throw RecorderUnavailable("no audio source");
        }
        try {
            GstElement* convert = makeRecorderElement("audioconvert");
            GstElement* resample = makeRecorderElement("audioresample");
            GstElement* filter = makeRecorderElement("capsfilter");
            GstElement* dsp = makeRecorderElement("webrtcdsp");
            GstElement* encoder = makeRecorderElement("wavenc");
            GstElement* sink = makeRecorderElement("filesink");
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            // Echo cancellation needs the far end's signal from an echo probe on a playback path; a voice
            // note has none, and webrtcdsp refuses to start without one.
            g_object_set(dsp, "gain-control", TRUE, "noise-suppression", TRUE, "echo-cancel", FALSE, nullptr);
            // The path is a property of the sink, never part of a pipeline description.
            g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
            gst_bin_add_many(GST_BIN(_pipeline), source, convert, resample, filter, dsp, encoder, sink, nullptr);
            if (!gst_element_link_many(source, convert, resample, filter, dsp, encoder, sink, nullptr))
                throw RecorderUnavailable("the recording elements do not fit");
        } catch (...) {
            release();
            throw;
        }
        _bus = gst_element_get_bus(_pipeline);
    }

    void drainBus()
    {
        QPointer<GstAudioRecorder> self(this);
        while (self && _bus) {
            GstMessage* message = gst_bus_pop(_bus);
            if (!message)
                break;
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_STATE_CHANGED:
                if (GST_MESSAGE_SRC(message) == GST_OBJECT(_pipeline)) {
                    GstState now = GST_STATE_NULL;
                    gst_message_parse_state_changed(message, nullptr, &now, nullptr);
                    if (now == GST_STATE_PLAYING && !_running.isReady())
                        _running.setValue();
                }
                break;
            case GST_MESSAGE_EOS:
                if (!_ended.isReady())
                    _ended.setValue();
                break;
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                qCWarning(lcCall) << "voice note recording failed:" << (error ? error->message : "error");
                if (error)
                    g_error_free(error);
                const auto failure = std::make_exception_ptr(RecorderUnavailable("the recording failed"));
                if (!_running.isReady())
                    _running.setException(failure);
                if (!_ended.isReady())
                    _ended.setException(failure);
                break;
            }
            default:
                break;
            }
            gst_message_unref(message);
        }
    }

    void release()
    {
        _drain.stop();
        if (_pipeline) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
            _pipeline = nullptr;
        }
        if (_bus) {
            gst_object_unref(_bus);
            _bus = nullptr;
        }
        const auto gone = std::make_exception_ptr(RecorderUnavailable("the recorder was released"));
        if (!_running.isReady())
            _running.setException(gone);
        if (!_ended.isReady())
            _ended.setException(gone);
    }

    GstElement* _pipeline = nullptr;
    GstBus* _bus = nullptr;
    QTimer _drain;
    QString _path;
    SharedFuture<void> _running;
    SharedFuture<void> _ended;
};

} // namespace

AudioRecorderFactory gst::audioRecorders()
{
    return [] { return std::unique_ptr<AudioRecorder>(new GstAudioRecorder()); };
}

} // namespace qv::media
