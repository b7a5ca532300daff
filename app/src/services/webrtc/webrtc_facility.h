#pragma once
// What the call engine asks of a WebRTC stack: capture the member's own media, build peer connections and
// drive their negotiation. Every callback of a connection is delivered on the Qt main thread, and only
// until the connection is closed.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace qv::webrtc {

enum class PeerState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class Direction { SendRecv, SendOnly, RecvOnly, Inactive };

struct SessionDescription
{
    QString type; // "offer" or "answer"
    QString sdp;
};

// A trickled candidate; `candidate` absent marks the end of gathering.
struct IceCandidate
{
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

// Frames of one video track for display: each frame goes to every sink bound to it (the views' QVideoSink
// objects), on the Qt main thread. A sink destroyed while bound is dropped.
class VideoRenderer
{
public:
    virtual ~VideoRenderer() = default;
    virtual void addSink(QObject* sink) = 0;
    virtual void removeSink(QObject* sink) = 0;
    // Frames delivered so far.
    virtual quint64 frames() const = 0;
};

// One captured track of the member's own stream.
class MediaTrack
{
public:
    virtual ~MediaTrack() = default;
    virtual QString kind() const = 0; // "audio" or "video"
    // The track's own id (the native capture meter names the microphone by it); empty when it has none.
    virtual QString id() const { return {}; }
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
    // The device's own name for the track, empty when it has none.
    virtual QString label() const { return {}; }
    // The opened device's settings; "deviceId" names it.
    virtual qv::Json settings() const { return qv::Json::object(); }
    // The local preview of a video track; none for audio or where the stack draws nothing.
    virtual std::shared_ptr<VideoRenderer> renderer() const { return {}; }
};

class MediaStream
{
public:
    virtual ~MediaStream() = default;
    virtual QString id() const = 0;
    virtual std::vector<std::shared_ptr<MediaTrack>> tracks() const = 0;
    // Adds a track captured apart (the camera turned on in an audio call).
    virtual void addTrack(std::shared_ptr<MediaTrack> track) = 0;
    void stop()
    {
        for (const auto& track : tracks())
            track->stop();
    }
};

struct Transceiver
{
    int index = 0;
    QString senderKind;   // kind of the sender's track; empty when it sends none
    QString receiverKind; // kind of the receiver's track
    Direction direction = Direction::SendRecv;
};

// A remote track as it arrives, with the ids of the streams it belongs to (the first is the one announced).
struct RemoteTrack
{
    QString kind;
    QStringList streamIds;
    // The sender's track id when its description announced one.
    QString trackId = {};
};

using RtpSender = int;

// A capture or playback device: `kind` is "audioinput", "videoinput" or "audiooutput".
struct MediaDevice
{
    QString deviceId;
    QString label;
    QString kind;
    // The microphone the system uses when none is chosen (at most one input), where the facility can tell.
    bool systemDefault = false;
};

// A screen or a window that can be shared.
struct CaptureSource
{
    QString id;
    QString name;
    bool screen = true;
};

class PeerConnection
{
public:
    virtual ~PeerConnection() = default;

    virtual QCoro::Task<void> selectAudioInput(QString deviceId) = 0;
    virtual QCoro::Task<RtpSender> addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    virtual QCoro::Task<void> removeTrack(RtpSender sender) = 0;
    // Sends `track` on `sender` in place of its current track, without a new negotiation.
    virtual QCoro::Task<void> replaceTrack(RtpSender sender, std::shared_ptr<MediaTrack> track) = 0;
    virtual PeerState state() const = 0;
    // `options`: {"offerToReceiveAudio": true, "offerToReceiveVideo": true} as the engine sends it.
    virtual QCoro::Task<SessionDescription> createOffer(qv::Json options) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;
    virtual std::vector<Transceiver> transceivers() const = 0;
    // Takes effect at the next negotiation.
    virtual void setDirection(int transceiver, Direction direction) = 0;
    // The connection's statistics as a list of W3C stats objects ("type", "kind", "packetsReceived"…).
    virtual QCoro::Task<qv::Json> stats() = 0;
    // The statistics as the sender of `track` sees them (audio levels of the speaking checks); the whole
    // connection's for none.
    virtual QCoro::Task<qv::Json> statsFor(std::shared_ptr<MediaTrack> track)
    {
        Q_UNUSED(track);
        co_return co_await stats();
    }
    // Playback volume (0..1) of a remote stream received on this connection.
    virtual void setRemoteVolume(QString streamId, double volume) = 0;
    // The video received on this connection as part of a remote stream, none before its first track.
    virtual std::shared_ptr<VideoRenderer> remoteVideo(const QString& streamId) const
    {
        Q_UNUSED(streamId);
        return {};
    }
    // The remote streams this connection receives video of, in arrival order.
    virtual QStringList remoteVideoStreams() const { return {}; }
    // Ends the connection; no callback runs afterwards.
    virtual QCoro::Task<void> close() = 0;

    std::function<void(IceCandidate)> onIceCandidate;
    std::function<void(PeerState)> onConnectionState;
    std::function<void(RemoteTrack)> onTrack;
};

class WebRtcFacility
{
public:
    virtual ~WebRtcFacility() = default;
    // `configuration`: {"iceServers": [{"urls": one URL, "username", "credential"}…], "iceTransportPolicy":
    // "all" or "relay"}.
    virtual QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(qv::Json configuration) = 0;

    // Every capture and playback device, in the facility's order.
    virtual QCoro::Task<std::vector<MediaDevice>> enumerateDevices() = 0;
    // Later captures and new connections use that microphone.
    virtual QCoro::Task<void> selectAudioInput(QString deviceId) = 0;
    // Playback goes to that device; empty = the system default.
    virtual QCoro::Task<void> selectAudioOutput(QString deviceId) = 0;
    // `constraints`: {"audio": false, true or a map, "video": false or a map ("width", "height", "frameRate",
    // "optional": [{"sourceId"}])}. Fails when nothing can be opened.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(qv::Json constraints) = 0;
    // The screens and windows that can be shared.
    virtual QCoro::Task<std::vector<CaptureSource>> captureSources() = 0;
    // `constraints`: {"video": {"deviceId": {"exact": source id}, "mandatory": {"frameRate"}}, "audio": false}.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(qv::Json constraints) = 0;
    // The facility's own methods ("configureCaptureNoiseReduction"…); fails for an unknown one.
    virtual QCoro::Task<qv::Json> invokeMethod(QString method, qv::Json arguments) = 0;
};

} // namespace qv::webrtc
