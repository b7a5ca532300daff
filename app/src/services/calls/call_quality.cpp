/*
 * Turns raw WebRTC statistics into a grade for each member and one summary for the call. RTP
 * counters only grow over a connection's life, so addSample compares them with those stored at the
 * member's previous sample; loss and sent packets are therefore absent on a first sample. The
 * snapshot then combines the stored samples and keeps the worst value of each measure. The request
 * gate is independent of the tracker: it wraps the asynchronous fetch of the statistics and limits
 * the caller's wait without ending the request itself.
 */
#include "services/calls/call_quality.h"

#include "core/shared_future.h"
#include "core/time_limit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using qv::Json;

namespace {

// Milliseconds from seconds, when not negative.
std::optional<double> qualityMillis(std::optional<double> seconds)
{
    // A negative reading counts as no measure at all; 0.25 s gives 250 ms.
    if (!seconds || *seconds < 0)
        return std::nullopt;
    return *seconds * 1000;
}

// An absent value leaves `into` as it was, and the first present one is taken even when it is 0,
// so "not measured" stays distinct from zero.
void keepLargest(std::optional<double>& into, std::optional<double> value)
{
    if (value && (!into || *value > *into))
        into = value;
}

} // namespace

// A finite number, or a text that reads as one; anything else is absent.
std::optional<double> statsNumber(const Json& report, const char* key)
{
    const auto it = report.find(key);
    if (it == report.end())
        return std::nullopt;
    double value = 0;
    if (it->is_number()) {
        value = it->get<double>();
    } else if (it->is_string()) {
        bool ok = false;
        // The whole trimmed text has to parse: " 12.5 " gives 12.5, while "12 ms" is absent.
        value = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

QString statsText(const Json& report, const char* key)
{
    const auto it = report.find(key);
    if (it == report.end() || it->is_null())
        return {};
    // A numeric id 7 becomes "7", so ids compare as text whatever their JSON type.
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

QString callMicrophoneStateText(CallMicrophoneState state)
{
    // Indexed by the enum's value: the order must follow the declaration of CallMicrophoneState,
    // and a value added there needs its name here at the same place, or the read goes past the
    // end.
    static const char* names[] = {"unavailable", "muted",   "missingTrack",   "waitingForPeer",
                                  "unknown",     "sending", "noRecentPackets"};
    return QStringLiteral("CallMicrophoneState.") + QLatin1String(names[int(state)]);
}

QString callQualityGradeName(CallQualityGrade grade)
{
    // Same rule as above: one name per CallQualityGrade value, in declaration order.
    static const char* names[] = {"unknown", "connecting", "good", "unstable", "poor"};
    return QLatin1String(names[int(grade)]);
}

// ---- Tracker ----

void CallQualityTracker::retainPeers(const std::set<qint64>& members)
{
    // The counters go together with the quality, so a member who comes back starts a new interval
    // instead of being compared with an old connection.
    std::erase_if(_counters, [&members](const auto& entry) { return !members.count(entry.first); });
    std::erase_if(_peers, [&members](const auto& entry) { return !members.count(entry.first); });
}

void CallQualityTracker::unavailable(qint64 member)
{
    // The member stays listed with an empty quality, and its next sample has nothing to compare
    // with.
    _counters.erase(member);
    _peers[member] = PeerCallQuality{};
}

void CallQualityTracker::clear()
{
    _counters.clear();
    _peers.clear();
}

CallQualityGrade CallQualityTracker::_grade(const QString& state, std::optional<double> roundTripMs,
                                            std::optional<double> lossPercent, std::optional<double> jitterMs)
{
    // The connection's state comes before the measures: figures left over from a lost connection
    // cannot make it look good.
    if (state == QLatin1String("failed") || state == QLatin1String("disconnected") || state == QLatin1String("closed"))
        return CallQualityGrade::poor;
    if (state == QLatin1String("new") || state == QLatin1String("connecting"))
        return CallQualityGrade::connecting;
    if (!roundTripMs && !lossPercent && !jitterMs)
        return CallQualityGrade::unknown;
    // An absent measure counts as 0 and so cannot worsen the grade; the case where all three are
    // absent has already returned.
    const double rtt = roundTripMs.value_or(0);
    const double loss = lossPercent.value_or(0);
    const double jitter = jitterMs.value_or(0);
    // One bad measure is enough, and the limits themselves still belong to the better grade: a
    // round trip of 300 ms is good, 301 unstable, 601 poor.
    if (rtt > 600 || loss > 8 || jitter > 60)
        return CallQualityGrade::poor;
    if (rtt > 300 || loss > 2 || jitter > 30)
        return CallQualityGrade::unstable;
    return CallQualityGrade::good;
}

PeerCallQuality CallQualityTracker::addSample(qint64 member, const std::vector<Json>& reports, const QString& state)
{
    // The pointers refer into `reports` and are used during this call only. Of two reports with
    // the same id, the first is kept.
    std::map<QString, const Json*> byId;
    QStringList selectedIds;
    for (const Json& report : reports) {
        byId.emplace(statsText(report, "id"), &report);
        if (statsText(report, "type") == QLatin1String("transport")) {
            const auto it = report.find("selectedCandidatePairId");
            if (it != report.end() && it->is_string())
                selectedIds << QString::fromStdString(it->get<std::string>());
        }
    }

    const Json* pair = nullptr;
    for (const Json& report : reports) {
        if (statsText(report, "type") != QLatin1String("candidate-pair"))
            continue;
        if (selectedIds.contains(statsText(report, "id")) || report.value("selected", Json()) == Json(true)) {
            pair = &report;
            break;
        }
    }
    // Without an explicit selection, a nominated pair that succeeded is taken, but only when it is
    // the single one: with two there is no telling which carries the media.
    if (!pair) {
        std::vector<const Json*> nominated;
        for (const Json& report : reports) {
            if (statsText(report, "type") == QLatin1String("candidate-pair")
                && statsText(report, "state") == QLatin1String("succeeded") && report.value("nominated", Json()) == Json(true))
                nominated.push_back(&report);
        }
        if (nominated.size() == 1)
            pair = nominated.front();
    }

    PeerCallQuality sample;
    if (pair) {
        sample.roundTripMs = qualityMillis(statsNumber(*pair, "currentRoundTripTime"));
        bool typed = false;
        bool relay = false;
        // Each side's candidate is the entry of its own type: a local id naming a remote entry is not taken.
        for (const auto& [key, type] : {std::pair{"localCandidateId", "local-candidate"}, std::pair{"remoteCandidateId", "remote-candidate"}}) {
            const auto found = byId.find(statsText(*pair, key));
            if (found == byId.end() || !found->second->contains("candidateType")
                || statsText(*found->second, "type") != QLatin1String(type))
                continue;
            // One relayed side makes the pair relayed. When neither candidate's type is known,
            // `relay` stays absent rather than false.
            typed = true;
            relay = relay || statsText(*found->second, "candidateType") == QLatin1String("relay");
        }
        if (typed)
            sample.relay = relay;
    }

    const auto previous = _counters.find(member);
    // Points into _counters, so the stored map must not be replaced before the loop below has
    // ended.
    const std::map<QString, _Counters>* before = previous == _counters.end() ? nullptr : &previous->second;
    std::map<QString, _Counters> now;
    std::optional<qint64> outgoing;
    double expected = 0;
    double lost = 0;
    for (const Json& report : reports) {
        QString kind = statsText(report, "kind");
        if (kind.isEmpty())
            kind = statsText(report, "mediaType");
        const QString type = statsText(report, "type");
        if (kind != QLatin1String("audio")
            || (type != QLatin1String("inbound-rtp") && type != QLatin1String("remote-inbound-rtp")
                && type != QLatin1String("outbound-rtp")))
            continue;
        const QString id = statsText(report, "id");
        const _Counters counters{statsNumber(report, "packetsReceived"), statsNumber(report, "packetsLost"),
                                 statsNumber(report, "packetsSent"), statsNumber(report, "timestamp")};
        // The new map is built from this sample alone, so a report that disappeared is forgotten.
        now[id] = counters;
        const _Counters* old = nullptr;
        if (before) {
            const auto it = before->find(id);
            old = it == before->end() ? nullptr : &it->second;
        }
        // The same report read twice has no interval to measure. A timestamp missing on either
        // side does not block the comparison.
        const bool advanced = old && (!old->timestamp || !counters.timestamp || *counters.timestamp > *old->timestamp);
        if (type == QLatin1String("outbound-rtp")) {
            // A counter that went down has started again and is skipped. `outgoing` stays absent
            // when nothing could be compared, which snapshot() tells apart from 0 packets sent.
            if (advanced && counters.packetsSent && old->packetsSent && *counters.packetsSent >= *old->packetsSent)
                outgoing = outgoing.value_or(0) + qint64(*counters.packetsSent - *old->packetsSent);
            continue;
        }
        // Jitter is a current value, not a counter, so it is available from the first sample on.
        keepLargest(sample.jitterMs, qualityMillis(statsNumber(report, "jitter")));
        // The selected pair's round trip has priority; this one fills in when the pair gave none.
        if (type == QLatin1String("remote-inbound-rtp") && !sample.roundTripMs)
            sample.roundTripMs = qualityMillis(statsNumber(report, "roundTripTime"));
        if (advanced && counters.packetsReceived && counters.packetsLost && old->packetsReceived && old->packetsLost) {
            // Received going from 100 to 190 and lost from 5 to 15 gives 90 and 10: 10 lost of 100
            // expected, a loss of 10 %, which grades as poor.
            const double received = *counters.packetsReceived - *old->packetsReceived;
            const double lostNow = *counters.packetsLost - *old->packetsLost;
            if (received >= 0 && lostNow >= 0 && received + lostNow > 0) {
                expected += received + lostNow;
                lost += lostNow;
            }
        }
    }
    _counters[member] = std::move(now);
    // Summing before dividing weights each stream by its packets; with no packet expected, the
    // loss stays absent.
    if (expected > 0)
        sample.lossPercent = lost / expected * 100;
    sample.outgoingPackets = outgoing;
    sample.grade = _grade(state, sample.roundTripMs, sample.lossPercent, sample.jitterMs);
    _peers[member] = sample;
    return sample;
}

CallQualitySnapshot CallQualityTracker::snapshot(const SnapshotInputs& inputs) const
{
    CallQualitySnapshot snapshot;
    snapshot.peerCount = inputs.peerCount;
    std::optional<qint64> outgoing;
    // Without a recent inspection the stored samples are left out, so the measures are absent and
    // the grade unknown.
    if (inputs.recentInspection) {
        for (const auto& [member, sample] : _peers) {
            // Relies on the enum's order: one poor member among good ones makes the whole call
            // poor.
            snapshot.grade = std::max(snapshot.grade, sample.grade);
            if (sample.roundTripMs || sample.lossPercent || sample.jitterMs)
                ++snapshot.measuredPeerCount;
            keepLargest(snapshot.roundTripMs, sample.roundTripMs);
            keepLargest(snapshot.lossPercent, sample.lossPercent);
            keepLargest(snapshot.jitterMs, sample.jitterMs);
            if (sample.outgoingPackets)
                outgoing = outgoing.value_or(0) + *sample.outgoingPackets;
        }
    }
    if (inputs.peerCount == 0)
        snapshot.grade = CallQualityGrade::unknown;
    // The order is a priority: a muted microphone in a call without peers reads as muted, not as
    // waiting for a peer.
    if (inputs.microphoneUnavailable)
        snapshot.microphone = CallMicrophoneState::unavailable;
    else if (inputs.mutedForSending)
        snapshot.microphone = CallMicrophoneState::muted;
    else if (!inputs.hasAudioTrack)
        snapshot.microphone = CallMicrophoneState::missingTrack;
    else if (inputs.peerCount == 0)
        snapshot.microphone = CallMicrophoneState::waitingForPeer;
    else if (!outgoing)
        snapshot.microphone = CallMicrophoneState::unknown;
    else if (*outgoing < 1)
        snapshot.microphone = CallMicrophoneState::noRecentPackets;
    else
        snapshot.microphone = CallMicrophoneState::sending;
    if (!inputs.microphoneUnavailable && !inputs.mutedForSending && inputs.hasAudioTrack)
        snapshot.outgoingPackets = outgoing;
    return snapshot;
}

// ---- Request gate ----

CallStatsRequestGate::CallStatsRequestGate(qv::Clock& clock) : _clock(clock), _state(std::make_shared<State>()) {}

void CallStatsRequestGate::dispose()
{
    _state->disposed = true;
}

QCoro::Task<Json> CallStatsRequestGate::_tracked(std::shared_ptr<State> state, const qv::webrtc::PeerConnection* key,
                                                 quint64 token, QCoro::Task<Json> request)
{
    // The failure is held back so that the pending entry is removed on both outcomes before it is
    // thrown again.
    std::exception_ptr failure;
    Json result;
    try {
        result = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto it = state->pending.find(key);
    // The entry may belong to another request by now, since a new connection can reuse a freed
    // address; the token shows whose it is.
    if (it != state->pending.end() && it->second.token == token)
        state->pending.erase(it);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<Json> CallStatsRequestGate::sample(std::shared_ptr<qv::webrtc::PeerConnection> peer,
                                               std::function<QCoro::Task<Json>()> request)
{
    if (_state->disposed)
        throw std::logic_error("Collector disposed");
    // Entries of destroyed connections go first, or a new connection at the same address would be
    // refused.
    std::erase_if(_state->pending, [](const auto& entry) { return entry.second.peer.expired(); });
    const auto running = _state->pending.find(peer.get());
    if (running != _state->pending.end())
        throw std::logic_error("Statistics request still pending");
    const quint64 token = ++_state->tokens;
    // Registered before request() is called, so that a request ending at once finds its entry to
    // remove.
    _state->pending[peer.get()] = Pending{peer, token};
    const qv::SharedFuture<Json> outcome(_tracked(_state, peer.get(), token, request()));
    auto waiting = [](qv::SharedFuture<Json> future) -> QCoro::Task<Json> { co_return co_await future; };
    // The time limit applies to this wait, not to the request: after 2 s the caller gets the
    // timeout, while _tracked goes on and keeps further samples of this connection refused until
    // it ends.
    co_return co_await qv::withTimeout(_clock, timeoutMs, waiting(outcome));
}
