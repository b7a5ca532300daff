// The peer mesh of a session: one connection per accepted remote member, negotiated through signals the
// server relays. The member with the smaller id offers; candidates wait for the remote description.
// Crossing descriptions are settled by one rule both ends follow (call_negotiation.h); only an offer makes
// a connection, so nothing that arrives early leaves one that nobody negotiates. A connection that goes
// quiet shows "déconnecté"; the end with the smaller id starts it again, and one that still cannot connect
// ends with the failure text.
#include "services/calls/call_manager.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/api_units.h"
#include "services/calls/call_negotiation.h"
#include "services/calls/call_soundboard.h"

#include <cmath>

using qv::Json;
using namespace qv::webrtc;

namespace {

QString meshTextOf(const Json& value)
{
    return value.is_string() ? qv::toQString(value) : QString();
}

Json descriptionSignal(const char* type, const SessionDescription& description)
{
    Json sdp = Json::object();
    sdp["type"] = qv::toStd(description.type);
    sdp["sdp"] = qv::toStd(description.sdp);
    Json signal = Json::object();
    signal["type"] = type;
    signal["sdp"] = std::move(sdp);
    return signal;
}

SessionDescription descriptionOf(const Json& signal)
{
    const Json sdp = signal.value("sdp", Json());
    if (!sdp.is_object())
        return {};
    return SessionDescription{meshTextOf(sdp.value("type", Json())), meshTextOf(sdp.value("sdp", Json()))};
}

QString connectionLabelOf(PeerState state)
{
    switch (state) {
    case PeerState::Connected:
        return QStringLiteral(QV_TR_KEY("connecté"));
    case PeerState::Connecting:
        return QStringLiteral(QV_TR_KEY("connexion…"));
    case PeerState::Disconnected:
        return QStringLiteral(QV_TR_KEY("déconnecté"));
    case PeerState::Failed:
        return QStringLiteral(QV_TR_KEY("échec"));
    case PeerState::Closed:
        return QStringLiteral(QV_TR_KEY("fermé"));
    case PeerState::New:
        break;
    }
    return QStringLiteral(QV_TR_KEY("préparation…"));
}

// The media line of a candidate: absent (or null) is none; anything but a whole number from 0 to below
// CallManager::mediaLineLimit refuses the candidate.
bool readMediaLineIndex(const Json& value, std::optional<int>& index)
{
    if (value.is_null())
        return true;
    if (value.is_number_unsigned()) {
        const quint64 whole = value.get<quint64>();
        if (whole >= quint64(CallManager::mediaLineLimit))
            return false;
        index = int(whole);
        return true;
    }
    if (value.is_number_integer()) {
        const qint64 whole = value.get<qint64>();
        if (whole < 0 || whole >= CallManager::mediaLineLimit)
            return false;
        index = int(whole);
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!(number >= 0 && number < CallManager::mediaLineLimit) || number != std::floor(number))
            return false;
        index = int(number);
        return true;
    }
    return false;
}

// A "candidate" signal's candidate; none when it is not one the connection may be given.
std::optional<IceCandidate> candidateOf(const Json& signal)
{
    const Json value = signal.value("candidate", Json());
    const Json map = value.is_object() ? value : Json::object();
    IceCandidate candidate;
    if (map.value("candidate", Json()).is_string())
        candidate.candidate = qv::toQString(map.value("candidate", Json()));
    if (map.value("sdpMid", Json()).is_string())
        candidate.sdpMid = qv::toQString(map.value("sdpMid", Json()));
    if (!readMediaLineIndex(map.value("sdpMLineIndex", Json()), candidate.sdpMLineIndex))
        return std::nullopt;
    return candidate;
}

Direction directionOf(bool send, bool receive)
{
    if (send && receive)
        return Direction::SendRecv;
    if (send)
        return Direction::SendOnly;
    return receive ? Direction::RecvOnly : Direction::Inactive;
}

} // namespace

