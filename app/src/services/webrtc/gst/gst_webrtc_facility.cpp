/*
 * Runs WebRTC calls on GStreamer: a GstFacility opens microphones, cameras and screens and creates
 * GstPeer connections, each a pipeline of its own around one webrtcbin. Microphone blocks go from
 * the shared AudioHub through an Opus chain into webrtcbin; received pads go through decodebin to
 * the hub's mixer or to a video renderer. GStreamer signals can arrive on its own threads, so
 * results and callbacks reach the owner through the Qt event queue, and the maps both sides use
 * are guarded by _streamsLock. The macro must come before gst/webrtc/webrtc.h, which otherwise
 * warns about its unstable API.
 */
#define GST_USE_UNSTABLE_API
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include "services/webrtc/gst/gst_audio_hub.h"
#include "services/webrtc/gst/gst_jitter_buffer.h"
#include "services/webrtc/gst/gst_session_description.h"
// ---- video: camera, screens and received video ----
#include "services/webrtc/gst/gst_screen_sources.h"
#include "services/webrtc/gst/gst_video_capture.h"
// ---- end video ----

#include "core/log.h"
#include "core/shared_future.h"

#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <map>
#include <mutex>

// The three functions of libnice the loopback mode needs, declared here rather than through its
// development headers.
extern "C" {
// Both types stay incomplete because the code only passes pointers to them. With C linkage the
// linker does not compare signatures, so these declarations have to match libnice's own exactly.
typedef struct _NiceAgent NiceAgent;
typedef struct _NiceAddress NiceAddress;
NiceAddress* nice_address_new(void);
void nice_address_free(NiceAddress* address);
gboolean nice_address_set_from_string(NiceAddress* address, const gchar* text);
gboolean nice_agent_add_local_address(NiceAgent* agent, const NiceAddress* address);
}

namespace qv::webrtc::gst {

namespace {

// One counter numbers tracks and streams alike, so an id is not repeated within the process. A
// first request for audio alone takes 1 for the microphone track and 2 for its stream.
std::atomic<int> streamCounter{0};

// A connection that received media and then nothing for this long counts as disconnected (audio comes
// every 20 ms); a received level this old is silence.
constexpr qint64 mediaSilenceMs = 2000;
// The level elements report every 50 ms, so this allows for about ten missing reports before a
// received stream is shown as silent.
constexpr qint64 receivedLevelStaleMs = 500;

// Initialises GStreamer once for the process, whichever thread asks first. A failure is logged and
// not retried: the once flag is spent either way, and callers are not told.
void ensureStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcCall) << "media stack unavailable" << (error ? error->message : "");
            g_clear_error(&error);
        }
    });
}

// Without a name GStreamer picks a unique one itself, so several chains of the same elements fit
// into one pipeline.
GstElement* make(const char* factory, const char* name = nullptr)
{
    return makeAudioElement(factory, name);
}

// Runs `work` on the Qt main thread, through `context`, unless `context` is gone by then.
template <class Work>
void post(const QPointer<QObject>& context, Work work)
{
    // The context is checked twice: here, to have an object to queue on, and again when the queued
    // call runs, since it may have been destroyed in between. The work often holds a bare GstPeer
    // pointer, and that second check is what keeps it from running after the peer is gone.
    QObject* target = context.data();
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target, [context, work = std::move(work)]() mutable {
            if (context)
                work();
        },
        Qt::QueuedConnection);
}

// A dash is dropped and raises the next character; several dashes in a row act as one, and a name
// without dashes comes back as it was.
QString camelCase(const char* name)
{
    QString out;
    bool upper = false;
    for (const char* c = name; *c; ++c) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        out += upper ? QChar(*c).toUpper() : QChar(QLatin1Char(*c));
        upper = false;
    }
    return out;
}

qv::Json valueToJson(const GValue* value)
{
    const GType type = G_VALUE_TYPE(value);
    // The switch is on the fundamental type, since each registered enum has its own GType and
    // would otherwise miss the enum case. Types not listed, such as nested structures, become
    // null, which statToJson leaves out of the report.
    switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_BOOLEAN:
        return bool(g_value_get_boolean(value));
    case G_TYPE_INT:
        return g_value_get_int(value);
    case G_TYPE_UINT:
        return g_value_get_uint(value);
    case G_TYPE_INT64:
        return g_value_get_int64(value);
    case G_TYPE_UINT64:
        return g_value_get_uint64(value);
    case G_TYPE_DOUBLE:
        return g_value_get_double(value);
    case G_TYPE_STRING:
        // A GValue string may be null, and building a Json text from a null pointer is not
        // allowed, hence the explicit null value.
        return g_value_get_string(value) ? qv::Json(g_value_get_string(value)) : qv::Json();
    case G_TYPE_ENUM: {
        // The class reference keeps the enum's value table loaded while the nick is read. The nick
        // is copied into Json before the reference is given back.
        GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(type));
        const GEnumValue* entry = g_enum_get_value(klass, g_value_get_enum(value));
        qv::Json nick = entry ? qv::Json(entry->value_nick) : qv::Json();
        g_type_class_unref(klass);
        return nick;
    }
    default:
        return qv::Json();
    }
}

// One stats structure as the W3C names it ("packets-received" → "packetsReceived", type nick as text).
qv::Json statToJson(const GstStructure* stat)
{
    qv::Json entry = qv::Json::object();
    const int fields = gst_structure_n_fields(stat);
    for (int i = 0; i < fields; ++i) {
        const char* name = gst_structure_nth_field_name(stat, i);
        const qv::Json value = valueToJson(gst_structure_get_value(stat, name));
        if (!value.is_null())
            entry[camelCase(name).toStdString()] = value;
    }
    return entry;
}

// The media kind of every source our own description announces, added to `kinds` (see
// describedSourceKinds). With one bundled transport, webrtcbin files the RTP statistics of every source under a
// single codec, so a video call reports its audio sources as video; the descriptions say which is which.
void addSourceKinds(const QString& sdpText, std::map<guint, QString>& kinds)
{
    // The caller holds _streamsLock when `kinds` belongs to a peer. A text that cannot be parsed
    // leaves the map as it was.
    const SdpMessagePtr sdp = parseSessionDescription(sdpText);
    if (!sdp)
        return;
    // Entries are added or overwritten but not removed, so sources named by an earlier description
    // of ours keep their kind after a renegotiation.
    for (const auto& [ssrc, kind] : describedSourceKinds(*sdp))
        kinds[ssrc] = kind;
}

// A local microphone track. One track can be sent on several connections: each connection's chain
// has its own volume element, and the track mutes them all together. Muting leaves the chains
// running, so the other side goes on receiving packets, with silence in them.
class GstTrack final : public MediaTrack
{
public:
    GstTrack(QString kind, QString deviceId = {}, std::shared_ptr<CaptureSession> capture = nullptr)
        : _kind(std::move(kind)), _deviceId(std::move(deviceId)), _capture(std::move(capture)),
          _id(QStringLiteral("quorvane-track-%1").arg(++streamCounter))
    {
    }
    ~GstTrack() override
    {
        // Gives back the references taken in attach. They keep the volume elements valid even when
        // their connection has already been shut down.
        for (GstElement* volume : _volumes)
            gst_object_unref(volume);
    }
    QString kind() const override { return _kind; }
    QString id() const override { return _id; }
    // The microphone capture behind an audio track; none once stopped.
    const std::shared_ptr<CaptureSession>& capture() const { return _capture; }
    qv::Json settings() const override { return qv::Json{{"deviceId", _deviceId.toStdString()}}; }
    // Stopping is final: once _stopped is set, setEnabled(true) still yields false here and apply
    // keeps every copy muted.
    bool enabled() const override { return _enabled && !_stopped; }
    void setEnabled(bool enabled) override
    {
        _enabled = enabled;
        apply();
    }
    void stop() override
    {
        // The copies are muted first and the capture is let go afterwards. With _capture empty,
        // addTrack refuses this track and meteredTrack no longer finds it.
        _stopped = true;
        apply();
        _capture.reset();
    }
    // The volume element of one connection's copy of this track.
    void attach(GstElement* volume)
    {
        // The track's own reference is needed because the pipeline drops its one when the
        // connection closes, while the track may live on and call apply again.
        _volumes.push_back(GST_ELEMENT(gst_object_ref(volume)));
        // Brings a new copy to the current state at once, so a track that was muted before it was
        // added to a connection does not start out audible.
        apply();
    }

private:
    void apply()
    {
        for (GstElement* volume : _volumes)
            g_object_set(volume, "mute", gboolean(!enabled()), nullptr);
    }
    QString _kind;
    QString _deviceId;
    std::shared_ptr<CaptureSession> _capture;
    QString _id;
    bool _enabled = true;
    bool _stopped = false;
    std::vector<GstElement*> _volumes;
};

