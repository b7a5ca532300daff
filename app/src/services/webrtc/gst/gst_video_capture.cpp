/*
 * Moves call video both ways through GStreamer. A GstVideoTrack runs one capture pipeline whose
 * tee feeds a local preview and an appsink; deliver hands the appsink's samples to the track's
 * subscribers. A VideoSenders branch is such a subscriber: it pushes the frames into an appsrc
 * that leads through a VP8 encoder and payloader to webrtcbin. RemoteVideos goes the other way and
 * turns a decoded pad into a renderer kept by stream id. Frames cross from capture to sending on
 * the capture's streaming thread, so a branch must unsubscribe before it releases its appsrc.
 */
#define GST_USE_UNSTABLE_API
#include "services/webrtc/gst/gst_video_capture.h"

#include "core/log.h"

#include <QRandomGenerator>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <stdexcept>

namespace qv::webrtc::gst {

namespace {

// Throws on a missing plugin, so that callers can build a whole chain without checking each
// element. RemoteVideos::link makes its elements directly instead, because it logs and returns
// rather than throwing.
GstElement* videoElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        qCWarning(lcCall) << "missing media element" << factory;
        throw std::runtime_error(std::string("missing media element ") + factory);
    }
    return element;
}

void setCaps(GstElement* filter, const std::string& text)
{
    GstCaps* caps = gst_caps_from_string(text.c_str());
    // The filter takes its own reference to the caps, so ours is dropped right after.
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// Capture errors go to the log as they happen (a device unplugged, a window closed).
GstBusSyncReply logVideoBusError(GstBus*, GstMessage* message, gpointer)
{
    // This runs on the thread that posted the message, often a streaming thread, so it only logs.
    // The parsed error is a copy that has to be cleared here.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCWarning(lcCall) << "video capture error from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message))
                          << (error ? error->message : "");
        g_clear_error(&error);
    }
    return GST_BUS_PASS;
}

} // namespace

// Builds source, convert, scale, rate, capsfilter and tee, then one branch to send and one to
// preview, and starts them before returning. Any failure leaves through the catch block as an
// exception.
GstVideoTrack::GstVideoTrack(const CaptureElement& source, const std::string& caps, QString label, QString deviceId)
    : _label(std::move(label)), _deviceId(std::move(deviceId))
{
    _pipeline = gst_pipeline_new(nullptr);
    GstBus* bus = gst_element_get_bus(_pipeline);
    gst_bus_set_sync_handler(bus, &logVideoBusError, nullptr, nullptr);
    gst_object_unref(bus);
    try {
        GstElement* input = videoElement(source.factory.c_str());
        // Values are kept as text and parsed into each property's own type, so "true", a number or
        // an enum nick such as "smpte" can all be given the same way.
        for (const auto& [name, value] : source.properties)
            gst_util_set_object_arg(G_OBJECT(input), name.c_str(), value.c_str());
        // Convert, scale and rate sit before the capsfilter so that a device delivering another
        // pixel format, size or frame rate is adapted to the requested caps instead of failing to
        // negotiate.
        GstElement* convert = videoElement("videoconvert");
        GstElement* scale = videoElement("videoscale");
        GstElement* rate = videoElement("videorate");
        GstElement* format = videoElement("capsfilter");
        setCaps(format, caps);
        GstElement* tee = videoElement("tee");
        GstElement* sendQueue = videoElement("queue");
        GstElement* send = videoElement("appsink");
        GstElement* previewQueue = videoElement("queue");
        GstElement* previewConvert = videoElement("videoconvert");
        GstElement* previewFormat = videoElement("capsfilter");
        // The preview needs its own conversion: GstVideoRenderer::deliver drops anything but RGBA,
        // while the send branch keeps the format given in caps.
        setCaps(previewFormat, "video/x-raw,format=RGBA");
        GstElement* preview = videoElement("appsink");
        // Each tee branch has its own queue and thread. A full queue drops its oldest frame, so a
        // slow preview cannot hold up sending, nor the reverse.
        for (GstElement* queue : {sendQueue, previewQueue})
            g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 2u, nullptr);
        // With sync off, frames are handed over as they arrive instead of waiting for the clock; a
        // full sink discards old frames rather than blocking.
        for (GstElement* sink : {send, preview})
            g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(_pipeline), input, convert, scale, rate, format, tee, sendQueue, send, previewQueue,
                         previewConvert, previewFormat, preview, nullptr);
        // Linking from the tee twice requests a separate source pad for each branch.
        if (!gst_element_link_many(input, convert, scale, rate, format, tee, nullptr)
            || !gst_element_link_many(tee, sendQueue, send, nullptr)
            || !gst_element_link_many(tee, previewQueue, previewConvert, previewFormat, preview, nullptr))
            throw std::runtime_error("video capture chain not linked");

        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
            // The pulled sample belongs to this callback and is released once the subscribers
            // return; one that keeps the frame needs its own reference or copy.
            if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
                static_cast<GstVideoTrack*>(data)->deliver(sample);
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        // The pipeline stops before this track is destroyed, so the callback never outlives it.
        gst_app_sink_set_callbacks(GST_APP_SINK(send), &callbacks, this, nullptr);
        // Both sinks get their callbacks before the pipeline plays, so the first frames are not
        // missed.
        _preview->feedFrom(preview);
        // Only a failure reported at once is thrown. A source that fails later, while already
        // starting or running, shows up through logVideoBusError alone.
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcCall) << "video source did not start:" << source.factory.c_str();
            throw std::runtime_error("video source " + source.factory + " did not start");
        }
    } catch (...) {
        // A throwing constructor never reaches the destructor, so the pipeline is torn down here.
        // It goes to NULL first because streaming threads may already be calling back into this
        // object.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
        throw;
    }
}

