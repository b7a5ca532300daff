// Levels from statistics, the native meter's readings, the loopback's description, and the engine's speaking
// marks, capture level, meter errors and voice activity reports.
#include "call_engine_fixture.h"

#include "services/calls/call_levels.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qv::Json;
using qv::test::CallEngineHarness;
using qv::test::members;
using Direction = AudioActivityMeter::Direction;

TEST(AudioActivityMeter, ReportsAndDirections)
{
    struct Case {
        const char* label;
        Json report;
        Direction direction;
        std::optional<double> level;
    };
    const std::vector<Case> cases{
        {"instant level", {{"id", "a"}, {"type", "media-source"}, {"kind", "audio"}, {"audioLevel", 0.4}}, Direction::local, 0.4},
        {"legacy names", {{"id", "b"}, {"type", "track"}, {"media-type", "audio"}, {"audio-level", "0.25"}}, Direction::local, 0.25},
        {"video never", {{"id", "c"}, {"type", "outbound-rtp"}, {"kind", "video"}, {"audioLevel", 0.9}}, Direction::local, std::nullopt},
        {"received track is remote", {{"id", "d"}, {"type", "track"}, {"remoteSource", true}, {"audioLevel", 0.3}}, Direction::local, std::nullopt},
        {"inbound is remote", {{"id", "e"}, {"type", "inbound-rtp"}, {"audioLevel", 0.3}}, Direction::remote, 0.3},
        {"outbound is not remote", {{"id", "f"}, {"type", "outbound-rtp"}, {"audioLevel", 0.3}}, Direction::remote, std::nullopt},
    };
    for (const Case& c : cases) {
        AudioActivityMeter meter;
        EXPECT_EQ(meter.reportsLevel({c.report}, QStringLiteral("p"), c.direction), c.level) << c.label;
    }
}

TEST(AudioActivityMeter, IntervalLevelFromTheTotals)
{
    AudioActivityMeter meter;
    const auto totals = [](double energy, double duration) {
        return Json{{"id", "in"}, {"type", "inbound-rtp"}, {"totalAudioEnergy", energy}, {"totalSamplesDuration", duration}};
    };
    // The first reading only stores the totals; the second measures sqrt(ΔE / Δt).
    EXPECT_EQ(meter.reportsLevel({totals(1.0, 10.0)}, QStringLiteral("remote-2"), Direction::remote), std::nullopt);
    EXPECT_NEAR(*meter.reportsLevel({totals(1.25, 11.0)}, QStringLiteral("remote-2"), Direction::remote), 0.5, 1e-9);
    // Another prefix keeps its own totals.
    EXPECT_EQ(meter.reportsLevel({totals(1.5, 12.0)}, QStringLiteral("activity-x"), Direction::remote), std::nullopt);
    // Counters restarted: nothing for that reading, the next measures from the new totals.
    EXPECT_EQ(meter.reportsLevel({totals(0.0, 1.0)}, QStringLiteral("remote-2"), Direction::remote), std::nullopt);
    EXPECT_NEAR(*meter.reportsLevel({totals(0.01, 2.0)}, QStringLiteral("remote-2"), Direction::remote), 0.1, 1e-9);
    // The instant level wins when louder.
    Json both = totals(0.02, 3.0);
    both["audioLevel"] = 0.6;
    EXPECT_NEAR(*meter.reportsLevel({both}, QStringLiteral("remote-2"), Direction::remote), 0.6, 1e-9);
}

TEST(NativeAudioSample, ReadsTheMeterReply)
{
    const NativeAudioSample loud = NativeAudioSample::fromMap(Json{{"rms", 1.7}, {"frames", 480.9}, {"sampleAgeMs", 12}, {"peak", "x"}});
    EXPECT_EQ(loud.rms, 1.0);
    EXPECT_EQ(loud.frames, 480);
    EXPECT_EQ(loud.sampleAgeMs, 12);
    const NativeAudioSample empty = NativeAudioSample::fromMap(Json{{"rms", "loud"}});
    EXPECT_EQ(empty.rms, 0.0);
    EXPECT_EQ(empty.frames, 0);
    EXPECT_EQ(empty.sampleAgeMs, -1);
    EXPECT_THROW(NativeAudioSample::fromMap(Json{{"frames", "many"}}), std::invalid_argument);
}