// A named group of tracks. tracks() returns a copy of the list, so a later addTrack does not show
// in a list fetched earlier.
class GstStream final : public MediaStream
{
public:
    GstStream(QString id, std::vector<std::shared_ptr<MediaTrack>> tracks, QString microphone)
        : _id(std::move(id)), _tracks(std::move(tracks)), microphoneId(std::move(microphone))
    {
    }
    QString id() const override { return _id; }
    std::vector<std::shared_ptr<MediaTrack>> tracks() const override { return _tracks; }
    void addTrack(std::shared_ptr<MediaTrack> track) override { _tracks.push_back(std::move(track)); }

private:
    QString _id;
    std::vector<std::shared_ptr<MediaTrack>> _tracks;

public:
    // The device id the microphone was asked from. It is empty for camera-only and screen streams,
    // and also when no input has been selected.
    QString microphoneId;
};

// One connection. It is driven from the Qt main thread; a null _pipeline or _webrtc means closed,
// and the methods that use the connection test for that first. Signal handlers queue their results
// through _guard, which is cleared when the peer is destroyed. close() and the destructor both end
// in shutDown.
class GstPeer final : public PeerConnection
{
public:
    GstPeer(const FacilityOptions& options, const qv::Json& configuration, std::shared_ptr<AudioHub> hub);
    ~GstPeer() override { shutDown(); }

    QCoro::Task<void> selectAudioInput(QString deviceId) override
    {
        _microphoneId = deviceId;
        co_return;
    }
    QCoro::Task<RtpSender> addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) override;
    QCoro::Task<void> removeTrack(RtpSender sender) override
    {
        // ---- video: a video sender stops sending ----
        if (_webrtc)
            _videoSenders.remove(sender);
        // ---- end video ----
        co_return;
    }
    QCoro::Task<void> replaceTrack(RtpSender sender, std::shared_ptr<MediaTrack> track) override
    {
        // ---- video: a video sender switches tracks (the screen branch swap) ----
        if (_videoSenders.contains(sender)) {
            // Only video senders can switch tracks. Any other sender id, an audio one included,
            // ends in the exception below.
            _videoSenders.replace(sender, track);
            co_return;
        }
        // ---- end video ----
        throw std::runtime_error("track replacement is not available");
        co_return;
    }
    // Up, but nothing received for a while: disconnected as far as the member can tell.
    PeerState state() const override { return _quiet && _state == PeerState::Connected ? PeerState::Disconnected : _state; }
    QCoro::Task<SessionDescription> createOffer(qv::Json) override { return describe("create-offer", "offer"); }
    QCoro::Task<SessionDescription> createAnswer() override { return describe("create-answer", "answer"); }
    QCoro::Task<void> setLocalDescription(SessionDescription description) override
    {
        {
            // The lock covers only the update of the map and is released before apply starts. Held
            // across a coroutine's wait for its promise, it would block the streaming threads that
            // need it.
            const std::lock_guard lock(_streamsLock);
            addSourceKinds(description.sdp, _ownSourceKinds);
        }
        return apply("set-local-description", std::move(description));
    }
    QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(IceCandidate candidate) override;
    std::vector<Transceiver> transceivers() const override;
    void setDirection(int transceiver, Direction direction) override;
    QCoro::Task<qv::Json> stats() override;
    void setRemoteVolume(QString streamId, double volume) override;
    // ---- video: received video by stream ----
    std::shared_ptr<VideoRenderer> remoteVideo(const QString& streamId) const override
    {
        return _remoteVideos.renderer(streamId);
    }
    QStringList remoteVideoStreams() const override { return _remoteVideos.streams(); }
    // ---- end video ----
    QCoro::Task<void> close() override
    {
        shutDown();
        co_return;
    }

private:
    QCoro::Task<SessionDescription> describe(const char* signal, const char* field);
    QCoro::Task<void> apply(const char* signal, SessionDescription description);
    // Emits `signal` with a promise and answers its reply (owned by the promise, read on the main thread).
    qv::SharedFuture<GstPromise*> promised(const std::function<void(GstPromise*)>& send);
    void shutDown();
    void drainBus();
    // GObject calls plain C functions, hence static members with the peer as user data. They can
    // run on GStreamer's threads, so owner callbacks go through post and the shared maps are
    // touched under _streamsLock.
    static void iceCandidateReady(GstElement*, guint mline, gchar* candidate, gpointer self);
    static void connectionStateChanged(GObject*, GParamSpec*, gpointer self);
    static void iceConnectionStateChanged(GObject*, GParamSpec*, gpointer self);
    static void iceGatheringStateChanged(GObject*, GParamSpec*, gpointer self);
    static GstPadProbeReturn mediaArrived(GstPad*, GstPadProbeInfo*, gpointer self);
    void watchArrivals();
    static void padAdded(GstElement*, GstPad* pad, gpointer self);
    static void decodedPadAdded(GstElement*, GstPad* pad, gpointer self);
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self);
    static GstFlowReturn receivedBlock(GstElement* sink, gpointer input);
    // A level report for the speaking checks: the sent microphone, or a received stream.
    static qv::Json levelReport(const LevelMeter::Reading& reading, qv::Json report);
    qv::Json levelReports();

    FacilityOptions _options;
    std::shared_ptr<AudioHub> _hub;
    // The loopback pair that measures the own microphone: 127.0.0.1 only, nothing played.
    bool _monitor = false;
    // Receiver of all queued work and context of the timers' connections. Being a member, it dies
    // with the peer, and Qt then discards the calls still queued for it.
    QObject _context;
    QPointer<QObject> _guard{&_context};
    // Polls the pipeline's bus on the main thread every 50 ms.
    QTimer _bus;
    // The received streams' jitter buffers, their latency read and set again twice a second.
    AdaptiveJitterBuffers _jitter;
    QTimer _adaptJitter;
    // Owns every element added to it, _webrtc included, so _webrtc is a borrowed pointer and both
    // are set to null together in shutDown.
    GstElement* _pipeline = nullptr;
    GstElement* _webrtc = nullptr;
    QString _microphoneId;
    // Written only in work queued to the main thread, so the checks in those queued calls need no
    // lock.
    PeerState _state = PeerState::New;
    // When media last came out of the connection (monotonic ms, -1: none since the last remote description),
    // whether it has stopped coming while connected, and the local candidates gathered.
    std::atomic<qint64> _lastArrivalMs{-1};
    // Overlays _state rather than changing it: state() answers Disconnected while this is set and
    // _state is Connected, and Connected again as soon as it clears.
    bool _quiet = false;
    // Runs watchArrivals every 250 ms, which is also how late a pause or a return of media can be
    // noticed.
    QTimer _arrivals;
    // Counts non-empty local candidates. Zero when gathering completes means there is nothing to
    // connect with.
    int _gathered = 0;
    // The next sender id, shared by audio and video so that ids do not collide. transceivers()
    // also reads it as the number of leading entries that have a sender.
    int _sending = 0;
    // Stream ids of the remote description by media line, from its "a=msid".
    std::map<guint, QString> _remoteStreams;
    // The media kind of every source of ours (the local descriptions and the tracks added) and of the remote
    // side's (its last description only, within maxDescribedSources), for the statistics.
    std::map<guint, QString> _ownSourceKinds;
    // Replaced as a whole by each remote description, unlike _ownSourceKinds, which only grows.
    std::map<guint, QString> _remoteSourceKinds;
    // Guards the stream, source kind, volume, meter and playback input maps and lists, which the
    // streaming threads fill or read while the main thread uses them. It is not recursive, so a
    // method that takes it must not be called with it held.
    std::mutex _streamsLock;
    // Volume elements by stream id, each with a reference of its own that shutDown gives back. A
    // stream can have several when more than one of its audio pads was decoded.
    std::map<QString, std::vector<GstElement*>> _remoteVolumes;
    // The `level` elements of this connection, what they measure, and their meters.
    std::map<GstElement*, std::shared_ptr<LevelMeter>> _meters;
    // Empty until an audio track is sent; levelReports then includes the microphone.
    std::shared_ptr<LevelMeter> _sentLevel;
    // One meter per stream rather than per pad: a second pad of the same stream reuses it, so its
    // totals continue instead of starting again.
    std::map<QString, std::shared_ptr<LevelMeter>> _receivedLevels;
    // The microphone blocks this connection sends (its `appsrc` per capture) and the mixer inputs it plays to.
    std::vector<std::pair<std::weak_ptr<CaptureSession>, GstElement*>> _outlets;
    // The hub's inputs that receivedBlock pushes into. They belong to this connection until
    // shutDown hands them back to the hub.
    std::vector<GstElement*> _playbackInputs;
    // ---- video: VP8 senders and received video ----
    VideoSenders _videoSenders;
    RemoteVideos _remoteVideos;
    // ---- end video ----
};

