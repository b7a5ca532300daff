/*
 * Plays the WebRTC facility without media: operations leave a trace in logs, counters and lists,
 * then answer from fields the test has set. Failures are exceptions that reach the caller when it
 * awaits the task, and holds are shared futures awaited inside the coroutine. The facility hands
 * out streams and peers but also keeps a shared pointer to each, so a test can inspect or steer
 * them while the tested code uses them. QCoro tasks start at the call, so the trace appears even
 * before the result is awaited.
 */
#include "support/fake_webrtc_facility.h"

#include <stdexcept>

using namespace qv::webrtc;

namespace qv::test {

qv::Json FakeTrack::settings() const
{
    return deviceId.isEmpty() ? qv::Json::object() : qv::Json{{"deviceId", deviceId.toStdString()}};
}

void FakeStream::addTrack(std::shared_ptr<MediaTrack> track)
{
    // The track must be a FakeTrack: any other type casts to a null pointer, and the queries below
    // dereference each entry.
    fakeTracks.push_back(std::dynamic_pointer_cast<FakeTrack>(track));
}

// One live track is enough for false; a stream without tracks counts as stopped.
bool FakeStream::stopped() const
{
    for (const auto& track : fakeTracks) {
        if (!track->stopped)
            return false;
    }
    return true;
}

// The first audio track decides; without one the answer is false, the same as for a muted track.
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

// Takes the first transceiver of the track's kind that has no sender yet and returns its index as
// the sender id. Audio gets 0, the first video track 1, the second 2, and a third finds no place
// and gets -1.
QCoro::Task<RtpSender> FakePeer::addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream>)
{
    log << QStringLiteral("addTrack ") + track->kind();
    for (Transceiver& transceiver : transceiverList) {
        if (transceiver.senderKind.isEmpty() && transceiver.receiverKind == track->kind()) {
            transceiver.senderKind = track->kind();
            senderTracks[transceiver.index] = track;
            co_return transceiver.index;
        }
    }
    co_return -1;
}

// Only logs: the transceiver keeps its senderKind and senderTracks its entry, so a later addTrack
// does not reuse the slot.
QCoro::Task<void> FakePeer::removeTrack(RtpSender sender)
{
    log << QStringLiteral("removeTrack %1").arg(sender);
    co_return;
}

QCoro::Task<void> FakePeer::replaceTrack(RtpSender sender, std::shared_ptr<MediaTrack> track)
{
    log << QStringLiteral("replaceTrack %1").arg(sender);
    // Thrown before the assignment, so the sender keeps its previous track. An unset
    // replaceFailure equals no sender.
    if (replaceFailure == sender)
        throw std::runtime_error("replacement refused");
    senderTracks[sender] = std::move(track);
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
    // A set failure wins over a hold, so the call then throws without waiting.
    if (remoteFailure)
        throw std::runtime_error(remoteFailure->toStdString());
    if (remoteHold) {
        // The copy keeps the awaited future alive in the coroutine even if the test resets
        // remoteHold meanwhile.
        const qv::SharedFuture<void> held = *remoteHold;
        co_await held;
    }
}

QCoro::Task<void> FakePeer::addIceCandidate(IceCandidate candidate)
{
    log << QStringLiteral("candidate ") + candidate.candidate.value_or(QString());
    co_return;
}

