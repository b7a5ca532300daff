#include "support/fake_webrtc_facility.h"

#include <stdexcept>

using namespace qv::webrtc;

namespace qv::test {

bool FakeStream::stopped() const
{
    for (const auto& track : fakeTracks) {
        if (!track->stopped)
            return false;
    }
    return true;
}

bool FakeStream::audioEnabled() const
{
    for (const auto& track : fakeTracks) {
        if (track->kind() == QLatin1String("audio"))
            return track->isEnabled;
    }
    return false;
}

FakePeer::FakePeer()
    : transceiverList{{0, QString(), QStringLiteral("audio"), Direction::SendRecv},
                      {1, QString(), QStringLiteral("video"), Direction::SendRecv},
                      {2, QString(), QStringLiteral("video"), Direction::SendRecv}}
{
}

QCoro::Task<void> FakePeer::selectAudioInput(QString deviceId)
{
    log << QStringLiteral("input ") + deviceId;
    co_return;
}

QCoro::Task<RtpSender> FakePeer::addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream>)
{
    log << QStringLiteral("addTrack ") + track->kind();
    for (Transceiver& transceiver : transceiverList) {
        if (transceiver.senderKind.isEmpty() && transceiver.receiverKind == track->kind()) {
            transceiver.senderKind = track->kind();
            co_return transceiver.index;
        }
    }
    co_return -1;
}

QCoro::Task<void> FakePeer::removeTrack(RtpSender sender)
{
    log << QStringLiteral("removeTrack %1").arg(sender);
    co_return;
}

QCoro::Task<SessionDescription> FakePeer::createOffer(qv::Json)
{
    log << QStringLiteral("offer");
    co_return SessionDescription{QStringLiteral("offer"), QStringLiteral("v=0 offer")};
}

QCoro::Task<SessionDescription> FakePeer::createAnswer()
{
    log << QStringLiteral("answer");
    co_return SessionDescription{QStringLiteral("answer"), QStringLiteral("v=0 answer")};
}

QCoro::Task<void> FakePeer::setLocalDescription(SessionDescription description)
{
    log << QStringLiteral("local ") + description.type;
    co_return;
}

QCoro::Task<void> FakePeer::setRemoteDescription(SessionDescription description)
{
    log << QStringLiteral("remote ") + description.type;
    if (remoteFailure)
        throw std::runtime_error(remoteFailure->toStdString());
    co_return;
}

QCoro::Task<void> FakePeer::addIceCandidate(IceCandidate candidate)
{
    log << QStringLiteral("candidate ") + candidate.candidate.value_or(QString());
    co_return;
}

void FakePeer::setDirection(int transceiver, Direction direction)
{
    static const char* names[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
    log << QStringLiteral("direction %1 %2").arg(transceiver).arg(QLatin1String(names[int(direction)]));
    for (Transceiver& entry : transceiverList) {
        if (entry.index == transceiver)
            entry.direction = direction;
    }
}

QCoro::Task<qv::Json> FakePeer::stats()
{
    co_return qv::Json::array();
}

QCoro::Task<void> FakePeer::close()
{
    log << QStringLiteral("close");
    closed = true;
    co_return;
}

QCoro::Task<std::shared_ptr<MediaStream>> FakeWebRtcFacility::capture(QString mediaType, QString)
{
    ++captures;
    if (captureFailure)
        throw std::runtime_error(*captureFailure);
    std::vector<std::shared_ptr<FakeTrack>> tracks{std::make_shared<FakeTrack>(QStringLiteral("audio"))};
    if (mediaType == QLatin1String("video"))
        tracks.push_back(std::make_shared<FakeTrack>(QStringLiteral("video")));
    auto stream = std::make_shared<FakeStream>(QStringLiteral("own-%1").arg(captures), std::move(tracks));
    streams.push_back(stream);
    co_return stream;
}

QCoro::Task<std::shared_ptr<PeerConnection>> FakeWebRtcFacility::createPeerConnection(qv::Json configuration)
{
    configurations.push_back(configuration);
    auto peer = std::make_shared<FakePeer>();
    peers.push_back(peer);
    if (!_held.empty()) {
        const qv::SharedFuture<void> held = _held.front();
        _held.pop_front();
        co_await held;
    }
    co_return peer;
}

qv::SharedFuture<void> FakeWebRtcFacility::holdNextPeer()
{
    _held.emplace_back();
    return _held.back();
}

} // namespace qv::test