// Builds the pipeline and sets it playing before any track exists; addTrack and padAdded extend it
// while it runs. The configuration supplies "iceServers", "iceTransportPolicy" and "localMonitor".
GstPeer::GstPeer(const FacilityOptions& options, const qv::Json& configuration, std::shared_ptr<AudioHub> hub)
    : _options(options), _hub(std::move(hub)), _monitor(configuration.value("localMonitor", false))
{
    // _options is this peer's own copy, so forcing loopback for the monitor pair does not touch
    // the facility or its other connections.
    if (_monitor)
        _options.loopbackOnly = true;
    _pipeline = gst_pipeline_new(nullptr);
    _webrtc = make("webrtcbin");
    gst_bin_add(GST_BIN(_pipeline), _webrtc);
    // With max-bundle all media lines share one transport. That is also why stats() has to tell
    // sources apart by their number.
    g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    _jitter.watch(_webrtc);
    bool stunSet = false;
    const qv::Json servers = configuration.value("iceServers", qv::Json::array());
    for (const qv::Json& server : servers) {
        const QString url = QString::fromStdString(server.value("urls", std::string()));
        // A reflexive address means nothing when only loopback candidates are gathered.
        if (url.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive) && !stunSet && !_options.loopbackOnly) {
            const QString uri = QStringLiteral("stun://") + url.mid(5);
            g_object_set(_webrtc, "stun-server", uri.toUtf8().constData(), nullptr);
            stunSet = true;
        } else if (const auto turn = turnServerUri(url, QString::fromStdString(server.value("username", std::string())),
                                                   QString::fromStdString(server.value("credential", std::string())))) {
            gboolean added = false;
            g_signal_emit_by_name(_webrtc, "add-turn-server", turn->toUtf8().constData(), &added);
        }
    }
    if (configuration.value("iceTransportPolicy", std::string()) == "relay")
        g_object_set(_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    if (_options.loopbackOnly) {
        GstWebRTCICE* ice = nullptr;
        g_object_get(_webrtc, "ice-agent", &ice, nullptr);
        // The inner "agent" property exists only where the ICE object is built on libnice, so it
        // is looked up before it is read.
        if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            NiceAgent* agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                NiceAddress* address = nice_address_new();
                nice_address_set_from_string(address, "127.0.0.1");
                // Once a local address has been added, libnice gathers on the given addresses
                // only, instead of on every network interface. It has to happen here, before a
                // description starts the gathering.
                nice_agent_add_local_address(agent, address);
                nice_address_free(address);
                g_object_unref(agent);
            }
        }
        if (ice)
            gst_object_unref(ice);
    }
    g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(&GstPeer::iceCandidateReady), this);
    g_signal_connect(_webrtc, "notify::connection-state", G_CALLBACK(&GstPeer::connectionStateChanged), this);
    g_signal_connect(_webrtc, "notify::ice-connection-state", G_CALLBACK(&GstPeer::iceConnectionStateChanged), this);
    g_signal_connect(_webrtc, "notify::ice-gathering-state", G_CALLBACK(&GstPeer::iceGatheringStateChanged), this);
    g_signal_connect(_webrtc, "pad-added", G_CALLBACK(&GstPeer::padAdded), this);
    GstBus* bus = gst_element_get_bus(_pipeline);
    // Installed before the pipeline starts, so that level messages are caught from the first one
    // on.
    gst_bus_set_sync_handler(bus, &GstPeer::busMessage, this, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    QObject::connect(&_bus, &QTimer::timeout, &_context, [this] { drainBus(); });
    _bus.start(50);
    // The clock passed on is a steady one in milliseconds, so a change of the system time does not
    // disturb the adaptation.
    QObject::connect(&_adaptJitter, &QTimer::timeout, &_context, [this] {
        _jitter.adapt(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count());
    });
    _adaptJitter.start(500);
    QObject::connect(&_arrivals, &QTimer::timeout, &_context, [this] { watchArrivals(); });
    _arrivals.start(250);
}

// A member whose process died, or whose network went, sends nothing more and says nothing: ICE would take
// half a minute to notice. A connection that was receiving and has received nothing for mediaSilenceMs
// reports itself disconnected, and connected again when media comes back. (A remote description resets the
// watch: a side that stops sending by negotiation is not a lost one.)
void GstPeer::watchArrivals()
{
    const qint64 last = _lastArrivalMs.load();
    // With the last buffer at 10000 ms, a check at 12000 still counts as receiving, since 2000 is
    // not more than the limit, and one at 12250 counts as quiet. Before the first buffer `last` is
    // -1, so a connection that never received media is not reported as lost.
    const bool quiet = _state == PeerState::Connected && last >= 0 && g_get_monotonic_time() / 1000 - last > mediaSilenceMs;
    if (quiet == _quiet)
        return;
    _quiet = quiet;
    // Only a change is reported, and only while connected. When _state itself has moved on, the
    // flag just clears here, as the state handlers have already told the owner.
    if (_state == PeerState::Connected && onConnectionState)
        onConnectionState(state());
}

GstPadProbeReturn GstPeer::mediaArrived(GstPad*, GstPadProbeInfo*, gpointer self)
{
    // This runs on a streaming thread for every buffer or buffer list, hence one atomic store and
    // no lock. g_get_monotonic_time counts microseconds; the division gives the milliseconds
    // watchArrivals compares.
    static_cast<GstPeer*>(self)->_lastArrivalMs.store(g_get_monotonic_time() / 1000);
    return GST_PAD_PROBE_OK;
}

// Takes the connection down in a fixed order: timers, microphone, signals, pipeline, then the
// references kept beside it.
void GstPeer::shutDown()
{
    // close() is usually followed by the destructor, so a second call must do nothing.
    if (!_pipeline)
        return;
    _bus.stop();
    _adaptJitter.stop();
    _arrivals.stop();
    // The microphone stops feeding this connection before it stops.
    for (auto& [capture, outlet] : _outlets) {
        // The capture may be gone already, when its track was stopped and nobody else held it. The
        // outlet's own reference still has to be given back in either case.
        if (const auto running = capture.lock())
            running->removeOutlet(outlet);
        gst_object_unref(outlet);
    }
    _outlets.clear();
    // From here on webrtcbin no longer calls into this peer, so tearing it down does not report
    // state changes to the owner.
    g_signal_handlers_disconnect_by_data(_webrtc, this);
    // Setting NULL waits for the pipeline's streaming threads. Those threads may need _streamsLock
    // in busMessage or decodedPadAdded, so the lock is taken only further down; taking it before
    // this line could deadlock.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(_pipeline);
    // The handler was installed with this peer as its data, so it is removed explicitly in case
    // something else still holds the bus.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
    _webrtc = nullptr;
    const std::lock_guard lock(_streamsLock);
    // Only now, with the pipeline stopped, does no receivedBlock push into these inputs any more.
    for (GstElement* input : _playbackInputs)
        _hub->removePlaybackInput(input);
    _playbackInputs.clear();
    _meters.clear();
    for (auto& [stream, volumes] : _remoteVolumes) {
        for (GstElement* volume : volumes)
            gst_object_unref(volume);
    }
    _remoteVolumes.clear();
}

