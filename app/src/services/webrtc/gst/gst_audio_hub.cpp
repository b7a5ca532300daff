#include "services/webrtc/gst/gst_audio_hub.h"

#include "core/log.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace qv::webrtc::gst {

namespace {

constexpr int captureRate = 48000;
constexpr int captureBlockFrames = captureRate / 100;
// 2.5 ms: the speakers' mixer's block.
constexpr int playbackBlockFrames = captureRate / 400;
// A `level` block: short enough for the 220 ms speaking checks.
constexpr guint64 levelIntervalNs = 50'000'000;

constexpr double silenceFloorDb = -120;

// Expander ratio of the gate: below the threshold the signal falls to silence.
constexpr float gateRatio = 20.0f;

GstElement* hubLevel()
{
    GstElement* level = makeAudioElement("level");
    g_object_set(level, "interval", levelIntervalNs, "post-messages", TRUE, nullptr);
    return level;
}

void hubApplyGate(GstElement* gate, bool enabled, double threshold)
{
    if (!gate)
        return;
    g_object_set(gate, "threshold", float(std::clamp(threshold, 0.0, 1.0)), "ratio", enabled ? gateRatio : 1.0f, nullptr);
}

void hubLogErrors(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    qCWarning(lcCall) << "audio error from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << (error ? error->message : "");
    g_clear_error(&error);
}

} // namespace

GstElement* makeAudioElement(const char* factory, const char* name)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element) {
        qCWarning(lcCall) << "media element missing:" << factory;
        throw std::runtime_error(std::string("missing media element ") + factory);
    }
    return element;
}

QString deviceIdOf(GstDevice* device)
{
    QString id;
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element)
        return id;
    gst_object_ref_sink(element);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
        gchar* value = nullptr;
        g_object_get(element, "device", &value, nullptr);
        id = QString::fromUtf8(value);
        g_free(value);
    }
    gst_object_unref(element);
    return id;
}

ListedInput listedInputOf(GstDevice* device)
{
    ListedInput input;
    GstStructure* properties = gst_device_get_properties(device);
    if (!properties)
        return input;
    gboolean isDefault = FALSE;
    if (gst_structure_get_boolean(properties, "is-default", &isDefault))
        input.serverDefault = isDefault;
    input.monitor = g_strcmp0(gst_structure_get_string(properties, "device.class"), "monitor") == 0;
    gst_structure_free(properties);
    return input;
}

int systemDefaultInput(const std::vector<ListedInput>& inputs)
{
    const auto first = [&inputs](auto matches) {
        const auto found = std::find_if(inputs.begin(), inputs.end(), matches);
        return found == inputs.end() ? -1 : int(found - inputs.begin());
    };
    if (const int chosen = first([](const ListedInput& i) { return i.serverDefault && !i.monitor; }); chosen >= 0)
        return chosen;
    if (const int chosen = first([](const ListedInput& i) { return !i.monitor; }); chosen >= 0)
        return chosen;
    return first([](const ListedInput& i) { return i.serverDefault; });
}

void LevelMeter::record(double rms, double seconds, qint64 frames)
{
    const std::lock_guard lock(_lock);
    _latest.rms = std::clamp(rms, 0.0, 1.0);
    _latest.frames = frames;
    _latest.totalEnergy += _latest.rms * _latest.rms * seconds;
    _latest.totalDuration += seconds;
    _at = std::chrono::steady_clock::now();
}

LevelMeter::Reading LevelMeter::read() const
{
    const std::lock_guard lock(_lock);
    Reading reading = _latest;
    if (_at) {
        reading.sampleAgeMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *_at).count();
    }
    return reading;
}

bool recordLevelMessage(GstMessage* message, LevelMeter& meter)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return false;
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "level"))
        return false;
    const GValue* rmsValue = gst_structure_get_value(structure, "rms");
    // One dB value per channel, in the GValueArray `level` still posts.
    if (!rmsValue || qstrcmp(G_VALUE_TYPE_NAME(rmsValue), "GValueArray") != 0)
        return true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const auto* channels = static_cast<const GValueArray*>(g_value_get_boxed(rmsValue));
    double loudest = 0;
    for (guint i = 0; channels && i < channels->n_values; ++i) {
        const GValue* channel = &channels->values[i];
        const double db = G_VALUE_HOLDS_DOUBLE(channel) ? g_value_get_double(channel) : -INFINITY;
        // `level` says -700 dB for digital silence; 16-bit audio has nothing below -96 dB.
        if (std::isfinite(db) && db > silenceFloorDb)
            loudest = std::max(loudest, std::pow(10.0, db / 20.0));
    }
