#pragma once
// A WebRTC facility without media: streams of fake tracks and peer connections that log every operation.
// A test holds a peer creation or a remote description until it resolves the future it was given.
#include "core/shared_future.h"
#include "services/webrtc/webrtc_facility.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

class FakeTrack final : public qv::webrtc::MediaTrack
{
public:
    explicit FakeTrack(QString kind, QString deviceId = {}, QString label = {})
        : deviceId(std::move(deviceId)), trackLabel(std::move(label)), _kind(std::move(kind))
    {
    }
    QString kind() const override { return _kind; }
    QString id() const override { return trackId; }
    QString label() const override { return trackLabel; }
    qv::Json settings() const override;
    bool enabled() const override { return isEnabled; }
    void setEnabled(bool enabled) override { isEnabled = enabled; }
    void stop() override { stopped = true; }
    bool isEnabled = true;
    bool stopped = false;
    // Absent from the settings when empty.
    QString deviceId;
    QString trackLabel;
    QString trackId;

private:
    QString _kind;
};

class FakeStream final : public qv::webrtc::MediaStream
{
public:
    FakeStream(QString id, std::vector<std::shared_ptr<FakeTrack>> tracks) : _id(std::move(id)), fakeTracks(std::move(tracks)) {}
    QString id() const override { return _id; }
    std::vector<std::shared_ptr<qv::webrtc::MediaTrack>> tracks() const override
    {
        return {fakeTracks.begin(), fakeTracks.end()};
    }
    void addTrack(std::shared_ptr<qv::webrtc::MediaTrack> track) override;
    bool stopped() const;
    bool audioEnabled() const;

private:
    QString _id;

public:
    std::vector<std::shared_ptr<FakeTrack>> fakeTracks;
};