// Reads what busMessage let through, on the main thread. It polls, so it does not depend on a GLib
// main loop.
void GstPeer::drainBus()
{
    if (!_pipeline)
        return;
    GstBus* bus = gst_element_get_bus(_pipeline);
    // gst_bus_pop does not wait: it returns null on an empty bus, which ends the loop. Each
    // message popped is ours to release.
    while (GstMessage* message = gst_bus_pop(bus)) {
        // A jitter buffer's latency changed: the sinks wait for the new total.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY)
            gst_bin_recalculate_latency(GST_BIN(_pipeline));
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qCWarning(lcCall) << "media error from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << (error ? error->message : "");
            g_clear_error(&error);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

QCoro::Task<RtpSender> GstPeer::addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream)
{
    // ---- video: a VP8 branch fed by the camera or screen track ----
    if (_pipeline && track->kind() == QLatin1String("video")) {
        // Video takes its id from the same counter as audio, so replaceTrack can tell from the id
        // alone whether a sender is a video one.
        const int sender = _sending++;
        _videoSenders.add(sender, _pipeline, _webrtc, track, stream ? stream->id() : QString());
        co_return sender;
    }
    // ---- end video ----
    auto* own = dynamic_cast<GstTrack*>(track.get());
    // Only a live microphone track of this facility can be sent here. A closed connection, a
    // foreign track or a stopped one gives the id -1 and changes nothing.
    if (!_pipeline || track->kind() != QLatin1String("audio") || !own || !own->capture())
        co_return -1;
    // The microphone's blocks arrive through an appsrc stamped with this connection's clock.
    GstElement* source = make("appsrc");
    GstCaps* format = captureCaps();
    g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps", format,
                 "max-bytes", guint64(19200), "leaky-type", 2 /* drop the oldest */, nullptr);
    gst_caps_unref(format);
    GstElement* convert = make("audioconvert");
    // The mute sits before the level element, so the reported microphone level is that of the
    // sound actually sent: a muted track measures as silence.
    GstElement* volume = make("volume");
    GstElement* level = make("level");
    // The interval is in nanoseconds: 50 ms, or 20 reports a second. Without "post-messages"
    // busMessage would have nothing to feed the meter.
    g_object_set(level, "interval", guint64(50'000'000), "post-messages", TRUE, nullptr);
    GstElement* resample = make("audioresample");
    GstElement* encoder = make("opusenc");
    // 10 ms frames: the encoder waits for a whole frame, so this is its delay; every Opus decoder takes them.
    g_object_set(encoder, "frame-size", 10, nullptr);
    GstElement* payloader = make("rtpopuspay");
    GstElement* filter = make("capsfilter");
    // The full Opus format (48000 Hz, two channels): offered before the first buffer has fixed the payloader's
    // caps, a bare "OPUS/48000" is what the SDP gets, and standard peers refuse it and reject the audio line.
    // The source id is fixed too, so that the descriptions announce it: the statistics of a bundled connection
    // are told apart by it (see addSourceKinds).
    const guint ssrc = QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
    g_object_set(payloader, "ssrc", ssrc, nullptr);
    GstCaps* caps = gst_caps_from_string(
        ("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload=111,ssrc=(uint)"
         + std::to_string(ssrc)).c_str());
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(_pipeline), source, convert, volume, level, resample, encoder, payloader, filter, nullptr);
    if (!gst_element_link_many(source, convert, volume, level, resample, encoder, payloader, filter, nullptr))
        throw std::runtime_error("audio chain not linked");
    // Requesting the pad is what gives webrtcbin a line to send on. It also emits "pad-added",
    // which padAdded ignores because this is a sink pad.
    GstPad* sink = gst_element_request_pad_simple(_webrtc, "sink_%u");
    // The pad has an "msid" property only in some GStreamer releases, so it is looked up first. It
    // puts the stream's id into the description, which lets the other side group the tracks.
    if (stream && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "msid"))
        g_object_set(sink, "msid", stream->id().toUtf8().constData(), nullptr);
    GstPad* out = gst_element_get_static_pad(filter, "src");
    const bool linked = gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    gst_object_unref(sink);
    if (!linked)
        throw std::runtime_error("audio chain not linked to the connection");
    {
        // Registered before the elements start, so the first level message already finds its meter
        // in busMessage.
        const std::lock_guard lock(_streamsLock);
        _sentLevel = std::make_shared<LevelMeter>();
        _meters[level] = _sentLevel;
        _ownSourceKinds[ssrc] = QStringLiteral("audio");
    }
    // Elements added to a running pipeline stay in the NULL state until they are synced with it,
    // and would refuse data until then.
    for (GstElement* element : {source, convert, volume, level, resample, encoder, payloader, filter})
        gst_element_sync_state_with_parent(element);
    // The current mute state is applied first and the microphone connected last, so no block
    // enters the chain before both the chain and its mute are ready.
    own->attach(volume);
    // The capture is held weakly, so an open connection does not keep the microphone in use. The
    // appsrc gets its own reference, so removeOutlet can still name it in shutDown.
    _outlets.emplace_back(own->capture(), GST_ELEMENT(gst_object_ref(source)));
    own->capture()->addOutlet(source);
    co_return _sending++;
}

// Turns a GstPromise into something a coroutine can await. `send` is called before this returns,
// so what its lambda points to need only live that long; the reply comes later, through the change
// function, and is queued to the main thread.
qv::SharedFuture<GstPromise*> GstPeer::promised(const std::function<void(GstPromise*)>& send)
{
    struct Wait
    {
        QPointer<QObject> context;
        qv::SharedFuture<GstPromise*> result;
    };
    qv::SharedFuture<GstPromise*> result;
    // The change function takes a single pointer, so the guard and the future travel in this
    // block, which the function deletes when it runs.
    auto* wait = new Wait{_guard, result};
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* done, gpointer data) {
            auto* wait = static_cast<Wait*>(data);
            // This reference goes along with the result: describe, apply and stats each give it
            // back with gst_promise_unref after reading the reply.
            gst_promise_ref(done);
            const QPointer<QObject> context = wait->context;
            qv::SharedFuture<GstPromise*> result = wait->result;
            delete wait;
            QObject* target = context.data();
            // With the peer gone nobody will read the reply, so the extra reference is dropped
            // here and the future stays without a value.
            if (!target) {
                gst_promise_unref(done);
                return;
            }
            QMetaObject::invokeMethod(
                target, [result, done]() mutable { result.setValue(done); }, Qt::QueuedConnection);
        },
        wait, nullptr);
    send(promise);
    return result;
}

// Shared by createOffer and createAnswer. `field` does double duty: it is the name of the reply's
// field and the type text of the description returned.
QCoro::Task<SessionDescription> GstPeer::describe(const char* signal, const char* field)
{
    if (!_webrtc)
        throw std::runtime_error("connection closed");
    GstElement* webrtc = _webrtc;
    const std::string name = signal;
    qv::SharedFuture<GstPromise*> reply = promised([webrtc, name](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, name.c_str(), nullptr, promise);
    });
    GstPromise* done = co_await reply;
    SessionDescription description;
    const GstStructure* structure = gst_promise_get_reply(done);
    GstWebRTCSessionDescription* created = nullptr;
    // The reply is there already, so the wait returns at once and only tells an answer from an
    // interrupted or expired promise. gst_structure_get hands out a copy, which is freed below.
    if (gst_promise_wait(done) == GST_PROMISE_RESULT_REPLIED && structure)
        gst_structure_get(structure, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &created, nullptr);
    if (created) {
        gchar* text = gst_sdp_message_as_text(created->sdp);
        description = SessionDescription{QString::fromLatin1(field), QString::fromUtf8(text)};
        g_free(text);
        gst_webrtc_session_description_free(created);
    }
    // The reply belongs to the promise, so it is released only after the text has been copied out.
    gst_promise_unref(done);
    // A missing field, a failed promise and an empty text all end in the same exception, so a
    // caller never gets an empty description.
    if (description.sdp.isEmpty())
        throw std::runtime_error("session description not created");
    co_return description;
}

// Hands a description to webrtcbin and waits for its verdict, for either side. An "error" field in
// the reply becomes an exception with its message; a reply without one counts as success.
QCoro::Task<void> GstPeer::apply(const char* signal, SessionDescription description)
{
    if (!_webrtc)
        throw std::runtime_error("connection closed");
    // A rollback takes the own offer back: it carries no text.
    const bool rollback = description.type == QLatin1String("rollback");
    SdpMessagePtr sdp = rollback ? nullptr : parseSessionDescription(description.sdp);
    if (!sdp && !rollback)
        throw std::runtime_error("session description not readable");
    GstSDPMessage* message = nullptr;
    if (rollback)
        gst_sdp_message_new(&message);
    // Anything other than "rollback" and "offer" is applied as an answer.
    const GstWebRTCSDPType type = rollback ? GST_WEBRTC_SDP_TYPE_ROLLBACK
        : description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    // The description takes the message.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, rollback ? message : sdp.release());
    GstElement* webrtc = _webrtc;
    const std::string name = signal;
    qv::SharedFuture<GstPromise*> reply = promised([webrtc, name, desc](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, name.c_str(), desc, promise);
    });
    // promised has already emitted the signal by now, so our description can be freed before the
    // reply is awaited.
    gst_webrtc_session_description_free(desc);
    GstPromise* done = co_await reply;
    const GstStructure* structure = gst_promise_get_reply(done);
    GError* error = nullptr;
    if (structure && gst_structure_has_field(structure, "error"))
        gst_structure_get(structure, "error", G_TYPE_ERROR, &error, nullptr);
    gst_promise_unref(done);
    if (error) {
        // The text is copied first, because clearing the error frees it.
        const std::string message = error->message;
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
}