#pragma GCC diagnostic pop
    guint64 duration = 0;
    gst_structure_get_uint64(structure, "duration", &duration);
    const double seconds = double(duration) / 1e9;
    meter.record(loudest, seconds, qint64(std::llround(seconds * captureRate)));
    return true;
}

GstCaps* captureCaps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
                               "rate", G_TYPE_INT, captureRate, "channels", G_TYPE_INT, 1, nullptr);
}

// ---- The microphone ----

CaptureSession::CaptureSession(std::shared_ptr<AudioHub> hub, const CaptureSettings& settings)
    : _hub(std::move(hub)), _settings(settings)
{
    const AudioHubOptions& options = _hub->options();
    // The echo canceller reads what the speakers play: without speakers there is no echo to cancel.
    if (_settings.echoCancellation && !_hub->ensurePlayback())
        _settings.echoCancellation = false;
    std::vector<GstElement*> made;
    try {
        GstElement* source = nullptr;
        if (options.testSource) {
            source = makeAudioElement(_hub->elements().testSource.c_str());
            // A 440 Hz tone, or silence (wave 4), in 10 ms blocks as a sound server's source gives them.
            g_object_set(source, "is-live", TRUE, "wave", options.testSilence ? 4 : 0, "samplesperbuffer", captureBlockFrames,
                         nullptr);
        } else {
            source = makeAudioElement(_hub->elements().source.c_str());
            if (!_settings.deviceId.isEmpty())
                g_object_set(source, _hub->elements().deviceProperty.c_str(), _settings.deviceId.toUtf8().constData(), nullptr);
        }
        made.push_back(source);
        made.push_back(makeAudioElement("audioconvert"));
        made.push_back(makeAudioElement("audioresample"));
        GstElement* format = makeAudioElement("capsfilter");
        GstCaps* caps = captureCaps();
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
        made.push_back(format);
        GstElement* dsp = makeAudioElement("webrtcdsp");
        g_object_set(dsp, "echo-cancel", gboolean(_settings.echoCancellation), "noise-suppression",
                     gboolean(_settings.noiseSuppression), "high-pass-filter", gboolean(_settings.noiseSuppression),
                     "gain-control", gboolean(_settings.autoGain), "probe", _hub->echoProbeName().c_str(), "delay-agnostic",
                     TRUE, nullptr);
        made.push_back(dsp);
        _gate = makeAudioElement("audiodynamic");
        g_object_set(_gate, "mode", 1 /* expander */, "characteristics", 0 /* hard knee */, nullptr);
        made.push_back(_gate);
        made.push_back(hubLevel());
        GstElement* fanOut = makeAudioElement("appsink");
        g_object_set(fanOut, "emit-signals", TRUE, "sync", FALSE, "max-buffers", 4, "drop", TRUE, nullptr);
        made.push_back(fanOut);
        g_signal_connect(fanOut, "new-sample", G_CALLBACK(&CaptureSession::blockReady), this);
    } catch (...) {
        for (GstElement* element : made)
            gst_object_unref(gst_object_ref_sink(element));
        throw;
    }
    const auto [enabled, threshold] = _hub->noiseGate();
    hubApplyGate(_gate, enabled, threshold);
    _pipeline = gst_pipeline_new("quorvane-microphone");
    for (GstElement* element : made)
        gst_bin_add(GST_BIN(_pipeline), element);
    bool linked = true;
    for (size_t i = 0; i + 1 < made.size(); ++i)
        linked = linked && gst_element_link(made[i], made[i + 1]);
    GstBus* bus = gst_element_get_bus(_pipeline);
    gst_bus_set_sync_handler(bus, &CaptureSession::busMessage, this, nullptr);
    gst_object_unref(bus);
    if (!linked || gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
        qCWarning(lcCall) << "microphone chain did not start" << _settings.deviceId;
        throw std::runtime_error("microphone could not be opened");
    }
}

CaptureSession::~CaptureSession()
{
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(_pipeline);
    }
    const std::lock_guard lock(_outletsLock);
    for (GstElement* outlet : _outlets)
        gst_object_unref(outlet);
}

void CaptureSession::addOutlet(GstElement* appsrc)
{
    const std::lock_guard lock(_outletsLock);
    _outlets.push_back(GST_ELEMENT(gst_object_ref(appsrc)));
}

void CaptureSession::removeOutlet(GstElement* appsrc)
{
    const std::lock_guard lock(_outletsLock);
    const auto it = std::find(_outlets.begin(), _outlets.end(), appsrc);
    if (it == _outlets.end())
        return;
    gst_object_unref(*it);
    _outlets.erase(it);
}

