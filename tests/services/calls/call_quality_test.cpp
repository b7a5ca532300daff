// Grading connections from statistics, the snapshot, the request gate and the engine's inspections.
#include "call_engine_fixture.h"

#include "core/time_limit.h"
#include "services/calls/call_quality.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::test::CallEngineHarness;
using qv::test::members;

// A connected pair with its two candidates, and an inbound and an outbound audio report.
std::vector<Json> qualityReports(double t, Json rtt, double received, double lost, double sent, Json jitter,
                                 const char* remoteType = "host")
{
    return {
        {{"id", "T"}, {"type", "transport"}, {"selectedCandidatePairId", "P"}},
        {{"id", "P"}, {"type", "candidate-pair"}, {"currentRoundTripTime", rtt}, {"localCandidateId", "L"}, {"remoteCandidateId", "R"}},
        {{"id", "L"}, {"type", "local-candidate"}, {"candidateType", "host"}},
        {{"id", "R"}, {"type", "remote-candidate"}, {"candidateType", remoteType}},
        {{"id", "in"}, {"type", "inbound-rtp"}, {"kind", "audio"}, {"timestamp", t}, {"packetsReceived", received},
         {"packetsLost", lost}, {"jitter", jitter}},
        {{"id", "out"}, {"type", "outbound-rtp"}, {"mediaType", "audio"}, {"timestamp", t}, {"packetsSent", sent}},
    };
}

TEST(CallQualityTracker, GradesFromTheMeasures)
{
    struct Case {
        const char* label;
        QString state;
        Json rtt;
        double lostOfHundred; // over the second interval
        Json jitter;
        CallQualityGrade grade;
    };
    const std::vector<Case> cases{
        {"good", "connected", 0.05, 0, 0.01, CallQualityGrade::good},
        {"RTT 350 ms", "connected", 0.35, 0, 0.01, CallQualityGrade::unstable},
        {"loss exactly 8 %", "connected", 0.05, 8, 0.0, CallQualityGrade::unstable},
        {"loss 8.1 %", "connected", 0.05, 8.1, 0.0, CallQualityGrade::poor},
        {"jitter 61 ms", "connected", 0.05, 0, 0.061, CallQualityGrade::poor},
        {"disconnected whatever the measures", "disconnected", 0.01, 0, 0.0, CallQualityGrade::poor},
        {"connecting", "new", 0.01, 0, 0.0, CallQualityGrade::connecting},
        {"malformed values are absent", "connected", "fast", 0, "NaN", CallQualityGrade::good},
    };
    for (const Case& c : cases) {
        CallQualityTracker tracker;
        const PeerCallQuality first = tracker.addSample(2, qualityReports(1000, c.rtt, 1000, 0, 50, c.jitter), c.state);
        // The first sample knows no loss and no outgoing packets yet.
        EXPECT_FALSE(first.lossPercent) << c.label;
        EXPECT_FALSE(first.outgoingPackets) << c.label;
        const PeerCallQuality second = tracker.addSample(
            2, qualityReports(4000, c.rtt, 1000 + 1000 - c.lostOfHundred * 10, c.lostOfHundred * 10, 200, c.jitter), c.state);
        EXPECT_EQ(second.grade, c.grade) << c.label;
        EXPECT_EQ(second.outgoingPackets, 150) << c.label;
    }
    // Text and NaN values: no RTT, no jitter; the loss of 0 still measures the peer.
    CallQualityTracker tracker;
    tracker.addSample(2, qualityReports(1, "x", 10, 0, 1, "NaN"), QStringLiteral("connected"));
    const PeerCallQuality sample = tracker.addSample(2, qualityReports(2, "0.2", 20, 0, 1, -1), QStringLiteral("connected"));
    EXPECT_EQ(sample.roundTripMs, 200.0); // a decimal text counts
    EXPECT_FALSE(sample.jitterMs);        // negative
    EXPECT_EQ(sample.lossPercent, 0.0);
}

