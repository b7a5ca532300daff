// The media engine is reached on demand: making the call facility and the factories of players and recorders
// touches nothing; the first use makes the engine's facility once and forwards to it; and without an engine
// (no library beside the program, none installed) every use fails with an error instead of crashing.
#include "services/media/media_engine.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/fake_webrtc_facility.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

using qv::media::MediaEngine;

// One engine table over the test's fakes; counts what the client asks of it.
struct MediaEngineFake
{
    // The table's lambdas capture nothing, so what they record sits in static members. These
    // outlive a single test, which is why the fixture clears them around each one.
    static inline int facilities = 0;
    static inline int playerFactories = 0;
    static inline int recorderFactories = 0;
    static inline int clearedSinks = 0;
    // Shared with the client, so a test can look into the fake facility after the engine has
    // handed it out.
    static inline std::shared_ptr<qv::test::FakeWebRtcFacility> lastFacility;
    static inline qv::webrtc::gst::FacilityOptions lastOptions;

    // The table is built once, on the first call, and lives until the program ends, so the raw
    // pointer stays valid for as long as a test keeps it installed. Later calls return the same
    // table; between tests just the recorded values change.
    static const MediaEngine* table()
    {
        static const MediaEngine engine = [] {
            MediaEngine t;
            t.startAudioBackEnd = [] { return true; };
            // Counts requests for the factory, not players made by it.
            t.players = [] {
                ++playerFactories;
                return qv::test::silentAudioPlayers();
            };
            // The factory yields null recorders, so a test may check that it was reached but must
            // not use what it returns.
            t.recorders = []() -> qv::media::AudioRecorderFactory {
                ++recorderFactories;
                return [] { return std::unique_ptr<qv::media::AudioRecorder>(); };
            };
            // Keeps a copy of the options, so the test can compare them with those given to
            // lazyFacility() before the engine was touched.
            t.facility = [](const qv::webrtc::gst::FacilityOptions& options) -> std::shared_ptr<qv::webrtc::WebRtcFacility> {
                ++facilities;
                lastOptions = options;
                lastFacility = std::make_shared<qv::test::FakeWebRtcFacility>();
                lastFacility->devices = {{QStringLiteral("speakers-2"), QStringLiteral("Speakers"), QStringLiteral("audiooutput")}};
                return lastFacility;
            };
            t.clearVideoSink = [](QObject*) { ++clearedSinks; };
            return t;
        }();
        return &engine;
    }
    static void reset()
    {
        facilities = playerFactories = recorderFactories = clearedSinks = 0;
        lastFacility.reset();
        lastOptions = {};
    }
};

class MediaEngineAccess : public ::testing::Test
{
protected:
    void SetUp() override { MediaEngineFake::reset(); }
    // The installed engine is process-wide. Left in place, it would answer in the next test, which
    // may expect none.
    void TearDown() override
    {
        qv::media::installMediaEngine(nullptr);
        MediaEngineFake::reset();
    }
};

TEST_F(MediaEngineAccess, TheFacilityAndTheFactoriesReachTheEngineOnlyAtTheirFirstUse)
{
    qv::media::installMediaEngine(MediaEngineFake::table());
    qv::webrtc::gst::FacilityOptions options;
    // Serves as the mark by which the options are recognised in lastOptions once the facility is
    // made.
    options.loopbackOnly = true;
    const auto facility = qv::media::lazyFacility(options);
    const auto players = qv::media::systemAudioPlayers();
    const auto recorders = qv::media::systemAudioRecorders();
    EXPECT_EQ(MediaEngineFake::facilities, 0);
    EXPECT_EQ(MediaEngineFake::playerFactories, 0);
    EXPECT_EQ(MediaEngineFake::recorderFactories, 0);

    // The first use makes the engine's facility with the client's options; later uses reach the same one.
    EXPECT_EQ(awaitTask(facility->enumerateDevices()).size(), 1u);
    // Stops the test here on a wrong count, because lastFacility is null until the engine has made
    // one and is dereferenced below.
    ASSERT_EQ(MediaEngineFake::facilities, 1);
    EXPECT_TRUE(MediaEngineFake::lastOptions.loopbackOnly);
    awaitTask(facility->selectAudioOutput(QStringLiteral("speakers-2")));
    awaitTask(facility->invokeMethod(QStringLiteral("configureCaptureNoiseReduction"), qv::Json{{"enabled", true}}));
    EXPECT_EQ(MediaEngineFake::facilities, 1);
    // One enumeration by the client reached the fake as exactly one.
    EXPECT_EQ(MediaEngineFake::lastFacility->enumerations, 1);
    EXPECT_TRUE(MediaEngineFake::lastFacility->log.contains(QStringLiteral("output speakers-2")))
        << MediaEngineFake::lastFacility->log.join(QLatin1Char('|')).toStdString();

    // Calling the wrapper is what fetches the engine's player factory; obtaining the wrapper above
    // left the count at 0.
    EXPECT_NE(players(), nullptr);
    (void)recorders();
    EXPECT_EQ(MediaEngineFake::playerFactories, 1);
    EXPECT_EQ(MediaEngineFake::recorderFactories, 1);

    QObject sink;
    qv::media::clearVideoSink(&sink);
    EXPECT_EQ(MediaEngineFake::clearedSinks, 1);
}

TEST_F(MediaEngineAccess, WithoutAnEngineEachUseFailsWithAnError)
{
    // No library lies beside the test program and none is installed.
    qv::media::installMediaEngine(nullptr);
    EXPECT_EQ(qv::media::mediaEngine(), nullptr);
    EXPECT_FALSE(qv::media::mediaEngineLibraryLoaded());
    EXPECT_FALSE(qv::media::startAudioBackEnd());

    // Even without an engine the factory gives a real object, so callers need no null check; the
    // error comes out of the task that play() returns.
    const auto player = qv::media::systemAudioPlayers()();
    ASSERT_NE(player, nullptr);
    EXPECT_THROW(awaitTask(player->play(qv::media::AudioSource::asset(QStringLiteral("sounds/message.wav")))),
                 std::runtime_error);
    // Disposing of a player that could not play must still complete without throwing.
    awaitTask(player->dispose());

    const auto recorder = qv::media::systemAudioRecorders()();
    ASSERT_NE(recorder, nullptr);
    // Recording fails with its own exception type, which a caller can tell apart from the
    // std::runtime_error expected of the player.
    EXPECT_THROW(awaitTask(recorder->start(QStringLiteral("note.wav"))), qv::media::RecorderUnavailable);

    const auto facility = qv::media::lazyFacility(qv::webrtc::gst::FacilityOptions{});
    EXPECT_THROW(awaitTask(facility->createPeerConnection(qv::Json::object())), std::runtime_error);
    EXPECT_THROW(awaitTask(facility->getUserMedia(qv::Json{{"audio", true}})), std::runtime_error);
    // The two listings answer with an empty list instead of throwing, unlike the calls above that
    // need a working connection or capture.
    EXPECT_TRUE(awaitTask(facility->enumerateDevices()).empty());
    EXPECT_TRUE(awaitTask(facility->captureSources()).empty());

    QObject sink;
    qv::media::clearVideoSink(&sink);
    // Clearing a sink is harmless without an engine and must not cause the library to be loaded.
    EXPECT_FALSE(qv::media::mediaEngineLibraryLoaded());
}

} // namespace