void CaptureSession::setNoiseGate(bool enabled, double threshold)
{
    hubApplyGate(_gate, enabled, threshold);
}

GstFlowReturn CaptureSession::blockReady(GstElement* sink, gpointer self)
{
    auto* session = static_cast<CaptureSession*>(self);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    if (GstBuffer* block = gst_sample_get_buffer(sample)) {
        const std::lock_guard lock(session->_outletsLock);
        for (GstElement* outlet : session->_outlets) {
            // Each connection stamps the block with its own clock.
            GstBuffer* copy = gst_buffer_copy(block);
            GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
            GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
            gst_app_src_push_buffer(GST_APP_SRC(outlet), copy);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply CaptureSession::busMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* session = static_cast<CaptureSession*>(self);
    if (!recordLevelMessage(message, session->_meter))
        hubLogErrors(message);
    return GST_BUS_DROP;
}

// ---- The hub ----

AudioHub::AudioHub(AudioHubOptions options) : _options(options), _elements(audioElementsFor(hostAudioPlatform()))
{
    static std::atomic<int> hubs{0};
    _probeName = "quorvane-echo-probe-" + std::to_string(++hubs);
}

AudioHub::~AudioHub()
{
    if (_playback) {
        gst_element_set_state(_playback, GST_STATE_NULL);
        gst_object_unref(_playback);
    }
}

std::shared_ptr<CaptureSession> AudioHub::capture(const CaptureSettings& settings)
{
    {
        const std::lock_guard lock(_lock);
        if (auto running = _capture.lock(); running && running->deviceId() == settings.deviceId)
            return running;
    }
    auto session = std::make_shared<CaptureSession>(shared_from_this(), settings);
    const std::lock_guard lock(_lock);
    _capture = session;
    return session;
}

void AudioHub::setNoiseGate(bool enabled, double threshold)
{
    std::shared_ptr<CaptureSession> running;
    {
        const std::lock_guard lock(_lock);
        _gateEnabled = enabled;
        _gateThreshold = threshold;
        running = _capture.lock();
    }
    if (running)
        running->setNoiseGate(enabled, threshold);
}

std::pair<bool, double> AudioHub::noiseGate() const
{
    const std::lock_guard lock(_lock);
    return {_gateEnabled, _gateThreshold};
}

GstElement* AudioHub::_makeSink()
{
    if (_options.silentPlayback) {
        GstElement* sink = makeAudioElement("fakesink");
        g_object_set(sink, "sync", TRUE, "signal-handoffs", gboolean(bool(_options.playbackTap)), "processing-deadline",
                     playbackDeadlineNs, nullptr);
        if (_options.playbackTap) {
            g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* block, GstPad*, gpointer hub) {
                                 GstMapInfo map;
                                 if (!gst_buffer_map(block, &map, GST_MAP_READ))
                                     return;
                                 static_cast<AudioHub*>(hub)->_options.playbackTap(
                                     QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
                                 gst_buffer_unmap(block, &map);
                             }),
                             this);
        }
        return sink;
    }
    GstElement* sink = makeAudioElement(_elements.sink.c_str());
    g_object_set(sink, "processing-deadline", playbackDeadlineNs, nullptr);
    if (!_outputDevice.isEmpty())
        g_object_set(sink, _elements.deviceProperty.c_str(), _outputDevice.toUtf8().constData(), nullptr);
    return sink;
}

bool AudioHub::ensurePlayback()
{
    const std::lock_guard lock(_lock);
    // Speakers that failed (no sound server, say) are built again at the next need: a server started
    // since then is picked up without restarting the client.
    if (_playback && _playbackFailed->load())
        _dropPlayback();
    if (_playback)
        return true;
    // A silent live source keeps the mixer (and the echo probe) running between calls' streams. A live source's
    // latency is its block, and the mixer's is its output block: both add to every stream played, so both are
    // short (the default blocks add 31 ms).
    GstElement* idle = makeAudioElement("audiotestsrc");
    g_object_set(idle, "is-live", TRUE, "wave", 4 /* silence */, "samplesperbuffer", playbackBlockFrames, nullptr);
    GstElement* mixer = makeAudioElement("audiomixer");
    g_object_set(mixer, "output-buffer-duration", guint64(playbackBlockFrames) * GST_SECOND / captureRate, nullptr);
    GstElement* format = makeAudioElement("capsfilter");
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, captureRate, "channels", G_TYPE_INT, 2, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement* probe = makeAudioElement("webrtcechoprobe", _probeName.c_str());
    GstElement* convert = makeAudioElement("audioconvert");
    GstElement* sink = _makeSink();
    _playback = gst_pipeline_new("quorvane-speakers");
    gst_bin_add_many(GST_BIN(_playback), idle, mixer, format, probe, convert, sink, nullptr);
    gst_element_link_many(idle, mixer, format, probe, convert, sink, nullptr);
    _mixer = mixer;
    _convert = convert;
    _sink = sink;
    _playbackFailed = std::make_shared<std::atomic<bool>>(false);
    GstBus* bus = gst_element_get_bus(_playback);
    // The flag is the pipeline's own: a later pipeline never reads an earlier one's error.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer failed) {
            hubLogErrors(message);
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                static_cast<std::atomic<bool>*>(failed)->store(true);
            return GST_BUS_DROP;
        },
        new std::shared_ptr<std::atomic<bool>>(_playbackFailed),
        [](gpointer held) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(held); });
    gst_object_unref(bus);
    if (gst_element_set_state(_playback, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcCall) << "speakers did not start" << _outputDevice;
        _dropPlayback();
        return false;
    }
    return true;
}