GstVideoTrack::~GstVideoTrack()
{
    stop();
    if (_pipeline)
        gst_object_unref(_pipeline);
}

void GstVideoTrack::stop()
{
    // The flag is set first so that deliver drops frames still arriving while the pipeline shuts
    // down. Going to NULL waits for the streaming threads, so this must not be called from a
    // subscriber. The destructor calls it again after an explicit stop, which changes nothing.
    _stopped = true;
    if (_pipeline)
        gst_element_set_state(_pipeline, GST_STATE_NULL);
}

qv::Json GstVideoTrack::settings() const
{
    return qv::Json{{"deviceId", _deviceId.toStdString()}};
}

int GstVideoTrack::subscribe(Subscriber subscriber)
{
    const std::lock_guard lock(_lock);
    // Ids start at 1, so the 0 a new Branch holds never matches a subscription.
    _subscribers.emplace(++_nextSubscriber, std::move(subscriber));
    return _nextSubscriber;
}

void GstVideoTrack::unsubscribe(int id)
{
    // The lock is held by deliver during its calls, so this waits for a running one to finish.
    // That is what lets the caller free what the subscriber uses.
    const std::lock_guard lock(_lock);
    _subscribers.erase(id);
}

void GstVideoTrack::deliver(GstSample* sample)
{
    // A disabled track stops here, before the subscribers. The preview has its own sink and does
    // not pass through this method, so it keeps showing frames.
    if (!enabled())
        return;
    // The subscribers run under the lock, which is not recursive: one that calls subscribe or
    // unsubscribe on the same track would deadlock.
    const std::lock_guard lock(_lock);
    for (const auto& [id, subscriber] : _subscribers)
        subscriber(sample);
}

// ---- Sending ----

struct VideoSenders::Branch
{
    GstElement* source = nullptr; // appsrc, referenced
    GstPad* pad = nullptr;        // webrtcbin's sink pad, referenced
    std::shared_ptr<GstVideoTrack> track;
    int subscription = 0;

    ~Branch()
    {
        // Unsubscribing comes first because the subscriber holds a bare pointer to the appsrc,
        // kept valid by the reference released below.
        detach();
        if (pad)
            gst_object_unref(pad);
        if (source)
            gst_object_unref(source);
    }

    void detach()
    {
        if (track)
            track->unsubscribe(subscription);
        track.reset();
    }

    void attach(const std::shared_ptr<MediaTrack>& next)
    {
        // The type is checked before detach, so a refused track leaves the current one sending.
        auto video = std::dynamic_pointer_cast<GstVideoTrack>(next);
        if (!video)
            throw std::runtime_error("not a video track of this stack");
        detach();
        track = video;
        GstElement* appsrc = source;
        // Frames keep their data but take this pipeline's time: the capture runs on another clock base.
        subscription = track->subscribe([appsrc](GstSample* sample) {
            // The copy shares the frame's memory but has its own timestamps, so clearing them does
            // not touch the buffer other subscribers and the preview see. The appsrc then stamps
            // it on arrival through do-timestamp.
            GstBuffer* copy = gst_buffer_copy(gst_sample_get_buffer(sample));
            GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
            GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
            GST_BUFFER_DURATION(copy) = GST_CLOCK_TIME_NONE;
            // The caps travel with every sample, so a replacement track of another size is
            // announced to the encoder with its first frame.
            GstSample* out = gst_sample_new(copy, gst_sample_get_caps(sample), nullptr, nullptr);
            // Pushing does not take over the sample, so both it and the copy are released here.
            gst_app_src_push_sample(GST_APP_SRC(appsrc), out);
            gst_sample_unref(out);
            gst_buffer_unref(copy);
        });
    }
};