// Notes which stream and which kind each source belongs to, then applies the description. The
// order matters: pads can appear on streaming threads while the description is being applied, and
// decodedPadAdded looks these notes up.
QCoro::Task<void> GstPeer::setRemoteDescription(SessionDescription description)
{
    if (!_webrtc)
        throw std::runtime_error("connection closed");
    // An unreadable description changes nothing here; the connection refuses it.
    const SdpMessagePtr sdp = parseSessionDescription(description.sdp);
    if (!sdp)
        throw std::runtime_error("session description not readable");
    // The stream each media line belongs to, as the remote side announced it ("a=msid:<stream> <track>").
    std::map<guint, QString> streams;
    // Counted over all media lines together, so a long description cannot make the table of
    // announced sources grow past maxDescribedSources.
    std::size_t announced = 0;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp.get()); ++i) {
        const char* msid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp.get(), i), "msid");
        if (msid)
            streams[i] = QString::fromUtf8(msid).simplified();
        // ---- video: webrtcbin announces streams by source ("a=ssrc:<n> msid:<stream> <track>") ----
        const GstSDPMedia* line = gst_sdp_message_get_media(sdp.get(), i);
        for (guint a = 0; a < gst_sdp_media_attributes_len(line); ++a) {
            const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(line, a);
            const QString value = QString::fromUtf8(attribute->value ? attribute->value : "");
            const int at = value.indexOf(QLatin1String(" msid:"));
            // For "1234 msid:cam track7" the match is at 4: the four characters before it give
            // source 1234, and the text from 4 + 6 = 10 on is "cam track7", of which the first
            // word is the stream. A position of 0 would mean no number at all.
            if (qstrcmp(attribute->key, "ssrc") == 0 && at > 0 && announced < maxDescribedSources) {
                ++announced;
                _remoteVideos.announce(value.left(at).toUInt(), value.mid(at + 6).section(QLatin1Char(' '), 0, 0));
            }
        }
        // ---- end video ----
    }
    {
        const std::lock_guard lock(_streamsLock);
        // Both maps are replaced, not merged, so lines and sources missing from the new
        // description are forgotten.
        _remoteStreams = std::move(streams);
        _remoteSourceKinds = describedSourceKinds(*sdp);
    }

    // Reset before applying, so media that starts to flow during the call below already counts as
    // a fresh arrival.
    _lastArrivalMs.store(-1);
    co_await apply("set-remote-description", std::move(description));
}

QCoro::Task<void> GstPeer::addIceCandidate(IceCandidate candidate)
{
    // An empty or absent candidate is the usual end marker and is not passed on, nor is anything
    // after closing.
    if (!_webrtc || !candidate.candidate || candidate.candidate->isEmpty())
        co_return;
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(candidate.sdpMLineIndex.value_or(0)),
                          candidate.candidate->toUtf8().constData());
}

// A snapshot of webrtcbin's transceivers. `index` is the position in its list and the value
// setDirection expects.
std::vector<Transceiver> GstPeer::transceivers() const
{
    std::vector<Transceiver> list;
    if (!_webrtc)
        return list;
    GArray* array = nullptr;
    g_signal_emit_by_name(_webrtc, "get-transceivers", &array);
    if (!array)
        return list;
    for (guint i = 0; i < array->len; ++i) {
        GstWebRTCRTPTransceiver* transceiver = g_array_index(array, GstWebRTCRTPTransceiver*, i);
        GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
        GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        g_object_get(transceiver, "kind", &kind, "direction", &direction, nullptr);
        // A transceiver whose kind is not known yet is listed as audio.
        const QString name = kind == GST_WEBRTC_KIND_VIDEO ? QStringLiteral("video") : QStringLiteral("audio");
        Transceiver entry;
        entry.index = int(i);
        entry.receiverKind = name;
        // The first _sending entries count as ours and get a sender kind; later ones have an empty
        // one. With two tracks sent and three transceivers, entries 0 and 1 have a sender and
        // entry 2 only receives.
        entry.senderKind = int(i) < _sending ? name : QString();
        switch (direction) {
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY: entry.direction = Direction::SendOnly; break;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY: entry.direction = Direction::RecvOnly; break;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE: entry.direction = Direction::Inactive; break;
        default: entry.direction = Direction::SendRecv; break;
        }
        list.push_back(entry);
    }
    // The array from the signal belongs to the caller and is released here, after everything
    // needed has been copied.
    g_array_unref(array);
    return list;
}

void GstPeer::setDirection(int index, Direction direction)
{
    if (!_webrtc)
        return;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(_webrtc, "get-transceiver", index, &transceiver);
    if (!transceiver)
        return;
    // Indexed by the numeric value of Direction, so the rows have to stay in the order of that
    // enum: a value added or moved there needs the same change here.
    static const GstWebRTCRTPTransceiverDirection directions[] = {
        GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
        GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE};
    g_object_set(transceiver, "direction", directions[int(direction)], nullptr);
    gst_object_unref(transceiver);
}

// Collects webrtcbin's statistics as a list of W3C-style reports, corrects the candidate types and
// media kinds, then appends the audio levels measured here. A closed connection answers with an
// empty list.
QCoro::Task<qv::Json> GstPeer::stats()
{
    if (!_webrtc)
        co_return qv::Json::array();
    GstElement* webrtc = _webrtc;
    qv::SharedFuture<GstPromise*> reply = promised([webrtc](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise);
    });
    GstPromise* done = co_await reply;
    qv::Json list = qv::Json::array();
    if (const GstStructure* structure = gst_promise_get_reply(done)) {
        const int fields = gst_structure_n_fields(structure);
        for (int i = 0; i < fields; ++i) {
            // The reply holds one nested structure per report; fields of other types are passed
            // over.
            const GValue* value = gst_structure_get_value(structure, gst_structure_nth_field_name(structure, i));
            if (G_VALUE_TYPE(value) == GST_TYPE_STRUCTURE)
                list.push_back(statToJson(gst_value_get_structure(value)));
        }
    }
    gst_promise_unref(done);
    // webrtcbin (1.22) files the candidates of a pair under each other's type: the pair says which is
    // its local and which its remote candidate, and their entries are typed after it.
    std::map<std::string, const char*> candidateTypes;
    // The pairs are read in a pass of their own, since a pair may come after its candidates in the
    // list. If a pair names A as local and B as remote, entry A is typed "local-candidate" and B
    // "remote-candidate", whatever they said before.
    for (const qv::Json& report : list) {
        if (report.value("type", std::string()) != "candidate-pair")
            continue;
        candidateTypes[report.value("localCandidateId", std::string())] = "local-candidate";
        candidateTypes[report.value("remoteCandidateId", std::string())] = "remote-candidate";
    }
    for (qv::Json& report : list) {
        const std::string type = report.value("type", std::string());
        const auto known = candidateTypes.find(report.value("id", std::string()));
        // Candidates that no pair mentions keep the type they came with.
        if ((type == "local-candidate" || type == "remote-candidate") && known != candidateTypes.end())
            report["type"] = known->second;
    }
    {
        const std::lock_guard lock(_streamsLock);
        for (qv::Json& report : list) {
            const auto ssrc = report.find("ssrc");
            // Only reports that already have a kind are corrected; those without a numeric source
            // are left as they are.
            if (ssrc == report.end() || !ssrc->is_number_integer() || !report.contains("kind"))
                continue;
            const guint source = guint(ssrc->get<qint64>());
            // Our own sources are looked up first, so they win if both sides happen to use the
            // same number.
            for (const std::map<guint, QString>* kinds : {&_ownSourceKinds, &_remoteSourceKinds}) {
                if (const auto known = kinds->find(source); known != kinds->end()) {
                    report["kind"] = known->second.toStdString();
                    break;
                }
            }
        }
    }
    // Called only after the block above has released _streamsLock: levelReports takes the same
    // mutex, and locking it twice on one thread would hang.
    const qv::Json levels = levelReports();
    for (const qv::Json& report : levels)
        list.push_back(report);
    co_return list;
}

// Sets the volume of the audio chains received so far; the value is not remembered for pads that
// arrive later.
void GstPeer::setRemoteVolume(QString streamId, double volume)
{
    const std::lock_guard lock(_streamsLock);
    // ---- video: a received video's stream (the camera, or a share) is the member's; its volume is that of
    // the member's audio on this connection, which may have been announced under another stream ----
    const auto own = _remoteVolumes.find(streamId);
    // An entry can exist and be empty, because the loop at the end creates one for a stream id it
    // has not seen. That case must count as "no audio of its own" too.
    if ((own == _remoteVolumes.end() || own->second.empty()) && _remoteVideos.renderer(streamId)) {
        for (auto& [stream, volumes] : _remoteVolumes) {
            for (GstElement* element : volumes)
                g_object_set(element, "volume", volume, nullptr);
        }
        return;
    }
    // ---- end video ----
    for (GstElement* element : _remoteVolumes[streamId])
        g_object_set(element, "volume", volume, nullptr);
}