QCoro::Task<void> CallManager::_sendSignal(qint64 member, Json signal)
{
    const qint64 session = _sessionId();
    if (session <= 0)
        co_return;
    if (_voiceMode)
        co_await _api().calls.sendVoiceSignal(session, member, std::move(signal));
    else
        co_await _api().calls.sendCallSignal(session, member, std::move(signal));
}

QCoro::Task<CallManager::PeerPtr> CallManager::_peerFor(qint64 member)
{
    if (const PeerPtr peer = peerOf(member))
        co_return peer;
    if (const auto pending = _pendingPeers.find(member); pending != _pendingPeers.end()) {
        const qv::SharedFuture<PeerPtr> creation = pending->second.creation;
        co_return co_await creation;
    }
    const quint64 token = ++_creationTokens;
    const qv::SharedFuture<PeerPtr> creation(_createPeerFor(member));
    if (!creation.isReady())
        _pendingPeers[member] = PendingPeer{token, creation};
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    PeerPtr peer;
    try {
        peer = co_await creation;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.stillCurrent()) {
        const auto pending = _pendingPeers.find(member);
        if (pending != _pendingPeers.end() && pending->second.token == token)
            _pendingPeers.erase(pending);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return peer;
}

QCoro::Task<CallManager::PeerPtr> CallManager::_createPeerFor(qint64 member)
{
    const qv::StaleGuard current = _guard(member);
    const Json configuration = co_await peerConfiguration();
    if (!current.stillCurrent())
        throw CallAlreadyClosed();
    if (!_webrtc)
        throw std::runtime_error("no media stack");
    const PeerPtr peer = co_await _webrtc->createPeerConnection(configuration);
    const auto check = [&current] {
        if (!current.stillCurrent())
            throw CallAlreadyClosed();
    };
    std::exception_ptr failure;
    try {
        check();
        if (!_openedMicrophoneId.isEmpty()) {
            co_await peer->selectAudioInput(_openedMicrophoneId);
            check();
        }
        if (const auto stream = _localStream) {
            for (const auto& track : stream->tracks()) {
                check();
                co_await peer->addTrack(track, stream);
                check();
            }
        }
        // Own screen share: a connection made while sharing is told and gets the track too.
        if (const auto screen = _screenStream; screen && _screenTrack) {
            Json announcement = Json::object();
            announcement["type"] = "screen_share";
            announcement["stream_id"] = qv::toStd(screen->id());
            co_await _sendSignal(member, announcement);
            check();
            if (_screenStream == screen && _screenTrack)
                _screenSenders[member] = co_await peer->addTrack(_screenTrack, screen);
            check();
        }
        _installCallbacks(member, peer);
        check();
        _peers[member] = peer;
        _signaling[member] = qv::calls::Signaling::Stable;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await _closePeer(peer);
        std::rethrow_exception(failure);
    }
    co_return peer;
}

void CallManager::_installCallbacks(qint64 member, const PeerPtr& peer)
{
    const qv::StaleGuard current = _guard(member);
    const std::weak_ptr<PeerConnection> weak = peer;
    // Current, and still the member's connection.
    const auto mine = [this, current, member, weak] {
        return current.stillCurrent() && peerOf(member) && peerOf(member) == weak.lock();
    };
    peer->onIceCandidate = [this, mine, member](IceCandidate candidate) {
        if (!mine() || !candidate.candidate)
            return;
        Json entry = Json::object();
        entry["candidate"] = qv::toStd(*candidate.candidate);
        entry["sdpMid"] = candidate.sdpMid ? Json(qv::toStd(*candidate.sdpMid)) : Json();
        entry["sdpMLineIndex"] = candidate.sdpMLineIndex ? Json(*candidate.sdpMLineIndex) : Json();
        Json signal = Json::object();
        signal["type"] = "candidate";
        signal["candidate"] = std::move(entry);
        qv::startDetached(_sendSignal(member, std::move(signal)));
    };
    peer->onConnectionState = [this, mine, member](PeerState state) {
        if (mine())
            _peerStateChanged(member, state);
    };

    // The wait for the connection is bounded: ICE checks towards an unreachable member may never end, and a
    // negotiation spoiled on the way (a description left over from an earlier session) never connects. A
    // first connection still not up after peerFirstConnectMs is started again once, as a lost one is; the
    // whole wait stays within peerConnectLimitMs.
    std::unique_ptr<qv::Timer> connectTimer = _clock.createTimer();
    connect(connectTimer.get(), &qv::Timer::timeout, this, [this, mine, member, weak] {
        const PeerPtr connection = weak.lock();
        if (!mine() || !connection || connection->state() == PeerState::Connected || _restartingPeers.count(member))
            return;
        _recoverPeer(member, peerConnectLimitMs - peerFirstConnectMs);
    });
    connectTimer->start(peerFirstConnectMs);
    _connectTimers[member] = std::move(connectTimer);
    peer->onTrack = [this, mine, member, weak](RemoteTrack track) {
        if (!mine() || track.streamIds.isEmpty())
            return;
        const QString stream = track.streamIds.first();
        const auto screen = _remoteScreenStreams.find(member);
        const bool isScreen = screen != _remoteScreenStreams.end() && screen->second == stream;
        (isScreen ? _remoteScreenRenderers : _remoteRenderers)[member] = stream;
        if (const PeerPtr connection = weak.lock())
            connection->setRemoteVolume(stream, deafened() ? 0.0 : remoteVolumeFor(member));
        if (isScreen && !_hiddenScreens.count(member))
            _reportScreenViewing(member, true);
        notify();
    };
}

QCoro::Task<void> CallManager::_makeOffer(qint64 member)
{
    if (_offersInFlight.count(member))
        co_return;
    const qv::StaleGuard current = _guard(member);
    _offersInFlight.insert(member);
    std::exception_ptr failure;
    try {
        const PeerPtr peer = co_await _peerFor(member);
        // An offer received meanwhile (and applied: this end gave way) ends this one.
        const quint64 epoch = _offerEpochs[member];
        const auto same = [this, &current, &peer, member, epoch] {
            return current.stillCurrent() && peerOf(member) == peer && _offerEpochs[member] == epoch;
        };
        // In the middle of an exchange: the offer follows once it is over.
        if (same() && _signaling[member] != qv::calls::Signaling::Stable)
            _offersWanted.insert(member);
        if (same() && _signaling[member] == qv::calls::Signaling::Stable) {
            _offersWanted.erase(member);
            _configureConferenceTransceivers(peer);
            Json options = Json::object();
            options["offerToReceiveAudio"] = true;
            options["offerToReceiveVideo"] = true;
            const SessionDescription offer = co_await peer->createOffer(std::move(options));
            if (same() && _signaling[member] == qv::calls::Signaling::Stable) {
                co_await peer->setLocalDescription(offer);
                if (same())
                    _signaling[member] = qv::calls::Signaling::LocalOffer;
                if (same()) {
                    Json signal = descriptionSignal("offer", offer);
                    co_await _sendSignal(member, std::move(signal));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (current.stillCurrent())
        _offersInFlight.erase(member);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CallManager::_handleSignal(Json element)
{
    const qint64 sender = qvInt(element.value("sender_id", Json()));
    const Json signal = element.value("signal", Json());
    if (sender <= 0 || !signal.is_object())
        co_return;
    const QString type = meshTextOf(signal.value("type", Json()));
    bool accepted = false;
    for (const Json& entry : participants())
        accepted = accepted || (qvInt(entry.value("user_id", Json())) == sender && entry.value("status", Json()) == "accepted");
    if (type == QLatin1String("participant_rejoined")) {
        if (sender != _me() && accepted)
            _removePeer(sender);
        co_return;
    }
    // Everything else counts only from another member the session has accepted.
    if (sender == _me() || !accepted)
        co_return;
    // A connection that ended as failed is not rebuilt until its member leaves or joins again: what it still
    // sends (a late candidate, the other end's fresh offer) is dropped, and the failure stays the one shown.
    if (_unreachedPeers.count(sender) && type != QLatin1String("voice_entrance") && type != QLatin1String("soundboard"))
        co_return;
    if (type == QLatin1String("voice_entrance") || type == QLatin1String("soundboard")) {
        _soundboard->handleSignal(sender, signal);
        co_return;
    }
    if (type == QLatin1String("offer") || type == QLatin1String("answer")) {
        co_await _applyDescription(sender, type, descriptionOf(signal));
    } else if (type == QLatin1String("candidate")) {
        const std::optional<IceCandidate> candidate = candidateOf(signal);
        if (!candidate)
            co_return;
        // Added once the connection has the sender's description; queued until then, even before the
        // connection exists (only an offer makes one).
        const PeerPtr peer = peerOf(sender);
        if (peer && _remoteDescriptionApplied.count(sender)) {
            try {
                co_await peer->addIceCandidate(*candidate);
            } catch (...) {
            }
        } else if (std::vector<IceCandidate>& pending = _pendingCandidates[sender]; pending.size() < pendingCandidateLimit) {
            pending.push_back(*candidate);
        }
    } else if (type == QLatin1String("screen_share")) {
        const QString id = meshTextOf(signal.value("stream_id", Json()));
        if (!id.isEmpty()) {
            _remoteScreenStreams[sender] = id;
            _hiddenScreens.erase(sender);
            notify();
        }
    } else if (type == QLatin1String("screen_stop")) {
        _remoteScreenStreams.erase(sender);
        _hiddenScreens.erase(sender);
        _remoteScreenRenderers.erase(sender);
        notify();
    }
}

QCoro::Task<void> CallManager::_applyDescription(qint64 sender, QString type, SessionDescription description)
{
    using qv::calls::DescriptionStep;
    using qv::calls::Signaling;
    const qv::StaleGuard current = _guard(sender);
    PeerPtr existing = peerOf(sender);
    if (!existing && _pendingPeers.count(sender)) {
        existing = co_await _peerFor(sender);
        if (!current.stillCurrent())
            co_return;
    }
    std::optional<Signaling> state;
    if (existing)
        state = _signaling[sender];
    const QString iceSession = qv::calls::iceSessionOf(description.sdp);
    const auto previous = _remoteIceSessions.find(sender);
    const bool restarted = existing && previous != _remoteIceSessions.end() && !iceSession.isEmpty()
        && previous->second != iceSession;
    const DescriptionStep step
        = qv::calls::descriptionStep(type, state, _offersInFlight.count(sender) > 0, qv::calls::politeTowards(_me(), sender),
                                     _remoteDescriptionApplied.count(sender) > 0, restarted);
    if (step == DescriptionStep::Ignore) {
        qCDebug(lcCall) << "description dropped" << type << "from" << sender;
        co_return;
    }
    if (step == DescriptionStep::Replace)
        _renewPeer(sender);
    const qv::StaleGuard fresh = _guard(sender);
    const PeerPtr peer = co_await _peerFor(sender);
    const auto same = [this, &fresh, &peer, sender] { return fresh.stillCurrent() && peerOf(sender) == peer; };
    if (!same())
        co_return;
    if (type == QLatin1String("offer"))
        ++_offerEpochs[sender]; // an own offer still being made stops
    if (step == DescriptionStep::RollBack)
        _offersWanted.insert(sender); // the own offer given up follows this exchange
    if (step == DescriptionStep::RollBack && _signaling[sender] == Signaling::LocalOffer) {
        co_await peer->setLocalDescription(SessionDescription{QStringLiteral("rollback"), QString()});
        if (!same())
            co_return;
        _signaling[sender] = Signaling::Stable;
    }
    std::exception_ptr failure;
    try {
        co_await peer->setRemoteDescription(description);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An offer that cannot be applied leaves a connection nobody negotiates: it goes, and the offer
        // rule (or the sender's next offer) builds another.
        if (type == QLatin1String("offer") && same())
            _removePeer(sender);
        std::rethrow_exception(failure);
    }
    if (!same())
        co_return;
    _signaling[sender] = type == QLatin1String("offer") ? Signaling::RemoteOffer : Signaling::Stable;
    if (!iceSession.isEmpty())
        _remoteIceSessions[sender] = iceSession;
    _remoteDescriptionApplied.insert(sender);
    co_await _flushCandidates(sender, peer);
    if (type == QLatin1String("answer") || !same()) {
        _offerWanted(sender, same());
        co_return;
    }
    _configureConferenceTransceivers(peer);
    const SessionDescription answer = co_await peer->createAnswer();
    if (!same())
        co_return;
    co_await peer->setLocalDescription(answer);
    if (!same())
        co_return;
    _signaling[sender] = Signaling::Stable;
    Json reply = descriptionSignal("answer", answer);
    co_await _sendSignal(sender, std::move(reply));
    _offerWanted(sender, same());
}

// An offer put off while an exchange was under way is made once it is over.
void CallManager::_offerWanted(qint64 member, bool stillSame)
{
    if (stillSame && _offersWanted.erase(member))
        qv::startDetached(_makeOffer(member));
}

QCoro::Task<void> CallManager::_flushCandidates(qint64 member, PeerPtr peer)
{
    const auto pending = _pendingCandidates.find(member);
    if (pending == _pendingCandidates.end())
        co_return;
    const std::vector<IceCandidate> candidates = std::move(pending->second);
    _pendingCandidates.erase(pending);
    for (const IceCandidate& candidate : candidates) {
        try {
            co_await peer->addIceCandidate(candidate);
        } catch (...) {
        }
    }
}

void CallManager::_configureConferenceTransceivers(const PeerPtr& peer)
{
    const bool serverChannel = _voiceMode && qvInt(_call ? _call->value("server_id", Json()) : Json()) >= 1;
    if (!inConference() && !serverChannel)
        return; // private calls and channels outside servers keep sending and receiving
    qint64 member = 0;
    for (const auto& [id, connection] : _peers) {
        if (connection == peer)
            member = id;
    }
    Json entry = Json::object();
    for (const Json& participant : participants()) {
        if (qvInt(participant.value("user_id", Json())) == member)
            entry = participant;
    }
    const auto flag = [](const Json& map, const char* key) { return qvBool(map.value(key, Json())); };
    const bool cannotSend = serverDeafened() || flag(entry, "server_deafened") || flag(entry, "forced_deafened")
        || flag(*_call, "server_muted") || flag(*_call, "forced_muted") || (inConference() && microphoneUnavailable());
    const bool cannotReceive = serverDeafened() || flag(entry, "server_muted") || flag(entry, "server_deafened")
        || flag(entry, "forced_muted") || flag(entry, "forced_deafened");
    for (const Transceiver& transceiver : peer->transceivers()) {
        const QString kind = transceiver.senderKind.isEmpty() ? transceiver.receiverKind : transceiver.senderKind;
        if (kind == QLatin1String("audio"))
            peer->setDirection(transceiver.index,
                               directionOf(!cannotSend && !transceiver.senderKind.isEmpty(), !cannotReceive));
        else if (conferenceListener())
            peer->setDirection(transceiver.index, Direction::RecvOnly);
    }
}

QCoro::Task<void> CallManager::_renegotiateAll()
{
    std::vector<qint64> members;
    for (const auto& [member, peer] : _peers)
        members.push_back(member);
    for (const qint64 member : members)
        co_await _makeOffer(member);
}

void CallManager::_peerStateChanged(qint64 member, PeerState state)
{
    if (_unreachedPeers.count(member))
        return; // ended: "échec" until the member leaves or rejoins
    const bool restarting = _restartingPeers.count(member) > 0;
    switch (state) {
    case PeerState::Connected:
        _connectTimers.erase(member);
        _recoveryTimers.erase(member);
        _restartingPeers.erase(member);
        _lostPeers.erase(member);
        _connectedPeers.insert(member);
        _connectionLabels[member] = connectionLabelOf(state);
        notify();
        return;
    case PeerState::Failed:
        // ICE could not succeed on the connection that was to replace this one: it has failed.
        if (restarting) {
            _peerUnreached(member);
            return;
        }
        if (_connectedPeers.count(member))
            _peerDisconnected(member);
        else
            _recoverPeer(member, peerRecoveryLimitMs); // a first connection is tried once more
        return;
    case PeerState::Disconnected:
        if (_connectedPeers.count(member) || _lostPeers.count(member))
            _peerDisconnected(member);
        return;
    default:
        if (!_lostPeers.count(member)) // a fresh connection trying keeps "déconnecté" until it connects
            _connectionLabels[member] = connectionLabelOf(state);
        return;
    }
}

// A connection that was up went quiet or failed: "déconnecté" at once, and its member is no longer heard
// speaking. After peerRestartMs still down, the end with the smaller id starts a fresh connection (the other
// takes its offer); peerRecoveryLimitMs later, still not connected, the connection ends as failed. A member
// that left is dropped by the server's list before that.
void CallManager::_peerDisconnected(qint64 member)
{
    const bool changed = _connectionLabels[member] != connectionLabelOf(PeerState::Disconnected);
    _connectionLabels[member] = connectionLabelOf(PeerState::Disconnected);
    _speakingUntil.erase(member);
    if (changed)
        notify();
    _lostPeers.insert(member);
    if (_recoveryTimers.count(member))
        return;
    _recoveryTimer(member).start(peerRestartMs);
}

// The timer of a connection's recovery: its first timeout starts the connection again, the next one (still
// not connected) ends it as failed.
qv::Timer& CallManager::_recoveryTimer(qint64 member)
{
    if (const auto existing = _recoveryTimers.find(member); existing != _recoveryTimers.end())
        return *existing->second;
    std::unique_ptr<qv::Timer> timer = _clock.createTimer();
    const qv::StaleGuard current = _guard();
    connect(timer.get(), &qv::Timer::timeout, this, [this, current, member] {
        if (!current.stillCurrent() || !_peers.count(member) || _unreachedPeers.count(member))
            return;
        if (_restartingPeers.count(member)) {
            _peerUnreached(member);
            return;
        }
        _recoverPeer(member, peerRecoveryLimitMs);
    });
    qv::Timer& started = *timer;
    _recoveryTimers[member] = std::move(timer);
    return started;
}

// Starts the member's connection again: the end with the smaller id makes a fresh one and offers, the other
// takes that offer when it comes. Not connected within `limitMs`, it has failed.
void CallManager::_recoverPeer(qint64 member, qint64 limitMs)
{
    _restartingPeers.insert(member);
    _recoveryTimer(member).start(limitMs);
    if (qv::calls::politeTowards(_me(), member))
        return;
    // Not from inside a timer's own signal: the restart drops the connection and its timers.
    const qv::StaleGuard current = _guard();
    QMetaObject::invokeMethod(this, [this, current, member] {
        if (current.stillCurrent() && _peers.count(member) && _restartingPeers.count(member))
            qv::startDetached(_restartPeer(member));
    }, Qt::QueuedConnection);
}

// webrtcbin cannot restart ICE on a connection: a fresh connection and a fresh offer take the lost one's
// place (its new ICE session tells the other end to do the same).
QCoro::Task<void> CallManager::_restartPeer(qint64 member)
{
    _renewPeer(member);
    try {
        co_await _makeOffer(member);
    } catch (...) {
        // The next poll's offer rule tries again; the recovery limit still runs.
    }
}

// The member's connection gives way to a fresh one. The candidates queued for the fresh one stay, and so
// does the recovery of a lost connection (its label and its count towards the failure).
void CallManager::_renewPeer(qint64 member)
{
    std::vector<IceCandidate> queued = std::move(_pendingCandidates[member]);
    std::unique_ptr<qv::Timer> recovery;
    if (const auto timer = _recoveryTimers.find(member); timer != _recoveryTimers.end()) {
        recovery = std::move(timer->second);
        _recoveryTimers.erase(timer);
    }
    const bool restarting = _restartingPeers.count(member) > 0;
    const bool lost = _lostPeers.count(member) > 0;
    _removePeer(member);
    if (!queued.empty())
        _pendingCandidates[member] = std::move(queued);
    if (restarting)
        _restartingPeers.insert(member);
    if (lost) {
        _lostPeers.insert(member);
        _connectionLabels[member] = connectionLabelOf(PeerState::Disconnected);
    }
    if (recovery)
        _recoveryTimers[member] = std::move(recovery);
}

// A failed connection, or one that did not connect in time: the member's label says so, the call's error
// names it, the connection is closed and graded as failed; it is not rebuilt until the member leaves or
// rejoins.
void CallManager::_peerUnreached(qint64 member)
{
    // Stopped, not destroyed: this may run inside that timer's own signal.
    if (const auto timer = _connectTimers.find(member); timer != _connectTimers.end())
        timer->second->stop();
    if (const auto timer = _recoveryTimers.find(member); timer != _recoveryTimers.end())
        timer->second->stop();
    _unreachedPeers.insert(member);
    _restartingPeers.erase(member);
    _lostPeers.erase(member);
    _speakingUntil.erase(member);
    _connectionLabels[member] = connectionLabelOf(PeerState::Failed);
    _errorText = peerFailureText();
    if (const PeerPtr peer = peerOf(member))
        qv::startDetached(_closePeer(peer));
    notify();
}

QString CallManager::peerFailureText()
{
    return QStringLiteral(QV_TR_KEY("La connexion avec un participant a échoué."));
}

void CallManager::_removePeer(qint64 member)
{
    ++_peerGenerations[member];
    _pendingPeers.erase(member);
    const PeerPtr peer = peerOf(member);
    _peers.erase(member);
    _remoteDescriptionApplied.erase(member);
    _pendingCandidates.erase(member);
    _offersInFlight.erase(member);
    _remoteScreenStreams.erase(member);
    _hiddenScreens.erase(member);
    _remoteVolumes.erase(member);
    _connectionLabels.erase(member);
    if (_unreachedPeers.erase(member) && _unreachedPeers.empty() && _errorText == peerFailureText())
        _errorText.reset(); // the failure went with the member
    _connectTimers.erase(member);
    // Destroyed later: this may run inside that timer's own signal.
    if (const auto timer = _recoveryTimers.find(member); timer != _recoveryTimers.end()) {
        timer->second->stop();
        timer->second.release()->deleteLater();
        _recoveryTimers.erase(timer);
    }
    _restartingPeers.erase(member);
    _lostPeers.erase(member);
    _connectedPeers.erase(member);
    _signaling.erase(member);
    _offersWanted.erase(member);
    _remoteIceSessions.erase(member);
    _remoteScreenRenderers.erase(member);
    _remoteRenderers.erase(member);
    if (peer)
        qv::startDetached(_closePeer(peer));
}

void CallManager::_prunePeers()
{
    std::set<qint64> accepted;
    for (const Json& entry : participants()) {
        if (entry.value("status", Json()) == "accepted")
            accepted.insert(qvInt(entry.value("user_id", Json())));
    }
    std::vector<qint64> gone;
    for (const auto& [member, peer] : _peers) {
        if (!accepted.count(member))
            gone.push_back(member);
    }
    for (const qint64 member : gone)
        _removePeer(member);
}

void CallManager::_reportScreenViewing(qint64 sharer, bool viewing)
{
    const qint64 session = _sessionId();
    if (session <= 0)
        return;
    try {
        if (_voiceMode)
            qv::startDetached(_api().calls.updateVoiceScreenViewing(session, sharer, viewing));
        else
            qv::startDetached(_api().calls.updateCallScreenViewing(session, sharer, viewing));
    } catch (...) {
        // A report that cannot be sent is dropped.
    }
}
