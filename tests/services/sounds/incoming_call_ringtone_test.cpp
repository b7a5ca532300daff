// The incoming-call ringtone as the call engine drives it through the sound service.
#include "services/sounds/incoming_call_ringtone.h"
#include "services/sounds/sound_fixture.h"

namespace qv::test {
namespace {

class RingtoneTest : public SoundFixture {
protected:
    // `ringMs` is the ringing time left in milliseconds; zero or less means that it is already
    // over. settle() lets the queued start finish without moving the fake clock, so tests can
    // count on exact times.
    void ring(qint64 callId, std::optional<qint64> ringMs = std::nullopt)
    {
        service().startIncomingCallRingtone(callId, ringMs);
        settle();
    }
    // Needs at least one created player, hence the size assertions before it in tests. The newest
    // player may already be stopped or disposed.
    std::shared_ptr<FakeAudioPlayer> last() const { return players.created.back(); }
};

TEST_F(RingtoneTest, LoopsTheBuiltInSoundAndAnotherCallRestartsIt)
{
    ring(7);
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_EQ(last()->mode, media::AudioReleaseMode::loop);
    EXPECT_EQ(last()->source, media::AudioSource::asset(QStringLiteral("sounds/incoming-call.wav")));
    EXPECT_TRUE(last()->playing);
    ring(7); // later polls of the same call
    EXPECT_EQ(players.created.size(), 1u);
    ring(8);
    ASSERT_EQ(players.created.size(), 2u);
    EXPECT_TRUE(players.created[0]->disposed);
    EXPECT_TRUE(last()->playing);
    service().stopIncomingCallRingtone();
    settle();
    EXPECT_TRUE(players.playing().empty());
}

TEST_F(RingtoneTest, RingsAtMostUntilNinetySecondsAfterTheCallWasCreated)
{
    // 90 s minus an age of 100 s leaves -10 s, so no player is even created. The next call is 30 s
    // old and has 60 s left.
    ring(1, -10'000); // created 100 s before the first poll
    EXPECT_TRUE(players.created.empty());
    ring(2, 60'000); // created 30 s before
    ASSERT_EQ(players.playing().size(), 1u);
    // Checks both sides of the limit: still ringing at 59,999 ms, silent at 60,000 ms.
    clock.advance(59'999);
    settle();
    EXPECT_EQ(players.playing().size(), 1u);
    clock.advance(1);
    settle();
    EXPECT_TRUE(players.playing().empty());
}

TEST_F(RingtoneTest, FollowsTheSettingsWhileRinging)
{
    ring(3);
    awaitTask(service().setSoundEnabled(QvSound::incomingCall, false));
    settle();
    EXPECT_TRUE(players.playing().empty());
    // No new ring() is needed: the service still remembers call 3 while its sound is off.
    awaitTask(service().setSoundEnabled(QvSound::incomingCall, true));
    settle();
    ASSERT_EQ(players.playing().size(), 1u);
    const size_t before = players.created.size();
    awaitTask(service().setVolume(0.5));
    settle();
    // A volume change replaces the player instead of adjusting it, and the old one must have
    // stopped, or two would be playing.
    ASSERT_EQ(players.created.size(), before + 1);
    EXPECT_DOUBLE_EQ(last()->volume, 0.5);
    EXPECT_EQ(players.playing().size(), 1u);
}

TEST_F(RingtoneTest, StreamerModeDoesNotSilenceIt)
{
    streamerMuted = true;
    ring(4);
    EXPECT_EQ(players.playing().size(), 1u);
}

TEST_F(RingtoneTest, AnUndecodableCustomRingtoneGivesTheBuiltInOne)
{
    ASSERT_EQ(import(QvSound::incomingCall, QStringLiteral("ring.wav"), wavBytes()), QString());
    temp.write(QStringLiteral("custom-sounds/") + ownedFiles().front(), wavBytes(64, "undecodable"));
    ring(5);
    // A lower bound, as the import may use a player of its own before the custom file and the
    // built-in sound are tried.
    ASSERT_GE(players.created.size(), 2u);
    EXPECT_EQ(players.playing().size(), 1u);
    EXPECT_EQ(players.playing().front()->source, media::AudioSource::asset(QStringLiteral("sounds/incoming-call.wav")));
}

TEST_F(RingtoneTest, ANewPlayerWaitsUntilTheLastOneIsReleased)
{
    players.script = [](const media::AudioSource&) {
        FakeAudioScript script;
        // Replaces the fixture's script: a stop call never finishes, which holds up the release of
        // the first player.
        script.hangs << QStringLiteral("stop");
        return script;
    };
    ring(6);
    ASSERT_EQ(players.created.size(), 1u);
    awaitTask(service().setVolume(0.4));
    settle();
    // The new volume calls for a second player, but it must wait, or two ringtones could overlap.
    EXPECT_EQ(players.created.size(), 1u);
    // The hanging stop is given up after 8 s, then the player is disposed and the next one starts.
    clock.advance(8'000);
    settle();
    ASSERT_EQ(players.created.size(), 2u);
    EXPECT_TRUE(players.created[0]->disposed);
    EXPECT_EQ(last()->calls.count(QStringLiteral("resume")), 1);
}

} // namespace
} // namespace qv::test