TEST(CallQualityTracker, CountersGoingBackAndPairChoice)
{
    CallQualityTracker tracker;
    tracker.addSample(2, qualityReports(1000, 0.1, 500, 10, 300, 0.0), QStringLiteral("connected"));
    // A restarted stream: its counters went back, so nothing is added for this interval.
    const PeerCallQuality restarted = tracker.addSample(2, qualityReports(2000, 0.1, 20, 1, 5, 0.0), QStringLiteral("connected"));
    EXPECT_FALSE(restarted.lossPercent);
    EXPECT_FALSE(restarted.outgoingPackets);
    // The same timestamp again: not advanced.
    const PeerCallQuality still = tracker.addSample(2, qualityReports(2000, 0.1, 40, 1, 9, 0.0), QStringLiteral("connected"));
    EXPECT_FALSE(still.outgoingPackets);
    EXPECT_EQ(restarted.relay, false);
    EXPECT_EQ(tracker.addSample(3, qualityReports(1, 0.1, 1, 0, 1, 0.0, "relay"), QStringLiteral("connected")).relay, true);
    // The path is relayed when either side's own candidate is a relay one; each id is read only as an entry of
    // its own side (a local id naming a remote entry says nothing about the local side).
    const auto pathOf = [&tracker](const char* localEntry, const char* localType, const char* remoteType) {
        std::vector<Json> reports = qualityReports(1, 0.1, 1, 0, 1, 0.0, remoteType);
        reports[2] = Json{{"id", "L"}, {"type", localEntry}, {"candidateType", localType}};
        return tracker.addSample(5, reports, QStringLiteral("connected")).relay;
    };
    EXPECT_EQ(pathOf("local-candidate", "relay", "host"), true);
    EXPECT_EQ(pathOf("local-candidate", "host", "relay"), true);
    EXPECT_EQ(pathOf("local-candidate", "host", "host"), false);
    EXPECT_EQ(pathOf("remote-candidate", "relay", "host"), false);

    // Two nominated succeeded pairs and no selected one: no pair, RTT from the remote inbound report.
    const std::vector<Json> ambiguous{
        {{"id", "P1"}, {"type", "candidate-pair"}, {"state", "succeeded"}, {"nominated", true}, {"currentRoundTripTime", 0.9}},
        {{"id", "P2"}, {"type", "candidate-pair"}, {"state", "succeeded"}, {"nominated", true}, {"currentRoundTripTime", 0.9}},
        {{"id", "ri"}, {"type", "remote-inbound-rtp"}, {"kind", "audio"}, {"roundTripTime", 0.04}},
    };
    const PeerCallQuality sample = tracker.addSample(4, ambiguous, QStringLiteral("connected"));
    EXPECT_EQ(sample.roundTripMs, 40.0);
    EXPECT_FALSE(sample.relay);
    EXPECT_EQ(sample.grade, CallQualityGrade::good);
}

TEST(CallQualityTracker, Snapshot)
{
    CallQualityTracker tracker;
    CallQualityTracker::SnapshotInputs inputs{true, true, false, false, 0};
    // No peer connection: unknown, waiting for a peer.
    CallQualitySnapshot snapshot = tracker.snapshot(inputs);
    EXPECT_EQ(snapshot.grade, CallQualityGrade::unknown);
    EXPECT_EQ(callMicrophoneStateText(snapshot.microphone), QStringLiteral("CallMicrophoneState.waitingForPeer"));

    tracker.addSample(2, qualityReports(1, 0.05, 100, 0, 10, 0.0), QStringLiteral("connected"));
    tracker.addSample(2, qualityReports(2, 0.05, 200, 0, 10, 0.0), QStringLiteral("connected"));
    tracker.addSample(3, qualityReports(1, 0.4, 100, 0, 10, 0.0), QStringLiteral("connected"));
    tracker.unavailable(4);
    inputs.peerCount = 3;
    snapshot = tracker.snapshot(inputs);
    EXPECT_EQ(snapshot.grade, CallQualityGrade::unstable);
    EXPECT_EQ(snapshot.measuredPeerCount, 2);
    EXPECT_EQ(snapshot.roundTripMs, 400.0);
    EXPECT_EQ(snapshot.microphone, CallMicrophoneState::noRecentPackets); // member 2 sent 0 in its interval
    EXPECT_EQ(snapshot.outgoingPackets, 0);

    // Push-to-talk released: muted, no packet count.
    inputs.mutedForSending = true;
    snapshot = tracker.snapshot(inputs);
    EXPECT_EQ(snapshot.microphone, CallMicrophoneState::muted);
    EXPECT_FALSE(snapshot.outgoingPackets);
    // No inspection for more than 10 s: no samples while peers exist.
    inputs = {true, false, false, false, 3};
    snapshot = tracker.snapshot(inputs);
    EXPECT_EQ(snapshot.grade, CallQualityGrade::unknown);
    EXPECT_EQ(snapshot.measuredPeerCount, 0);
    EXPECT_EQ(snapshot.microphone, CallMicrophoneState::unknown);
}