void GstPeer::iceCandidateReady(GstElement*, guint mline, gchar* candidate, gpointer self)
{
    auto* peer = static_cast<GstPeer*>(self);
    // The candidate text is only valid during the signal, so it is copied before being queued. The
    // middle field, the media id, is left open: the line number identifies the candidate.
    IceCandidate entry{QString::fromUtf8(candidate), std::nullopt, int(mline)};
    post(peer->_guard, [peer, entry] {
        // Counted on the main thread, through the same queue that iceGatheringStateChanged uses,
        // so candidates signalled before the end of gathering are counted by then.
        if (entry.candidate && !entry.candidate->isEmpty())
            ++peer->_gathered;
        if (peer->onIceCandidate)
            peer->onIceCandidate(entry);
    });
}

void GstPeer::connectionStateChanged(GObject* webrtc, GParamSpec*, gpointer self)
{
    auto* peer = static_cast<GstPeer*>(self);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    // The state is read here, at the time of the signal, and carried along as a value; the queued
    // call does not ask webrtcbin again, which may be gone by then.
    g_object_get(webrtc, "connection-state", &state, nullptr);
    PeerState mapped = PeerState::New;
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: mapped = PeerState::Connecting; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: mapped = PeerState::Connected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: mapped = PeerState::Disconnected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: mapped = PeerState::Failed; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: mapped = PeerState::Closed; break;
    default: break;
    }
    post(peer->_guard, [peer, mapped] {
        peer->_state = mapped;
        if (peer->onConnectionState)
            peer->onConnectionState(mapped);
    });
}

// The connection's aggregate state does not always follow a failed ICE agent (no pair left to check): a
// failed ICE state fails the connection too, so that nobody waits on it.
void GstPeer::iceConnectionStateChanged(GObject* webrtc, GParamSpec*, gpointer self)
{
    auto* peer = static_cast<GstPeer*>(self);
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        return;
    post(peer->_guard, [peer] {
        // A connection already failed or closed is not reported a second time, as
        // connectionStateChanged may have come first.
        if (peer->_state == PeerState::Failed || peer->_state == PeerState::Closed)
            return;
        peer->_state = PeerState::Failed;
        if (peer->onConnectionState)
            peer->onConnectionState(PeerState::Failed);
    });
}

// Gathering over without a single local candidate (relay only, and the relay unreachable): there is
// nothing to connect with, so the connection has failed.
void GstPeer::iceGatheringStateChanged(GObject* webrtc, GParamSpec*, gpointer self)
{
    auto* peer = static_cast<GstPeer*>(self);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    post(peer->_guard, [peer] {
        // A connection that is up, or already over, has nothing to gain from this check; only one
        // still waiting without a candidate is failed.
        if (peer->_gathered > 0 || peer->_state == PeerState::Connected || peer->_state == PeerState::Failed
            || peer->_state == PeerState::Closed)
            return;
        peer->_state = PeerState::Failed;
        if (peer->onConnectionState)
            peer->onConnectionState(PeerState::Failed);
    });
}

void GstPeer::padAdded(GstElement*, GstPad* pad, gpointer self)
{
    // webrtcbin also announces the sink pads that addTrack requests; only source pads carry
    // received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto* peer = static_cast<GstPeer*>(self);
    // Buffer lists need their own flag: packets pushed as a list do not trigger a plain buffer
    // probe, and the connection would look quiet.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &GstPeer::mediaArrived, peer, nullptr);
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    if (!decoder)
        return;
    // The media line of this pad ("src_<n>") tells whose stream it carries.
    const QString padName = QString::fromUtf8(GST_PAD_NAME(pad));
    // decodedPadAdded sees only the decoder, not this pad, so the line number travels with the
    // decoder as text: "src_2" becomes "2". It is freed together with the decoder.
    g_object_set_data_full(G_OBJECT(decoder), "quorvane-line", g_strdup(padName.mid(4).toUtf8().constData()), g_free);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&GstPeer::decodedPadAdded), self);
    gst_bin_add(GST_BIN(peer->_pipeline), decoder);
    gst_element_sync_state_with_parent(decoder);
    GstPad* sink = gst_element_get_static_pad(decoder, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

// Called once decodebin knows what a pad carries. Video goes to the stream's renderer, audio into
// a chain ending in the hub's mixer; other content is left unlinked. In both cases the owner hears
// of it through onTrack on the main thread.
void GstPeer::decodedPadAdded(GstElement* decoder, GstPad* pad, gpointer self)
{
    auto* peer = static_cast<GstPeer*>(self);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool audio = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    // ---- video: received video goes to the stream's renderer ----
    const bool video = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (video) {
        gst_caps_unref(caps);
        // The stream announced for the source of the pad's packets: media lines and pad numbers do not match
        // once a renegotiation added lines.
        guint ssrc = 0;
        GstPad* decoderInput = gst_element_get_static_pad(decoder, "sink");
        // The RTP caps on the decoder's input carry the source number. If it is missing, ssrc
        // stays 0 and the media line decides below, with "remote-<line>" as the last resort.
        if (GstCaps* rtp = gst_pad_get_current_caps(decoderInput)) {
            gst_structure_get_uint(gst_caps_get_structure(rtp, 0), "ssrc", &ssrc);
            gst_caps_unref(rtp);
        }
        gst_object_unref(decoderInput);
        QString videoStream = peer->_remoteVideos.announced(ssrc);
        if (videoStream.isEmpty()) {
            const guint videoLine =
                QString::fromUtf8(static_cast<const char*>(g_object_get_data(G_OBJECT(decoder), "quorvane-line"))).toUInt();
            const std::lock_guard lock(peer->_streamsLock);
            const auto found = peer->_remoteStreams.find(videoLine);
            videoStream = found != peer->_remoteStreams.end() ? found->second.section(QLatin1Char(' '), 0, 0)
                                                          : QStringLiteral("remote-%1").arg(videoLine);
        }
        peer->_remoteVideos.link(peer->_pipeline, pad, videoStream);
        const RemoteTrack received{QStringLiteral("video"), QStringList{videoStream}};
        // The renderer is linked before this is queued, so the owner can ask remoteVideo for the
        // stream from inside onTrack.
        post(peer->_guard, [peer, received] {
            if (peer->onTrack)
                peer->onTrack(received);
        });
        return;
    }
    // ---- end video ----
    if (caps)
        gst_caps_unref(caps);
    if (!audio)
        return;
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    GstElement* level = gst_element_factory_make("level", nullptr);
    GstElement* volume = gst_element_factory_make("volume", nullptr);
    // Into the speakers' mixer, or nowhere for the microphone's own loopback.
    GstElement* sink = gst_element_factory_make(peer->_monitor ? "fakesink" : "appsink", nullptr);
    if (!convert || !resample || !format || !level || !volume || !sink) {
        qCWarning(lcCall) << "received audio not played: a media element is missing";
        return;
    }
    // The same caps configure the filter and the hub's input, so the blocks receivedBlock passes
    // on already have the format the mixer was told to expect.
    GstCaps* played = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                          "interleaved", "rate", G_TYPE_INT, 48000, "channels", G_TYPE_INT, 2, nullptr);
    g_object_set(format, "caps", played, nullptr);
    // On this side the level is taken before the volume, so turning a member down does not make
    // them look silent in the statistics.
    g_object_set(level, "interval", guint64(50'000'000), "post-messages", TRUE, nullptr);
    if (peer->_monitor) {
        // The monitor pair only measures, so the blocks need not wait for their play time.
        g_object_set(sink, "sync", FALSE, nullptr);
    } else {
        // May be null, when there are no speakers. The sink then emits no signal, and its queue of
        // eight simply drops the oldest block.
        GstElement* input = peer->_hub->addPlaybackInput(played);
        // Without speakers the audio is still received (and measured), then dropped. Handed on at its time
        // (its timestamp and the jitter buffer's latency): packets that arrived unevenly go out evenly.
        g_object_set(sink, "emit-signals", gboolean(input != nullptr), "sync", TRUE, "max-buffers", 8, "drop", TRUE,
                     "processing-deadline", playbackDeadlineNs, nullptr);
        if (input) {
            g_signal_connect(sink, "new-sample", G_CALLBACK(&GstPeer::receivedBlock), input);
            const std::lock_guard lock(peer->_streamsLock);
            peer->_playbackInputs.push_back(input);
        }
    }
    gst_caps_unref(played);
    gst_bin_add_many(GST_BIN(peer->_pipeline), convert, resample, format, level, volume, sink, nullptr);
    gst_element_link_many(convert, resample, format, level, volume, sink, nullptr);
    // The chain is brought up to the pipeline's state before the decoder's pad is linked below, so
    // the first buffer meets elements that accept it.
    for (GstElement* element : {convert, resample, format, level, volume, sink})
        gst_element_sync_state_with_parent(element);
    GstPad* input = gst_element_get_static_pad(convert, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);

    const guint line = QString::fromUtf8(static_cast<const char*>(g_object_get_data(G_OBJECT(decoder), "quorvane-line"))).toUInt();
    QString stream;
    QString trackId;
    {
        const std::lock_guard lock(peer->_streamsLock);
        const auto found = peer->_remoteStreams.find(line);
        // The stored text is "<stream> <track>": for "cam track7" the first word is the stream and
        // the second the track id. A line without an announcement gets "remote-<line>" and no
        // track id.
        stream = found != peer->_remoteStreams.end() ? found->second.section(QLatin1Char(' '), 0, 0)
                                                     : QStringLiteral("remote-%1").arg(line);
        if (found != peer->_remoteStreams.end())
            trackId = found->second.section(QLatin1Char(' '), 1, 1);
        // This lookup and the registrations share one lock, so setRemoteVolume and levelReports
        // see the stream either with its volume and meter or not at all.
        peer->_remoteVolumes[stream].push_back(GST_ELEMENT(gst_object_ref(volume)));
        auto& meter = peer->_receivedLevels[stream];
        if (!meter)
            meter = std::make_shared<LevelMeter>();
        peer->_meters[level] = meter;
    }
    const RemoteTrack track{QStringLiteral("audio"), QStringList{stream}, trackId};
    post(peer->_guard, [peer, track] {
        if (peer->onTrack)
            peer->onTrack(track);
    });
}