TEST(LocalAudioMonitor, ReceiverDescriptionRenamesOnlyTheMonitoredTrack)
{
    const QString sdp = QStringLiteral("v=0\r\na=msid:s1 t1\r\na=ssrc:42 msid:s1 t1\r\na=ssrc:43 msid:s1 t10\r\n"
                                       "a=msid:s2 t10\r\na=mid:t1\r\n");
    EXPECT_EQ(LocalAudioMonitor::receiverSdp(sdp, QStringLiteral("t1")),
              QStringLiteral("v=0\r\na=msid:s1 quorvane-monitor-t1\r\na=ssrc:42 msid:s1 quorvane-monitor-t1\r\n"
                             "a=ssrc:43 msid:s1 t10\r\na=msid:s2 t10\r\na=mid:t1\r\n"));
}

// Member 1 in a voice channel with member 2, whose connection reports `level` for what it receives.
class SpeakingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
        h.enter(channel, true);
        h.clock.advance(CallManager::statePollMs);
        h.settle();
        ASSERT_EQ(h.webrtc->peers.size(), 1u);
        peer = h.webrtc->peers[0];
    }
    static Json received(double level)
    {
        return Json::array({{{"id", "in"}, {"type", "inbound-rtp"}, {"kind", "audio"}, {"audioLevel", level}}});
    }
    static Json sent(double level)
    {
        return Json::array({{{"id", "src"}, {"type", "media-source"}, {"kind", "audio"}, {"audioLevel", level}}});
    }
    void pass() { h.clock.advance(CallManager::levelRefreshMs); }

    const Json channel{{"id", 4}, {"name", "Salon"}, {"participants", members({1, 2})}, {"participant_status", "accepted"}};
    CallEngineHarness h;
    std::shared_ptr<qv::test::FakePeer> peer;
};

TEST_F(SpeakingFixture, ALoudReadingHoldsTheSpeakingMark)
{
    peer->levelStats = received(0.2);
    pass();
    EXPECT_TRUE(h.calls->isSpeaking(2));
    peer->levelStats = received(0.001); // below the 0.008 threshold
    pass();                             // 220 ms after the loud pass
    pass();                             // 440 ms
    EXPECT_TRUE(h.calls->isSpeaking(2));
    pass(); // 660 ms: the hold has passed and this pass drops the mark
    EXPECT_FALSE(h.calls->isSpeaking(2));

    // A call ended while a pass waits on the statistics leaves nothing behind.
    peer->levelStats = received(0.2);
    pass();
    awaitTask(h.calls->leave(false));
    EXPECT_FALSE(h.calls->isSpeaking(2));
    EXPECT_EQ(h.calls->meterError(), std::nullopt);
}

TEST_F(SpeakingFixture, NativeSamplesByAgeThenTheLoopback)
{
    Json reply;
    h.webrtc->methodHandler = [&reply](const QString& method, const Json&) {
        return method == QLatin1String("audioMeterLevel") ? reply : Json();
    };
    // The meter is attached at activation: enter the channel again.
    awaitTask(h.calls->leave(false));
    h.enter(channel, true);
    h.clock.advance(CallManager::statePollMs);
    h.settle();
    // This session's loopback pair: its sender measures what goes out.
    ASSERT_EQ(h.webrtc->monitorPeers.size(), 4u);
    const auto monitorSender = h.webrtc->monitorPeers[2];
    monitorSender->trackLevelStats = sent(0.05);

    struct Case {
        int ageMs;
        int frames;
        std::optional<double> level;
        std::optional<QString> error;
    };
    const QString noSamples = QStringLiteral("Le moteur vocal ne reçoit aucun échantillon du microphone.");
    const std::vector<Case> cases{
        {649, 480, 0.2, std::nullopt},
        {650, 480, 0.05, noSamples}, // too old: the loopback measures instead
        {10, 0, 0.05, noSamples},    // no frames
    };
    for (const Case& c : cases) {
        reply = Json{{"rms", 0.2}, {"frames", c.frames}, {"sampleAgeMs", c.ageMs}};
        pass();
        EXPECT_EQ(h.calls->captureLevel(), c.level) << c.ageMs << " ms, " << c.frames << " frames";
        EXPECT_EQ(h.calls->meterError(), c.error) << c.ageMs << " ms, " << c.frames << " frames";
        EXPECT_EQ(h.calls->diagnosticCaptureLevel(), c.level);
        EXPECT_TRUE(h.calls->isSpeaking(1));
    }

    // A failing reading says so; the loopback still measures.
    h.webrtc->methodHandler = [](const QString&, const Json&) -> Json { throw std::runtime_error("gone"); };
    pass();
    EXPECT_EQ(h.calls->meterError(), QStringLiteral("La mesure native du microphone est indisponible."));

    // Muted: level 0, nothing to show, never speaking.
    awaitTask(h.calls->toggleMute());
    for (int i = 0; i < 4; ++i)
        pass();
    EXPECT_EQ(h.calls->captureLevel(), 0.0);
    EXPECT_EQ(h.calls->diagnosticCaptureLevel(), std::nullopt);
    EXPECT_FALSE(h.calls->isSpeaking(1));
}

