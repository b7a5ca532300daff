// The microphone test of the call settings on GStreamer: the inputs the calls list (the device monitor's
// sources, opened by the same element and device property as the call's microphone), recorded untreated as
// 16-bit mono PCM at the asked rate into a WAV file, with `level` reporting the input at the asked interval. The
// bus is drained on the UI thread by a short timer; stop sends end-of-stream and waits for it so that the WAV
// header is written whole.
#include "services/media/gst_audio.h"
#include "services/media/microphone_test_recorder.h"

#include "core/log.h"
#include "core/shared_future.h"
#include "services/webrtc/gst/gst_audio_elements.h"
#include "services/webrtc/gst/gst_audio_hub.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gst/gst.h>

#include <cmath>

namespace qv::media {

namespace {

constexpr int kStartMs = 3000;
constexpr int kStopMs = 3000;
// `level` says −700 dB for digital silence.
constexpr double kSilenceDb = -120;

class Unavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

GstElement* makeElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw Unavailable(std::string("missing media element ") + factory);
    return element;
}

class GstMicrophoneTestRecorder final : public MicrophoneTestRecorder {
public:
    GstMicrophoneTestRecorder()
    {
        _drain.setInterval(15);
        QObject::connect(&_drain, &QTimer::timeout, this, [this] { drainBus(); });
    }
    ~GstMicrophoneTestRecorder() override { release(); }

    QCoro::Task<bool> hasPermission() override { co_return true; }

    QCoro::Task<std::vector<RecorderInputDevice>> inputDevices() override
    {
        std::vector<RecorderInputDevice> inputs;
        if (!gst::startAudioBackEnd())
            co_return inputs;
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        if (gst_device_monitor_start(monitor)) {
            GList* found = gst_device_monitor_get_devices(monitor);
            for (GList* item = found; item; item = item->next) {
                GstDevice* device = GST_DEVICE(item->data);
                gchar* name = gst_device_get_display_name(device);
                QString id = webrtc::gst::deviceIdOf(device);
                if (id.isEmpty())
                    id = QString::fromUtf8(name);
                inputs.push_back({id, QString::fromUtf8(name)});
                g_free(name);
            }
            g_list_free_full(found, gst_object_unref);
            gst_device_monitor_stop(monitor);
        }
        gst_object_unref(monitor);
        co_return inputs;
    }