// Moves one decoded block from this connection's pipeline to the mixer's, on the streaming thread.
// It answers OK even when there is no sample, so trouble on the playback side does not stop the
// receiving pipeline.
GstFlowReturn GstPeer::receivedBlock(GstElement* sink, gpointer input)
{
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    if (GstBuffer* block = gst_sample_get_buffer(sample)) {
        // The mixer's pipeline stamps it with its own clock.
        GstBuffer* copy = gst_buffer_copy(block);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(static_cast<GstElement*>(input)), copy);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Called on the thread that posts the message, before it is queued. Level reports are recorded and
// dropped here, so that each level element's 20 messages a second do not fill the queue that
// drainBus empties.
GstBusSyncReply GstPeer::busMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* peer = static_cast<GstPeer*>(self);
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return GST_BUS_PASS;
    std::shared_ptr<LevelMeter> meter;
    {
        // The lock covers just the lookup; the shared pointer keeps the meter alive while it
        // records, even if shutDown clears the map meanwhile.
        const std::lock_guard lock(peer->_streamsLock);
        const auto found = peer->_meters.find(GST_ELEMENT(GST_MESSAGE_SRC(message)));
        if (found != peer->_meters.end())
            meter = found->second;
    }
    if (meter && recordLevelMessage(message, *meter))
        return GST_BUS_DROP;
    return GST_BUS_PASS;
}

// Completes a report that already has its id and type. The energy and duration are running totals,
// so a reader can take the difference of two reports to get the level over its own interval.
qv::Json GstPeer::levelReport(const LevelMeter::Reading& reading, qv::Json report)
{
    report["kind"] = "audio";
    report["audioLevel"] = reading.rms;
    report["totalAudioEnergy"] = reading.totalEnergy;
    report["totalSamplesDuration"] = reading.totalDuration;
    return report;
}

qv::Json GstPeer::levelReports()
{
    qv::Json list = qv::Json::array();
    // The audio levels, as the W3C statistics name them: what this connection sends and each stream it plays.
    const std::lock_guard lock(_streamsLock);
    if (_sentLevel) {
        const LevelMeter::Reading sent = _sentLevel->read();
        // A negative age means that nothing has been measured yet, and such a meter is left out
        // rather than reported as silence.
        if (sent.sampleAgeMs >= 0)
            list.push_back(levelReport(sent, qv::Json{{"id", "quorvane-microphone"}, {"type", "media-source"}}));
    }
    for (const auto& [stream, meter] : _receivedLevels) {
        LevelMeter::Reading received = meter->read();
        // Nothing heard lately is silence, not the last block heard.
        if (received.sampleAgeMs > receivedLevelStaleMs)
            received.rms = 0;
        if (received.sampleAgeMs >= 0) {
            list.push_back(levelReport(received, qv::Json{{"id", "quorvane-received-" + stream.toStdString()},
                                                          {"type", "track"}, {"remoteSource", true}}));
        }
    }
    return list;
}

// The entry point for media. All connections share one AudioHub, which captures the microphones
// and mixes what is played; each peer holds it too, so it outlives the facility while a connection
// is open.
class GstFacility final : public WebRtcFacility
{
public:
    explicit GstFacility(FacilityOptions options)
        : _options(options), _hub(std::make_shared<AudioHub>(AudioHubOptions{options.testSource, options.testSilence,
                                                                             options.silentPlayback, options.playbackTap}))
    {
    }

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(qv::Json constraints) override
    {
        ensureStarted();
        const qv::Json audio = constraints.value("audio", qv::Json(false));
        // ---- video: the camera, alone or with the microphone (none when the machine has no camera) ----
        const qv::Json video = constraints.value("video", qv::Json(false));
        // Only a map asks for the camera; a plain `true` for "video" opens none. The result may be
        // null, and the request then goes on without a camera.
        std::shared_ptr<MediaTrack> camera = video.is_object() ? openCamera(video, listDevices(), _options.testSource) : nullptr;
        // Camera only: the stream is returned even when no camera was found, and then has no
        // tracks. A request with neither audio nor a video map fails with the exception below.
        if (audio == qv::Json(false) && video.is_object()) {
            std::vector<std::shared_ptr<MediaTrack>> cameraOnly;
            if (camera)
                cameraOnly.push_back(camera);
            co_return std::make_shared<GstStream>(QStringLiteral("quorvane-%1").arg(++streamCounter), std::move(cameraOnly),
                                                  QString());
        }
        // ---- end video ----
        if (audio == qv::Json(false))
            throw std::runtime_error("camera capture is not available");
        const CaptureSettings settings = captureSettingsOf(audio);
        auto microphone = std::make_shared<GstTrack>(QStringLiteral("audio"), settings.deviceId, _hub->capture(settings));
        // The map holds the track weakly, so looking tracks up for the meter does not keep a
        // microphone open after its owner let it go.
        _tracks[microphone->id()] = microphone;
        std::vector<std::shared_ptr<MediaTrack>> tracks{microphone};
        // ---- video: the camera joins the microphone's stream ----
        if (camera)
            tracks.push_back(camera);
        // ---- end video ----
        co_return std::make_shared<GstStream>(QStringLiteral("quorvane-%1").arg(++streamCounter), std::move(tracks),
                                              settings.deviceId);
    }

    QCoro::Task<std::vector<MediaDevice>> enumerateDevices() override
    {
        ensureStarted();
        co_return listDevices();
    }

    QCoro::Task<void> selectAudioInput(QString deviceId) override
    {
        // Takes effect with the next getUserMedia; tracks already captured keep their device.
        _microphoneId = deviceId;
        co_return;
    }

    QCoro::Task<void> selectAudioOutput(QString deviceId) override
    {
        // An empty id means the system's default and needs no check. Any other must be in the
        // current list, and the exception comes before anything is changed.
        if (!deviceId.isEmpty()) {
            bool found = false;
            for (const MediaDevice& device : listDevices())
                found = found || (device.kind == QLatin1String("audiooutput") && device.deviceId == deviceId);
            if (!found)
                throw std::runtime_error("audio output not found");
        }
        _speakerId = deviceId;
        // The test speakers are no real device: the hub gets an empty id instead, which stands for
        // the default output.
        _hub->setOutputDevice(deviceId == testSpeakersId() ? QString() : deviceId);
        co_return;
    }