TEST_F(SpeakingFixture, VoiceActivityOnlyWhileTalkingInAVoiceChannel)
{
    const auto reports = [this] { return h.channel.sentAs(QStringLiteral("voice_activity")).size(); };
    // Silent: nothing is reported.
    h.clock.advance(CallManager::voiceActivityMs);
    EXPECT_EQ(reports(), 0u);
    // The outbound level toward a member is above the sensitivity: reported every 5 s.
    peer->trackLevelStats = sent(0.3);
    h.clock.advance(CallManager::voiceActivityMs);
    EXPECT_EQ(reports(), 1u);
    // Muted: not even asked.
    awaitTask(h.calls->toggleMute());
    h.clock.advance(CallManager::voiceActivityMs);
    EXPECT_EQ(reports(), 1u);
}

TEST(CallLevels, ALoopbackNotUpWithinFiveSecondsIsGivenUp)
{
    CallEngineHarness h;
    const qv::SharedFuture<void> hold;
    h.webrtc->monitorHold = hold;
    const Json channel{{"id", 4}, {"participants", members({1})}, {"participant_status", "accepted"}};
    h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
    h.enter(channel, true);
    h.clock.advance(CallManager::monitorStartLimitMs - 1);
    EXPECT_EQ(h.calls->meterError(), std::nullopt);
    h.clock.advance(1);
    h.settle();
    EXPECT_EQ(h.calls->meterError(), QStringLiteral("La mesure du microphone WebRTC est indisponible."));
    // The late connection is let go as soon as it comes.
    qv::SharedFuture<void>(hold).setValue();
    h.settle();
    ASSERT_EQ(h.webrtc->monitorPeers.size(), 1u);
    EXPECT_TRUE(h.webrtc->monitorPeers[0]->closed);
}

// A monitor still starting (its remote description never answered) is closed at once when the call ends or
// the engine goes: its connections must not run on in a start that never resumes.
TEST(CallLevels, AMonitorStillStartingIsClosedWhenItsOwnerGoes)
{
    const std::vector<std::pair<const char*, std::function<void(CallEngineHarness&)>>> ends{
        {"leave", [](CallEngineHarness& h) { awaitTask(h.calls->leave(false)); }},
        {"engine gone", [](CallEngineHarness& h) { h.calls.reset(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        CallEngineHarness h;
        h.webrtc->monitorRemoteHold = qv::SharedFuture<void>();
        const Json channel{{"id", 4}, {"participants", members({1})}, {"participant_status", "accepted"}};
        h.channel.always(QStringLiteral("voice_state"), Json{{"channel", channel}});
        h.enter(channel, true);
        h.settle();
        ASSERT_EQ(h.webrtc->monitorPeers.size(), 2u);
        EXPECT_FALSE(h.webrtc->monitorPeers[0]->closed);
        end(h);
        EXPECT_TRUE(h.webrtc->monitorPeers[0]->closed);
        EXPECT_TRUE(h.webrtc->monitorPeers[1]->closed);
        if (h.calls) {
            EXPECT_EQ(h.calls->meterError(), std::nullopt);
        }
    }
}

TEST(CallLevels, NoVoiceActivityInAPrivateCall)
{
    CallEngineHarness h;
    const Json call{{"id", 9}, {"status", "active"}, {"participants", members({1, 2})}, {"participant_status", "accepted"}};
    h.channel.always(QStringLiteral("call_state"), Json{{"call", call}});
    h.enter(call, false);
    h.clock.advance(CallManager::statePollMs);
    ASSERT_EQ(h.webrtc->peers.size(), 1u);
    h.webrtc->peers[0]->trackLevelStats = Json::array({{{"id", "s"}, {"type", "media-source"}, {"audioLevel", 0.3}}});
    h.clock.advance(CallManager::voiceActivityMs * 2);
    EXPECT_TRUE(h.calls->isSpeaking(1));
    EXPECT_TRUE(h.channel.sentAs(QStringLiteral("voice_activity")).empty());
}

} // namespace