class FakePeer final : public qv::webrtc::PeerConnection
{
public:
    FakePeer();
    QCoro::Task<void> selectAudioInput(QString deviceId) override;
    QCoro::Task<qv::webrtc::RtpSender> addTrack(std::shared_ptr<qv::webrtc::MediaTrack> track,
                                                std::shared_ptr<qv::webrtc::MediaStream> stream) override;
    QCoro::Task<void> removeTrack(qv::webrtc::RtpSender sender) override;
    QCoro::Task<void> replaceTrack(qv::webrtc::RtpSender sender, std::shared_ptr<qv::webrtc::MediaTrack> track) override;
    qv::webrtc::PeerState state() const override { return connectionState; }
    QCoro::Task<qv::webrtc::SessionDescription> createOffer(qv::Json options) override;
    QCoro::Task<qv::webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(qv::webrtc::SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(qv::webrtc::SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(qv::webrtc::IceCandidate candidate) override;
    std::vector<qv::webrtc::Transceiver> transceivers() const override { return transceiverList; }
    void setDirection(int transceiver, qv::webrtc::Direction direction) override;
    QCoro::Task<qv::Json> stats() override;
    // The speaking checks' statistics: `levelStats` (for a track, the sender's view), apart from `stats()`.
    QCoro::Task<qv::Json> statsFor(std::shared_ptr<qv::webrtc::MediaTrack> track) override;
    void setRemoteVolume(QString streamId, double volume) override { volumes[streamId] = volume; }
    QCoro::Task<void> close() override;

    // "addTrack audio", "offer", "local offer", "remote offer", "candidate a=…", "answer", "close"…
    QStringList log;
    // Audio, camera and screen: the fixed layout of every connection.
    std::vector<qv::webrtc::Transceiver> transceiverList;
    std::map<QString, double> volumes;
    // When set, setRemoteDescription fails with it.
    std::optional<QString> remoteFailure;
    // When set, setRemoteDescription waits for it.
    std::optional<qv::SharedFuture<void>> remoteHold;
    // When set, replacing the track of that sender fails.
    std::optional<qv::webrtc::RtpSender> replaceFailure;
    // The track each sender carries after its last addTrack or replaceTrack.
    std::map<qv::webrtc::RtpSender, std::shared_ptr<qv::webrtc::MediaTrack>> senderTracks;
    qv::webrtc::PeerState connectionState = qv::webrtc::PeerState::New;
    // The answers of stats(), in order; then an empty list. A held answer waits for its future.
    std::deque<qv::SharedFuture<qv::Json>> statsAnswers;
    int statsRequests = 0;
    // What statsFor answers: for a track, and for the whole connection; a set failure is thrown instead.
    qv::Json trackLevelStats = qv::Json::array();
    qv::Json levelStats = qv::Json::array();
    std::optional<std::string> levelFailure;
    int levelRequests = 0;
    bool closed = false;
};

class FakeWebRtcFacility final : public qv::webrtc::WebRtcFacility
{
public:
    QCoro::Task<std::shared_ptr<qv::webrtc::PeerConnection>> createPeerConnection(qv::Json configuration) override;
    QCoro::Task<std::vector<qv::webrtc::MediaDevice>> enumerateDevices() override;
    QCoro::Task<void> selectAudioInput(QString deviceId) override;
    QCoro::Task<void> selectAudioOutput(QString deviceId) override;
    // A stream with an audio track when "audio" is not false and a video track when "video" is a map; the
    // audio track opens the asked "sourceId", else the selected input, else the first microphone.
    QCoro::Task<std::shared_ptr<qv::webrtc::MediaStream>> getUserMedia(qv::Json constraints) override;
    QCoro::Task<std::vector<qv::webrtc::CaptureSource>> captureSources() override;
    QCoro::Task<std::shared_ptr<qv::webrtc::MediaStream>> getDisplayMedia(qv::Json constraints) override;
    QCoro::Task<qv::Json> invokeMethod(QString method, qv::Json arguments) override;

    // The next peer creation waits for the returned future.
    qv::SharedFuture<void> holdNextPeer();
    // The next device listing waits for the returned future.
    qv::SharedFuture<void> holdNextEnumeration();

    int captures = 0;
    // When set, capture fails with this description.
    std::optional<std::string> captureFailure;
    // Failures of the next captures, in order (none: that capture succeeds); `captureFailure` after them.
    std::deque<std::optional<std::string>> captureOutcomes;
    // Captured streams leave out the audio or the video track.
    bool withoutAudio = false;
    bool withoutVideo = false;
    std::vector<qv::Json> constraints;
    std::vector<qv::webrtc::MediaDevice> devices;
    int enumerations = 0;
    std::optional<std::string> enumerateFailure;
    // Ids whose selection as input fails.
    QStringList brokenInputs;
    std::vector<qv::webrtc::CaptureSource> sources;
    // "input X", "output X", "display X", "configureCaptureNoiseReduction {…}".
    QStringList log;
    std::vector<std::shared_ptr<FakeStream>> streams;
    std::vector<std::shared_ptr<FakePeer>> peers;
    // The audio engine's connections (no ICE servers, one open at a time), apart from the call's peers.
    std::vector<std::shared_ptr<FakePeer>> enginePeers;
    // The microphone's loopback pairs ("localMonitor" in the configuration); they wait on `monitorHold` only.
    std::vector<std::shared_ptr<FakePeer>> monitorPeers;
    std::optional<qv::SharedFuture<void>> monitorHold;
    // Given to every monitor connection as its `remoteHold`.
    std::optional<qv::SharedFuture<void>> monitorRemoteHold;
    // Answers the facility's own methods other than "configureCaptureNoiseReduction" (the capture meter…);
    // unset, they fail as unknown. May throw.
    std::function<qv::Json(const QString& method, const qv::Json& arguments)> methodHandler;
    std::vector<qv::Json> configurations;

private:
    std::deque<qv::SharedFuture<void>> _held;
    QString _selectedInput;
    std::deque<qv::SharedFuture<void>> _heldEnumerations;
};

} // namespace qv::test