    QCoro::Task<std::vector<CaptureSource>> captureSources() override
    {
        // ---- video: screens and windows listed by us ----
        std::vector<CaptureSource> sources;
        for (const ScreenSource& entry : listScreenSources())
            sources.push_back(entry.source);
        co_return sources;
        // ---- end video ----
    }

    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(qv::Json constraints) override
    {
        // ---- video: one screen or window by its listed id ----
        ensureStarted();
        std::vector<std::shared_ptr<MediaTrack>> tracks{openScreenShare(constraints)};
        co_return std::make_shared<GstStream>(QStringLiteral("quorvane-screen-%1").arg(++streamCounter), std::move(tracks),
                                              QString());
        // ---- end video ----
    }

    QCoro::Task<qv::Json> invokeMethod(QString method, qv::Json arguments) override
    {
        co_return audioMethod(method, arguments);
    }

    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(qv::Json configuration) override
    {
        ensureStarted();
        co_return std::make_shared<GstPeer>(_options, configuration, _hub);
    }

private:
    static QString testSpeakersId() { return QStringLiteral("test-speakers"); }

    // The capture asked by an "audio" constraint (true or a map); the device by its "sourceId", else the
    // selected input.
    CaptureSettings captureSettingsOf(const qv::Json& audio) const
    {
        CaptureSettings settings;
        settings.deviceId = _options.testSource ? QStringLiteral("test-microphone") : _microphoneId;
        if (!audio.is_object())
            return settings;
        // A processing step is on unless it is set to false explicitly: {"autoGainControl": false}
        // switches off the gain and leaves the other two on.
        const auto flag = [&audio](const char* key) { return !audio.contains(key) || audio[key] != qv::Json(false); };
        settings.echoCancellation = flag("echoCancellation");
        settings.noiseSuppression = flag("noiseSuppression");
        settings.autoGain = flag("autoGainControl");
        const qv::Json optional = audio.value("optional", qv::Json::array());
        // Only the first entry of "optional" is looked at, and each type is checked before it is
        // read, so an oddly shaped constraint falls back to the selected input. The test
        // microphone cannot be overridden.
        if (!_options.testSource && optional.is_array() && !optional.empty() && optional[0].is_object()
            && optional[0].value("sourceId", qv::Json()).is_string())
            settings.deviceId = QString::fromStdString(optional[0]["sourceId"].get<std::string>());
        return settings;
    }

    // The facility's own methods: the capture's noise gate and the native microphone meter.
    qv::Json audioMethod(const QString& method, const qv::Json& arguments)
    {
        const QString trackId = arguments.is_object() && arguments.value("trackId", qv::Json()).is_string()
            ? QString::fromStdString(arguments["trackId"].get<std::string>())
            : QString();
        if (method == QLatin1String("configureCaptureNoiseReduction")) {
            const qv::Json threshold = arguments.is_object() ? arguments.value("threshold", qv::Json()) : qv::Json();
            // "enabled" counts as off when missing, while a missing or non-numeric threshold keeps
            // the one now set, so the gate can be switched without repeating it.
            _hub->setNoiseGate(arguments.is_object() && arguments.value("enabled", false),
                               threshold.is_number() ? threshold.get<double>() : _hub->noiseGate().second);
            return qv::Json();
        }
        if (method == QLatin1String("attachAudioMeter")) {
            const auto track = meteredTrack(trackId);
            if (!track)
                throw std::runtime_error("no microphone track to measure");
            // One track is metered at a time: attaching another replaces it, and the old id then
            // reads as null.
            _meteredTrackId = trackId;
            return qv::Json();
        }
        if (method == QLatin1String("audioMeterLevel")) {
            const auto track = trackId == _meteredTrackId ? meteredTrack(trackId) : nullptr;
            if (!track)
                return qv::Json();
            const LevelMeter::Reading reading = track->capture()->meter().read();
            if (reading.sampleAgeMs < 0)
                return qv::Json();
            return qv::Json{{"rms", reading.rms}, {"frames", reading.frames}, {"sampleAgeMs", reading.sampleAgeMs}};
        }
        if (method == QLatin1String("detachAudioMeter")) {
            // A late detach for an earlier track is ignored, so it does not end the metering of
            // the one attached since.
            if (trackId == _meteredTrackId)
                _meteredTrackId.clear();
            return qv::Json();
        }
        throw std::runtime_error("unknown media method " + method.toStdString());
    }

    std::shared_ptr<GstTrack> meteredTrack(const QString& trackId)
    {
        // Entries of tracks that no longer exist are swept out at each lookup, which is the only
        // place where the map shrinks.
        std::erase_if(_tracks, [](const auto& entry) { return entry.second.expired(); });
        const auto found = _tracks.find(trackId);
        std::shared_ptr<GstTrack> track = found != _tracks.end() ? found->second.lock() : nullptr;
        // A stopped track has given up its capture and has nothing to measure, so it counts as not
        // found.
        return track && track->capture() ? track : nullptr;
    }

    // The devices GStreamer's device monitor sees; the test source stands for one microphone.
    std::vector<MediaDevice> listDevices() const
    {
        std::vector<MediaDevice> devices;
        if (_options.testSource) {
            devices.push_back({QStringLiteral("test-microphone"), QStringLiteral("Test tone"), QStringLiteral("audioinput"), true});
            // ---- video: the test pattern stands for one camera ----
            devices.push_back({QStringLiteral("test-camera"), QStringLiteral("Test pattern"), QStringLiteral("videoinput")});
            // ---- end video ----
            // The speakers of the test mode are the system's default output.
            devices.push_back({testSpeakersId(), QStringLiteral("Test speakers"), QStringLiteral("audiooutput")});
            return devices;
        }
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        // If the monitor cannot start, the list is empty, and callers see a machine without
        // devices rather than an error.
        if (!gst_device_monitor_start(monitor)) {
            gst_object_unref(monitor);
            return devices;
        }
        GList* found = gst_device_monitor_get_devices(monitor);
        // The listed microphones, for the one that stands for the system's default.
        std::vector<std::size_t> inputIndexes;
        std::vector<ListedInput> inputs;
        for (GList* item = found; item; item = item->next) {
            GstDevice* device = GST_DEVICE(item->data);
            gchar* name = gst_device_get_display_name(device);
            gchar* deviceClass = gst_device_get_device_class(device);
            const QString type = QString::fromUtf8(deviceClass);
            QString id = deviceIdOf(device);
            // A device without an id of its own is known by its display name.
            if (id.isEmpty())
                id = QString::fromUtf8(name);
            // The filters above let only three classes through, so whatever is not audio must be a
            // camera.
            const QString kind = type.contains(QLatin1String("Audio/Source")) ? QStringLiteral("audioinput")
                : type.contains(QLatin1String("Audio/Sink"))                   ? QStringLiteral("audiooutput")
                                                                               : QStringLiteral("videoinput");
            if (kind == QLatin1String("audioinput")) {
                // inputIndexes[i] is the place in `devices` of inputs[i]. With speakers,
                // microphone A, a camera and microphone B listed in that order it holds 1 and 3,
                // so a chosen input 1 marks devices[3].
                inputIndexes.push_back(devices.size());
                inputs.push_back(listedInputOf(device));
            }
            devices.push_back({id, QString::fromUtf8(name), kind});
            g_free(name);
            g_free(deviceClass);
        }
        g_list_free_full(found, gst_object_unref);
        // A negative result means that no input stands for the default, and none is marked.
        if (const int chosen = systemDefaultInput(inputs); chosen >= 0)
            devices[inputIndexes[std::size_t(chosen)]].systemDefault = true;
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
        return devices;
    }

    FacilityOptions _options;
    std::shared_ptr<AudioHub> _hub;
    // Captured microphone tracks by id, for the native meter.
    std::map<QString, std::weak_ptr<GstTrack>> _tracks;
    QString _meteredTrackId;
    QString _microphoneId;
    QString _speakerId;
};

} // namespace

std::optional<QString> turnServerUri(const QString& url, const QString& username, const QString& credential)
{
    // The lower-case copy serves only to recognise the scheme; the rest is cut from the original
    // text, so its spelling is kept. Any other scheme gives no value, which is how the constructor
    // passes over unsuitable servers.
    const QString lower = url.toLower();
    QString scheme;
    QString rest;
    if (lower.startsWith(QLatin1String("turn:"))) {
        scheme = QStringLiteral("turn://");
        rest = url.mid(5);
    } else if (lower.startsWith(QLatin1String("turns:"))) {
        scheme = QStringLiteral("turns://");
        rest = url.mid(6);
    } else {
        return std::nullopt;
    }
    const auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return scheme + encode(username) + QLatin1Char(':') + encode(credential) + QLatin1Char('@') + rest;
}

std::shared_ptr<WebRtcFacility> createFacility(FacilityOptions options)
{
    return std::make_shared<GstFacility>(options);
}

} // namespace qv::webrtc::gst