TEST(CallStatsRequestGate, OneRequestPerConnectionAndATimeOut)
{
    qv::FakeClock clock;
    CallStatsRequestGate gate(clock);
    const auto peer = std::make_shared<qv::test::FakePeer>();
    qv::SharedFuture<Json> slow;
    peer->statsAnswers.push_back(slow);
    const std::function<QCoro::Task<Json>()> request = [peer] { return peer->stats(); };
    QCoro::Task<Json> first = gate.sample(peer, request);
    const auto failureOf = [&](QCoro::Task<Json> task) -> std::string {
        try {
            awaitTask(std::move(task));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(failureOf(gate.sample(peer, request)), "Statistics request still pending");
    clock.advance(CallStatsRequestGate::timeoutMs);
    EXPECT_EQ(failureOf(std::move(first)), "timed out");
    // Still running inside the facility: still pending; once it ends, a new request may start.
    EXPECT_EQ(failureOf(gate.sample(peer, request)), "Statistics request still pending");
    slow.setValue(Json::array());
    EXPECT_EQ(awaitTask(gate.sample(peer, request)), Json::array());
    EXPECT_EQ(peer->statsRequests, 2);
    gate.dispose();
    EXPECT_EQ(failureOf(gate.sample(peer, request)), "Collector disposed");
}

TEST(CallQualityInspection, SpacedSamplesAndConnectionLabels)
{
    CallEngineHarness h;
    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", members({1, 2})}};
    h.enter(channel, true);
    h.clock.advance(CallManager::statePollMs);
    h.enter(channel, true);
    ASSERT_EQ(h.webrtc->peers.size(), 1u);
    const auto peer = h.webrtc->peers[0];
    peer->connectionState = qv::webrtc::PeerState::Connected;
    EXPECT_EQ(h.calls->peerTransportFor(2), QStringLiteral("connexion…"));
    for (int i = 0; i < 2; ++i) {
        qv::SharedFuture<Json> answer;
        Json reports = Json::array();
        for (const Json& report : qualityReports(1000 * (i + 1), 0.35, 100 * (i + 1), 0, 10 * (i + 1), 0.0, "relay"))
            reports.push_back(report);
        answer.setValue(reports);
        peer->statsAnswers.push_back(answer);
    }
    const int before = peer->statsRequests;
    // Inspections come with the 1 s tick, at most every 3 s.
    for (int tick = 0; tick < 6; ++tick)
        h.clock.advance(CallManager::statePollMs);
    EXPECT_EQ(peer->statsRequests - before, 2);
    EXPECT_EQ(h.calls->peerTransportFor(2), QStringLiteral("connecté via TURN"));
    const CallQualitySnapshot snapshot = h.calls->quality();
    EXPECT_EQ(snapshot.grade, CallQualityGrade::unstable);
    EXPECT_EQ(snapshot.outgoingPackets, 10);
    EXPECT_EQ(snapshot.microphone, CallMicrophoneState::sending);
    // Ten seconds without an inspection (the call ended): nothing measured any more.
    awaitTask(h.calls->leave(false));
    EXPECT_EQ(h.calls->quality().measuredPeerCount, 0);
}

} // namespace