    QCoro::Task<void> start(MicrophoneTestSettings settings, QString path) override
    {
        release();
        if (!gst::startAudioBackEnd())
            throw Unavailable("audio back end unavailable");
        build(settings, path);
        _path = path;
        _running = SharedFuture<void>();
        _ended = SharedFuture<void>();
        _drain.start();
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            release();
            throw Unavailable("the microphone did not start");
        }
        SharedFuture<void> running = _running;
        QTimer::singleShot(kStartMs, this, [running]() mutable {
            if (!running.isReady())
                running.setException(std::make_exception_ptr(Unavailable("the microphone did not start")));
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
        QTimer::singleShot(kStopMs, this, [ended]() mutable {
            if (!ended.isReady())
                ended.setException(std::make_exception_ptr(Unavailable("the recording did not end")));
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

    void setLevelInterval(int ms) override
    {
        _levelMs = std::max(0, ms);
        applyLevelInterval();
    }

    QCoro::Task<void> dispose() override
    {
        release();
        co_return;
    }

private:
    void applyLevelInterval()
    {
        if (!_level)
            return;
        if (_levelMs > 0)
            g_object_set(_level, "interval", guint64(_levelMs) * GST_MSECOND, "post-messages", TRUE, nullptr);
        else
            g_object_set(_level, "post-messages", FALSE, nullptr);
    }

    void build(const MicrophoneTestSettings& settings, const QString& path)
    {
        _pipeline = gst_pipeline_new("microphone-test");
        gst_object_ref_sink(_pipeline);
        GstElement* source = nullptr;
        const QByteArray described = qgetenv("QUORVANE_AUDIO_SOURCE");
        if (!described.isEmpty()) {
            GError* error = nullptr;
            source = gst_parse_bin_from_description(described.constData(), TRUE, &error);
            if (error)
                g_error_free(error);
        } else {
            // The call's microphone element, opened by the same device property.
            const webrtc::gst::AudioElements elements = webrtc::gst::audioElementsFor(webrtc::gst::hostAudioPlatform());
            source = gst_element_factory_make(elements.source.c_str(), nullptr);
            if (source && settings.deviceId && !settings.deviceId->isEmpty())
                g_object_set(source, elements.deviceProperty.c_str(), settings.deviceId->toUtf8().constData(), nullptr);
        }
        if (!source) {
            release();
            throw Unavailable("no audio source");
        }
        try {
            GstElement* convert = makeElement("audioconvert");
            GstElement* resample = makeElement("audioresample");
            GstElement* filter = makeElement("capsfilter");
            _level = makeElement("level");
            GstElement* encoder = makeElement("wavenc");
            GstElement* sink = makeElement("filesink");
            // Untreated, as asked: no gain control, echo cancellation or noise suppression in the chain.
            GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                                "interleaved", "rate", G_TYPE_INT, std::max(8000, settings.sampleRate),
                                                "channels", G_TYPE_INT, std::max(1, settings.channels), nullptr);
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            g_object_set(_level, "post-messages", FALSE, nullptr);
            applyLevelInterval();
            // The path is a property of the sink, never part of a pipeline description.
            g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
            gst_bin_add_many(GST_BIN(_pipeline), source, convert, resample, filter, _level, encoder, sink, nullptr);
            if (!gst_element_link_many(source, convert, resample, filter, _level, encoder, sink, nullptr))
                throw Unavailable("the recording elements do not fit");
        } catch (...) {
            release();
            throw;
        }
        _bus = gst_element_get_bus(_pipeline);
    }

    void reportLevel(const GstStructure* structure)
    {
        const GValue* rmsValue = gst_structure_get_value(structure, "rms");
        if (!rmsValue || qstrcmp(G_VALUE_TYPE_NAME(rmsValue), "GValueArray") != 0)
            return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        const auto* channels = static_cast<const GValueArray*>(g_value_get_boxed(rmsValue));
        double loudest = kSilenceDb;
        for (guint i = 0; channels && i < channels->n_values; ++i) {
            const GValue* channel = &channels->values[i];
            if (G_VALUE_HOLDS_DOUBLE(channel) && std::isfinite(g_value_get_double(channel)))
                loudest = std::max(loudest, g_value_get_double(channel));
        }
#pragma GCC diagnostic pop
        emit level(loudest);
    }

    void drainBus()
    {
        QPointer<GstMicrophoneTestRecorder> self(this);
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
            case GST_MESSAGE_ELEMENT: {
                const GstStructure* structure = gst_message_get_structure(message);
                if (_levelMs > 0 && structure && gst_structure_has_name(structure, "level"))
                    reportLevel(structure);
                break;
            }
            case GST_MESSAGE_EOS:
                if (!_ended.isReady())
                    _ended.setValue();
                break;
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                qCWarning(lcCall) << "microphone test failed:" << (error ? error->message : "error");
                if (error)
                    g_error_free(error);
                const auto failure = std::make_exception_ptr(Unavailable("the recording failed"));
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
        _level = nullptr;
        if (_pipeline) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
            _pipeline = nullptr;
        }
        if (_bus) {
            gst_object_unref(_bus);
            _bus = nullptr;
        }
        const auto gone = std::make_exception_ptr(Unavailable("the recorder was released"));
        if (!_running.isReady())
            _running.setException(gone);
        if (!_ended.isReady())
            _ended.setException(gone);
    }

    GstElement* _pipeline = nullptr;
    GstElement* _level = nullptr;
    GstBus* _bus = nullptr;
    QTimer _drain;
    QString _path;
    int _levelMs = 0;
    SharedFuture<void> _running;
    SharedFuture<void> _ended;
};

} // namespace

MicrophoneTestRecorderFactory gst::microphoneTestRecorders()
{
    return [] { return MicrophoneTestRecorderPtr(new GstMicrophoneTestRecorder(), [](MicrophoneTestRecorder* r) { r->deleteLater(); }); };
}

} // namespace qv::media