void AudioHub::_dropPlayback()
{
    gst_element_set_state(_playback, GST_STATE_NULL);
    gst_object_unref(_playback);
    _playback = nullptr;
    _mixer = nullptr;
    _convert = nullptr;
    _sink = nullptr;
}

GstElement* AudioHub::addPlaybackInput(GstCaps* caps)
{
    if (!ensurePlayback())
        return nullptr;
    const std::lock_guard lock(_lock);
    if (!_playback)
        return nullptr;
    GstElement* input = makeAudioElement("appsrc");
    g_object_set(input, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps", caps, "max-bytes",
                 guint64(captureRate * 4 / 5), "leaky-type", 2 /* drop the oldest */, nullptr);
    GstElement* convert = makeAudioElement("audioconvert");
    GstElement* resample = makeAudioElement("audioresample");
    gst_bin_add_many(GST_BIN(_playback), input, convert, resample, nullptr);
    gst_element_link_many(input, convert, resample, _mixer, nullptr);
    for (GstElement* element : {input, convert, resample})
        gst_element_sync_state_with_parent(element);
    return GST_ELEMENT(gst_object_ref(input));
}

void AudioHub::removePlaybackInput(GstElement* appsrc)
{
    const std::lock_guard lock(_lock);
    if (_playback && GST_ELEMENT_PARENT(appsrc) == _playback) {
        // appsrc → audioconvert → audioresample → mixer pad: taken out from the mixer's side.
        GstPad* out = gst_element_get_static_pad(appsrc, "src");
        GstPad* convertIn = gst_pad_get_peer(out);
        GstElement* convert = convertIn ? gst_pad_get_parent_element(convertIn) : nullptr;
        GstPad* convertOut = convert ? gst_element_get_static_pad(convert, "src") : nullptr;
        GstPad* resampleIn = convertOut ? gst_pad_get_peer(convertOut) : nullptr;
        GstElement* resample = resampleIn ? gst_pad_get_parent_element(resampleIn) : nullptr;
        GstPad* resampleOut = resample ? gst_element_get_static_pad(resample, "src") : nullptr;
        GstPad* mixerIn = resampleOut ? gst_pad_get_peer(resampleOut) : nullptr;
        // The mixer's pad goes first: a block waiting for room on it is let go (flushing), else stopping the
        // input would wait for that block's stream for ever.
        if (mixerIn) {
            gst_element_release_request_pad(_mixer, mixerIn);
            gst_object_unref(mixerIn);
        }
        for (GstElement* element : {appsrc, convert, resample}) {
            if (!element)
                continue;
            gst_element_set_locked_state(element, TRUE);
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(_playback), element);
        }
        for (GstPad* pad : {out, convertIn, convertOut, resampleIn, resampleOut}) {
            if (pad)
                gst_object_unref(pad);
        }
        for (GstElement* element : {convert, resample}) {
            if (element)
                gst_object_unref(element);
        }
    }
    gst_object_unref(appsrc);
}

void AudioHub::setOutputDevice(const QString& deviceId)
{
    const std::lock_guard lock(_lock);
    _outputDevice = deviceId;
    if (!_playback || _options.silentPlayback)
        return;
    // The sink is swapped while the pipeline pauses: the mixer keeps its inputs.
    gst_element_set_state(_playback, GST_STATE_PAUSED);
    gst_element_set_state(_sink, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(_playback), _sink);
    _sink = _makeSink();
    gst_bin_add(GST_BIN(_playback), _sink);
    gst_element_link(_convert, _sink);
    gst_element_set_state(_playback, GST_STATE_PLAYING);
}

} // namespace qv::webrtc::gst