void FakePeer::setDirection(int transceiver, Direction direction)
{
    // Indexed by the enumerator's value, so the names must stay in the order of Direction.
    static const char* names[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
    log << QStringLiteral("direction %1 %2").arg(transceiver).arg(QLatin1String(names[int(direction)]));
    for (Transceiver& entry : transceiverList) {
        if (entry.index == transceiver)
            entry.direction = direction;
    }
}

QCoro::Task<qv::Json> FakePeer::stats()
{
    ++statsRequests;
    if (statsAnswers.empty())
        co_return qv::Json::array();
    // Copied and removed before the wait, so a second call made while this one is held takes the
    // next answer, not the same one.
    const qv::SharedFuture<qv::Json> next = statsAnswers.front();
    statsAnswers.pop_front();
    co_return co_await next;
}

QCoro::Task<qv::Json> FakePeer::statsFor(std::shared_ptr<qv::webrtc::MediaTrack> track)
{
    ++levelRequests;
    if (levelFailure)
        throw std::runtime_error(*levelFailure);
    co_return qv::Json(track ? trackLevelStats : levelStats);
}

QCoro::Task<void> FakePeer::close()
{
    log << QStringLiteral("close");
    // createPeerConnection reads this flag on the last engine peer to decide whether a new one may
    // count as the engine's.
    closed = true;
    co_return;
}

QCoro::Task<std::shared_ptr<MediaStream>> FakeWebRtcFacility::getUserMedia(qv::Json asked)
{
    // Counts failed and display captures too, and numbers the streams: after one failure the next
    // stream is "own-2".
    ++captures;
    constraints.push_back(asked);
    // A queued outcome replaces captureFailure even when it is empty. With a queue of "denied"
    // then none, the first capture throws, the second succeeds, and the third follows
    // captureFailure again.
    std::optional<std::string> failure = captureFailure;
    if (!captureOutcomes.empty()) {
        failure = captureOutcomes.front();
        captureOutcomes.pop_front();
    }
    if (failure)
        throw std::runtime_error(*failure);
    std::vector<std::shared_ptr<FakeTrack>> tracks;
    const qv::Json audio = asked.value("audio", qv::Json(false));
    if (audio != qv::Json(false) && !withoutAudio) {
        QString opened = _selectedInput;
        // Only the first "optional" entry is read, so the list must not be empty. An entry without
        // "sourceId" clears the selected input, and the first microphone is then opened.
        if (audio.is_object() && audio.contains("optional"))
            opened = QString::fromStdString(audio["optional"][0].value("sourceId", std::string()));
        QString label = QStringLiteral("Default microphone");
        // An empty id matches the first microphone and takes over its id and label. An id that
        // matches no device is kept, with the default label.
        for (const MediaDevice& device : devices) {
            if (device.kind == QLatin1String("audioinput") && (opened.isEmpty() || device.deviceId == opened)) {
                opened = device.deviceId;
                label = device.label;
                break;
            }
        }
        tracks.push_back(std::make_shared<FakeTrack>(QStringLiteral("audio"), opened, label));
    }
    if (asked.value("video", qv::Json(false)).is_object() && !withoutVideo)
        tracks.push_back(std::make_shared<FakeTrack>(QStringLiteral("video")));
    auto stream = std::make_shared<FakeStream>(QStringLiteral("own-%1").arg(captures), std::move(tracks));
    streams.push_back(stream);
    co_return stream;
}

QCoro::Task<std::vector<MediaDevice>> FakeWebRtcFacility::enumerateDevices()
{
    ++enumerations;
    if (!_heldEnumerations.empty()) {
        const qv::SharedFuture<void> held = _heldEnumerations.front();
        _heldEnumerations.pop_front();
        co_await held;
    }
    // Checked after the hold, so a failure or a device list set while the listing waits still
    // takes effect.
    if (enumerateFailure)
        throw std::runtime_error(*enumerateFailure);
    co_return std::vector<MediaDevice>(devices);
}

QCoro::Task<void> FakeWebRtcFacility::selectAudioInput(QString deviceId)
{
    log << QStringLiteral("input ") + deviceId;
    // A refused input leaves the earlier selection in place for the next getUserMedia.
    if (brokenInputs.contains(deviceId))
        throw std::runtime_error("input unavailable");
    _selectedInput = deviceId;
    co_return;
}

QCoro::Task<void> FakeWebRtcFacility::selectAudioOutput(QString deviceId)
{
    log << QStringLiteral("output ") + deviceId;
    // An empty id passes without a matching device; any other must be a listed audio output.
    bool present = deviceId.isEmpty();
    for (const MediaDevice& device : devices)
        present = present || (device.kind == QLatin1String("audiooutput") && device.deviceId == deviceId);
    if (!present)
        throw std::runtime_error("output unavailable");
    co_return;
}

QCoro::Task<std::vector<CaptureSource>> FakeWebRtcFacility::captureSources()
{
    co_return std::vector<CaptureSource>(sources);
}

QCoro::Task<std::shared_ptr<MediaStream>> FakeWebRtcFacility::getDisplayMedia(qv::Json asked)
{
    ++captures;
    constraints.push_back(asked);
    // Without "exact" the source id is empty, and the track's settings then carry no deviceId.
    const QString source = QString::fromStdString(asked["video"]["deviceId"].value("exact", std::string()));
    log << QStringLiteral("display ") + source;
    std::vector<std::shared_ptr<FakeTrack>> tracks;
    // No audio track is made here whatever was asked, and the capture failures set for
    // getUserMedia do not apply.
    if (!withoutVideo)
        tracks.push_back(std::make_shared<FakeTrack>(QStringLiteral("video"), source));
    auto stream = std::make_shared<FakeStream>(QStringLiteral("screen-%1").arg(captures), std::move(tracks));
    streams.push_back(stream);
    co_return stream;
}

QCoro::Task<qv::Json> FakeWebRtcFacility::invokeMethod(QString method, qv::Json arguments)
{
    // Handled before methodHandler, so it works with none set; calls passed to the handler are not
    // logged.
    if (method == QLatin1String("configureCaptureNoiseReduction")) {
        log << method + QLatin1Char(' ') + QString::fromStdString(arguments.dump());
        co_return qv::Json();
    }
    if (!methodHandler)
        throw std::runtime_error("unknown media method " + method.toStdString());
    co_return methodHandler(method, arguments);
}

QCoro::Task<std::shared_ptr<PeerConnection>> FakeWebRtcFacility::createPeerConnection(qv::Json configuration)
{
    auto peer = std::make_shared<FakePeer>();
    // Returns before the queue of holds is reached, so a monitor peer never uses up one meant for
    // another connection. monitorHold is not consumed: while set, it delays each monitor peer.
    if (configuration.value("localMonitor", false)) {
        monitorPeers.push_back(peer);
        peer->remoteHold = monitorRemoteHold;
        if (monitorHold) {
            const qv::SharedFuture<void> held = *monitorHold;
            co_await held;
        }
        co_return peer;
    }
    // The call engine's audio engine: no ICE servers, created while no other one is open.
    const bool engine = configuration == qv::Json{{"iceServers", qv::Json::array()}, {"iceTransportPolicy", "all"}}
        && (enginePeers.empty() || enginePeers.back()->closed);
    // The configuration must match exactly. The same one asked again while the last engine peer is
    // open lands in peers instead. configurations grows only together with peers, so equal indexes
    // belong together.
    if (engine) {
        enginePeers.push_back(peer);
    } else {
        configurations.push_back(configuration);
        peers.push_back(peer);
    }
    // The peer is already listed, so a test can reach it while its creation is held. Engine peers
    // take holds from this queue too.
    if (!_held.empty()) {
        const qv::SharedFuture<void> held = _held.front();
        _held.pop_front();
        co_await held;
    }
    co_return peer;
}

qv::SharedFuture<void> FakeWebRtcFacility::holdNextEnumeration()
{
    _heldEnumerations.emplace_back();
    return _heldEnumerations.back();
}

// Holds queue up: two calls delay the next two creations, each released by its own future.
qv::SharedFuture<void> FakeWebRtcFacility::holdNextPeer()
{
    _held.emplace_back();
    return _held.back();
}

} // namespace qv::test