VideoSenders::VideoSenders() = default;
VideoSenders::~VideoSenders() = default;

void VideoSenders::add(int sender, GstElement* pipeline, GstElement* webrtc, const std::shared_ptr<MediaTrack>& track,
                       const QString& streamId)
{
    auto branch = std::make_unique<Branch>();
    GstElement* source = videoElement("appsrc");
    GstElement* queue = videoElement("queue");
    GstElement* convert = videoElement("videoconvert");
    GstElement* encoder = videoElement("vp8enc");
    GstElement* payloader = videoElement("rtpvp8pay");
    GstElement* filter = videoElement("capsfilter");
    // Pushes come from the capture's streaming thread under the track's lock, so block stays off:
    // a waiting push would stall the other connections fed by that track.
    g_object_set(source, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-bytes", guint64(8 << 20),
                 "block", FALSE, nullptr);
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 2u, nullptr);
    // Real time: the fastest preset, a key frame at least every two seconds for late decoders.
    g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "keyframe-max-dist", 60, "target-bitrate", 1'500'000,
                 "end-usage", 1 /* cbr */, nullptr);
    // The source id is fixed before the first frame so that the offer made right away already announces which
    // stream it belongs to ("a=ssrc:<n> msid:<stream>"): the receiver tells the shared screen from the camera
    // by it.
    const guint ssrc = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    g_object_set(payloader, "ssrc", ssrc, nullptr);
    // The caps repeat the payloader's ssrc and give webrtcbin the codec and payload number it
    // needs to describe this line before any frame has flowed.
    setCaps(filter, "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96,ssrc=(uint)"
                        + std::to_string(ssrc));
    gst_bin_add_many(GST_BIN(pipeline), source, queue, convert, encoder, payloader, filter, nullptr);
    if (!gst_element_link_many(source, queue, convert, encoder, payloader, filter, nullptr))
        throw std::runtime_error("video chain not linked");
    // Requesting the pad makes webrtcbin create the transceiver that remove later reads back from
    // it.
    GstPad* sink = gst_element_request_pad_simple(webrtc, "sink_%u");
    if (!streamId.isEmpty())
        g_object_set(sink, "msid", streamId.toUtf8().constData(), nullptr);
    GstPad* out = gst_element_get_static_pad(filter, "src");
    const bool linked = gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    // The pipeline owns the appsrc; the branch takes a second reference so that the pointer in its
    // subscription stays valid. The requested pad already comes with a reference, which the branch
    // takes over before the link result is checked.
    branch->source = GST_ELEMENT(gst_object_ref(source));
    branch->pad = sink;
    if (!linked)
        throw std::runtime_error("video chain not linked to the connection");
    // The pipeline may already be playing, and elements added to it do not follow its state by
    // themselves.
    for (GstElement* element : {source, queue, convert, encoder, payloader, filter})
        gst_element_sync_state_with_parent(element);
    // Frames start only once the chain is linked and running, and the branch is recorded last, so
    // contains reports only senders whose add completed.
    branch->attach(track);
    _branches[sender] = std::move(branch);
}

bool VideoSenders::contains(int sender) const
{
    return _branches.count(sender) > 0;
}

void VideoSenders::remove(int sender)
{
    // An unknown sender is ignored here, whereas replace throws. The entry and its elements stay
    // after removal, so contains still returns true.
    const auto found = _branches.find(sender);
    if (found == _branches.end())
        return;
    Branch& branch = *found->second;
    branch.detach();
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(branch.pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        g_object_get(transceiver, "direction", &direction, nullptr);
        // Only the sending half is given up: SENDRECV becomes RECVONLY, so the peer's video on the
        // same line continues, and SENDONLY becomes INACTIVE.
        const bool receives = direction == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV
            || direction == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
        g_object_set(transceiver, "direction",
                     receives ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE,
                     nullptr);
        gst_object_unref(transceiver);
    }
}

void VideoSenders::replace(int sender, const std::shared_ptr<MediaTrack>& track)
{
    const auto found = _branches.find(sender);
    if (found == _branches.end())
        throw std::runtime_error("unknown video sender");
    // Only the subscription changes; appsrc, ssrc and pad stay the same, which is why no new
    // negotiation is needed.
    found->second->attach(track);
}

