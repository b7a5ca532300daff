// The microphone test of the call settings on GStreamer: the inputs the calls list (the device monitor's
// sources, opened by the same element and device property as the call's microphone), recorded untreated as
// 16-bit mono PCM at the asked rate into a WAV file (gst_recording.h), with `level` reporting the input at the
// asked interval. Asked to, the test pauses while the sound server takes the input away.
#include "services/media/gst_audio.h"
#include "services/media/gst_recording.h"
#include "services/media/microphone_test_recorder.h"

#include "services/webrtc/gst/gst_audio_elements.h"
#include "services/webrtc/gst/gst_audio_hub.h"

#include <gst/gst.h>

#include <cmath>
#include <string>

namespace qv::media {

namespace {

// `level` says −700 dB for digital silence.
constexpr double kSilenceDb = -120;

class GstMicrophoneTestRecorder final : public MicrophoneTestRecorder {
public:
    GstMicrophoneTestRecorder()
    {
        _recording.onElement = [this](const GstStructure* structure) {
            if (_levelMs > 0 && gst_structure_has_name(structure, "level"))
                reportLevel(structure);
        };
    }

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
        _recording.release();
        _level = nullptr;
        if (!gst::startAudioBackEnd())
            throw RecorderUnavailable("audio back end unavailable");
        const auto build = [this, settings](GstBin* pipeline) { return this->build(pipeline, settings); };
        auto started = _recording.start("microphone-test", path, build, settings.pauseOnInterruption);
        co_await std::move(started);
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        _level = nullptr;
        auto stopped = _recording.stop();
        co_return co_await std::move(stopped);
    }

    void setLevelInterval(int ms) override
    {
        _levelMs = std::max(0, ms);
        applyLevelInterval();
    }

    QCoro::Task<void> dispose() override
    {
        _level = nullptr;
        _recording.release();
        co_return;
    }

private:
    void applyLevelInterval()
    {
        if (!_level || !_recording.pipeline())
            return;
        if (_levelMs > 0)
            g_object_set(_level, "interval", guint64(_levelMs) * GST_MSECOND, "post-messages", TRUE, nullptr);
        else
            g_object_set(_level, "post-messages", FALSE, nullptr);
    }

    GstElement* build(GstBin* pipeline, const MicrophoneTestSettings& settings)
    {
        // The call's microphone element, opened by the same device property.
        const webrtc::gst::AudioElements elements = webrtc::gst::audioElementsFor(webrtc::gst::hostAudioPlatform());
        const std::string device = settings.deviceId ? settings.deviceId->toStdString() : std::string();
        const auto makeSource = [elements, device](GstBin* bin) {
            GstElement* made = gst::addRecordingSource(bin, elements.source.c_str());
            if (qEnvironmentVariableIsEmpty("QUORVANE_AUDIO_SOURCE") && !device.empty())
                g_object_set(made, elements.deviceProperty.c_str(), device.c_str(), nullptr);
            return made;
        };
        GstElement* source = makeSource(pipeline);
        // Where the system ends the capture (Windows), the same device is opened again when it comes back.
        _recording.setSource(source, makeSource, device);
        GstElement* convert = gst::addRecordingElement(pipeline, "audioconvert");
        GstElement* resample = gst::addRecordingElement(pipeline, "audioresample");
        GstElement* filter = gst::addRecordingElement(pipeline, "capsfilter");
        GstElement* level = gst::addRecordingElement(pipeline, "level");
        // Untreated, as asked: no gain control, echo cancellation or noise suppression in the chain.
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                            "interleaved", "rate", G_TYPE_INT, std::max(8000, settings.sampleRate),
                                            "channels", G_TYPE_INT, std::max(1, settings.channels), nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(level, "post-messages", FALSE, nullptr);
        if (!gst_element_link_many(source, convert, resample, filter, level, nullptr))
            throw RecorderUnavailable("the recording elements do not fit");
        _level = level;
        applyLevelInterval();
        return level;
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

    gst::GstRecording _recording;
    // The level element of the recording in progress (owned by its pipeline).
    GstElement* _level = nullptr;
    int _levelMs = 0;
};

} // namespace

MicrophoneTestRecorderFactory gst::microphoneTestRecorders()
{
    return [] { return MicrophoneTestRecorderPtr(new GstMicrophoneTestRecorder(), [](MicrophoneTestRecorder* r) { r->deleteLater(); }); };
}

} // namespace qv::media
