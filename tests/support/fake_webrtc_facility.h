#pragma once
// A WebRTC facility without media: streams of fake tracks and peer connections that log every operation.
// A test holds a peer creation or a remote description until it resolves the future it was given.
#include "core/shared_future.h"
#include "services/webrtc/webrtc_facility.h"

#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

class FakeTrack final : public qv::webrtc::MediaTrack
{
public:
    explicit FakeTrack(QString kind) : _kind(std::move(kind)) {}
    QString kind() const override { return _kind; }
    bool enabled() const override { return isEnabled; }
    void setEnabled(bool enabled) override { isEnabled = enabled; }
    void stop() override { stopped = true; }
    bool isEnabled = true;
    bool stopped = false;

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
    QCoro::Task<qv::webrtc::SessionDescription> createOffer(qv::Json options) override;
    QCoro::Task<qv::webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(qv::webrtc::SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(qv::webrtc::SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(qv::webrtc::IceCandidate candidate) override;
    std::vector<qv::webrtc::Transceiver> transceivers() const override { return transceiverList; }
    void setDirection(int transceiver, qv::webrtc::Direction direction) override;
    QCoro::Task<qv::Json> stats() override;
    void setRemoteVolume(QString streamId, double volume) override { volumes[streamId] = volume; }
    QCoro::Task<void> close() override;

    // "addTrack audio", "offer", "local offer", "remote offer", "candidate a=…", "answer", "close"…
    QStringList log;
    // Audio, camera and screen: the fixed layout of every connection.
    std::vector<qv::webrtc::Transceiver> transceiverList;
    std::map<QString, double> volumes;
    // When set, setRemoteDescription fails with it.
    std::optional<QString> remoteFailure;
    bool closed = false;
};

class FakeWebRtcFacility final : public qv::webrtc::WebRtcFacility
{
public:
    QCoro::Task<std::shared_ptr<qv::webrtc::MediaStream>> capture(QString mediaType, QString microphoneId) override;
    QCoro::Task<std::shared_ptr<qv::webrtc::PeerConnection>> createPeerConnection(qv::Json configuration) override;

    // The next peer creation waits for the returned future.
    qv::SharedFuture<void> holdNextPeer();

    int captures = 0;
    // When set, capture fails with this description.
    std::optional<std::string> captureFailure;
    std::vector<std::shared_ptr<FakeStream>> streams;
    std::vector<std::shared_ptr<FakePeer>> peers;
    std::vector<qv::Json> configurations;

private:
    std::deque<qv::SharedFuture<void>> _held;
};

} // namespace qv::test