// ---- Receiving ----

void RemoteVideos::link(GstElement* pipeline, GstPad* pad, const QString& streamId)
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!queue || !convert || !filter || !sink) {
        qCWarning(lcCall) << "missing media element for received video";
        // No bin owns these elements yet, so those that were made are released here.
        for (GstElement* element : {queue, convert, filter, sink}) {
            if (element)
                gst_object_unref(element);
        }
        return;
    }
    setCaps(filter, "video/x-raw,format=RGBA");
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 2u, nullptr);
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    auto renderer = std::make_shared<GstVideoRenderer>();
    // The appsink holds the renderer only weakly; the entry in _renderers keeps it alive once this
    // method returns.
    renderer->feedFrom(sink);
    gst_bin_add_many(GST_BIN(pipeline), queue, convert, filter, sink, nullptr);
    gst_element_link_many(queue, convert, filter, sink, nullptr);
    // The chain is brought to the pipeline's state before the pad is linked, since an element that
    // is not yet active would refuse the first buffers.
    for (GstElement* element : {queue, convert, filter, sink})
        gst_element_sync_state_with_parent(element);
    GstPad* input = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
    const std::lock_guard lock(_lock);
    // A stream linked again gets a new renderer but keeps its first place in the order.
    if (!_renderers.count(streamId))
        _order.push_back(streamId);
    _renderers[streamId] = std::move(renderer);
}

std::shared_ptr<VideoRenderer> RemoteVideos::renderer(const QString& streamId) const
{
    const std::lock_guard lock(_lock);
    const auto found = _renderers.find(streamId);
    return found == _renderers.end() ? nullptr : found->second;
}

void RemoteVideos::announce(quint32 ssrc, const QString& streamId)
{
    const std::lock_guard lock(_lock);
    // _announced and _announcedOrder hold the same sources. A new one arriving when 256 are held
    // pushes out the oldest; a known one only has its stream updated and keeps its age.
    if (!_announced.count(ssrc)) {
        if (_announced.size() >= maxAnnounced) {
            _announced.erase(_announcedOrder.front());
            _announcedOrder.pop_front();
        }
        _announcedOrder.push_back(ssrc);
    }
    _announced[ssrc] = streamId;
}

QString RemoteVideos::announced(quint32 ssrc) const
{
    const std::lock_guard lock(_lock);
    const auto found = _announced.find(ssrc);
    return found == _announced.end() ? QString() : found->second;
}

QStringList RemoteVideos::streams() const
{
    const std::lock_guard lock(_lock);
    return _order;
}

// ---- Camera ----

std::shared_ptr<MediaTrack> openCamera(const qv::Json& video, const std::vector<MediaDevice>& cameras, bool testSource)
{
    // A missing or non-numeric size falls back to 1280 by 720; fractions are cut off, so 1279.9
    // counts as 1279 and no longer fits the 1280 format.
    const auto number = [&video](const char* key, int fallback) {
        const qv::Json value = video.value(key, qv::Json());
        return value.is_number() ? int(value.get<double>()) : fallback;
    };
    const VideoFormat format = videoFormatFor(number("width", 1280), number("height", 720));
    QString wanted;
    // Only the first entry of "optional" is read, and a malformed one simply leaves no wanted
    // device.
    const qv::Json optional = video.value("optional", qv::Json::array());
    if (optional.is_array() && !optional.empty() && optional.front().is_object()) {
        const qv::Json id = optional.front().value("sourceId", qv::Json());
        if (id.is_string())
            wanted = QString::fromStdString(id.get<std::string>());
    }
    // Only a device the monitor listed reaches the element: the id comes from a preference file.
    const MediaDevice* first = nullptr;
    const MediaDevice* match = nullptr;
    for (const MediaDevice& device : cameras) {
        if (device.kind != QLatin1String("videoinput"))
            continue;
        first = first ? first : &device;
        if (!match && !wanted.isEmpty() && device.deviceId == wanted)
            match = &device;
    }
    // The test source still needs a listed camera: it lends the track its label and id, and
    // without one the result is null.
    const MediaDevice* chosen = match ? match : first;
    if (!chosen)
        return nullptr;
    const std::string device = testSource ? std::string() : chosen->deviceId.toStdString();
    return std::make_shared<GstVideoTrack>(cameraElement(capturePlatform, device, testSource), rawVideoCaps(format),
                                           chosen->label, chosen->deviceId);
}

} // namespace qv::webrtc::gst
