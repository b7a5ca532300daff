// The call engine's soundboard: own and received clips with their volumes, entrance sounds, deafening and
// the join and leave sounds of other members.
#include "services/calls/call_manager.h"
#include "services/calls/call_soundboard.h"
#include "services/sounds/incoming_call_ringtone.h"

#include "core/fake_clock.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"
#include "call_engine_fixture.h"
#include "services/preferences/preference_file.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::test::FakeAudioPlayer;

// A soundboard signal reduced to what the tests compare. The signal is kept as dumped text, so a
// check on it covers the exact fields and their order.
struct Sent {
    qint64 session;
    // Tells which id session holds: the channel's when true, the call's when false.
    bool voice;
    qint64 recipient;
    std::string signal;
};

class CallSoundboardTest : public ::testing::Test
{
public:
    CallSoundboardTest()
    {
        // Clips carry relative paths; this base turns them into the full locations the players
        // receive.
        calls->setMediaBase([] { return QUrl(QStringLiteral("https://quorvane.example/")); });
        calls->setSoundboardPlayers(players.factory());
    }

    // The soundboard signals sent so far (the mesh's own signals left out).
    std::vector<Sent> sent() const
    {
        std::vector<Sent> clips;
        for (const auto& request : harness.channel.sent) {
            const Json& f = request.fields;
            const bool voice = request.action == "voice_signal";
            // Both kinds of session are accepted here, since voice channels and direct calls send
            // their signals under different action names.
            if ((voice || request.action == "call_signal") && f.value("signal", Json()).value("type", Json()) == "soundboard")
                clips.push_back({f.value(voice ? "channel_id" : "call_id", qint64(0)), voice,
                                 f.value("recipient_id", qint64(0)), f.value("signal", Json()).dump()});
        }
        return clips;
    }

    // Can be called again during a test: entering the same channel with another member list or
    // flag is how the tests show a change to the engine.
    void setSession(Json session, bool voice) { harness.enter(std::move(session), voice); }

    // A voice channel in which each listed member has accepted. The tests put 1, the own user, in
    // the list as well.
    static Json channel(std::vector<qint64> members, bool serverDeafened = false)
    {
        Json participants = Json::array();
        for (qint64 id : members)
            participants.push_back({{"user_id", id}, {"status", "accepted"}});
        return {{"id", 40}, {"participants", participants}, {"server_deafened", serverDeafened}};
    }

    // A received clip with a relative path and a length below the limit, so that a test can spoil
    // one field at a time.
    static Json clip(double volume)
    {
        return {{"type", "soundboard"}, {"url", "uploads/soundboard/clip.ogg"}, {"duration_ms", 3000}, {"volume", volume}};
    }

    void settle() { harness.settle(); }

    // Players are numbered in order of creation. at() throws on a missing index instead of reading
    // past the end.
    std::shared_ptr<FakeAudioPlayer> player(size_t index) const { return players.created.at(index); }

    // Must stay above the references below, which are bound to its members in declaration order.
    qv::test::CallEngineHarness harness;
    qv::FakeClock& clock = harness.clock;
    qv::test::RecordingSounds& sounds = harness.sounds;
    std::unique_ptr<CallManager>& calls = harness.calls;
    qv::test::FakeAudioPlayers players;
};

TEST_F(CallSoundboardTest, AnOwnClipNeedsAnActiveCallAndGoesToEveryAcceptedMember)
{
    const Json sound = {{"id", 9}, {"file_path", "uploads/soundboard/tada.ogg"}, {"duration_ms", 2000}, {"volume", 0.8}};
    // Plays the sound and returns the message of the refusal; an empty string means it was
    // accepted.
    const auto refusal = [&](const Json& value) {
        try {
            awaitTask(calls->playSoundboardSound(value));
        } catch (const CallException& error) {
            return error.message();
        }
        return QString();
    };
    // A call that still rings isn't active, so the refusal comes before a signal is sent or a
    // player is made.
    setSession(Json{{"id", 5}, {"status", "ringing"}}, false);
    EXPECT_EQ(refusal(sound), QStringLiteral("Rejoignez un appel actif avant de jouer un son."));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(players.created.empty());

    setSession(channel({1, 2, 3}), true);
    // Without a file path there is nothing to play. The next case has a path but lasts 9000 ms,
    // and gets a different message.
    EXPECT_EQ(refusal(Json{{"id", 9}, {"duration_ms", 2000}}), QStringLiteral("Ce son est indisponible."));
    EXPECT_EQ(refusal(Json{{"id", 9}, {"file_path", "uploads/a.ogg"}, {"duration_ms", 9000}}),
              QStringLiteral("Les réglages de ce son sont incorrects."));
    EXPECT_EQ(refusal(sound), QString());
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_EQ(player(0)->source->location, QStringLiteral("https://quorvane.example/uploads/soundboard/tada.ogg"));
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.8);
    EXPECT_TRUE(calls->isPlayingSoundboard(1));
    const std::vector<Sent> clips = sent();
    // Three members less the own user leave two signals, one for each recipient.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].recipient, 2);
    EXPECT_EQ(clips[1].recipient, 3);
    EXPECT_TRUE(clips[0].voice);
    // The signal names the sound by its id alone; path, length and volume aren't sent.
    EXPECT_EQ(clips[0].signal, R"({"type":"soundboard","sound_id":9})");
    // Exactly the clip's length: at 2000 ms it stops counting as playing and its player is
    // released.
    clock.advance(2000);
    EXPECT_FALSE(calls->isPlayingSoundboard(1));
    EXPECT_TRUE(player(0)->disposed);
}

TEST_F(CallSoundboardTest, ReceivedVolumesScaleOnlyTheirSendersClips)
{
    setSession(channel({1, 2, 3}), true);
    // The general volume for received clips: 0.8 × 0.5 gives the 0.4 expected below, while the own
    // clip keeps its 0.8.
    awaitTask(calls->setSoundboardVolume(0.5));
    calls->handleSoundboardSignal(2, clip(0.8));
    calls->handleSoundboardSignal(3, clip(0.8));
    awaitTask(calls->playSoundboardSound(Json{{"id", 9}, {"file_path", "uploads/soundboard/own.ogg"}, {"duration_ms", 2000}, {"volume", 0.8}}));
    settle();
    ASSERT_EQ(players.created.size(), 3u);
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.4);
    EXPECT_DOUBLE_EQ(player(2)->volume, 0.8);

    // A second argument limits the volume to one sender and multiplies with the general one: 0.8 ×
    // 0.5 × 0.5 = 0.2. Member 3 stays at 0.4. Clips already playing follow the change.
    awaitTask(calls->setSoundboardVolume(0.5, 2));
    settle();
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.2);
    EXPECT_DOUBLE_EQ(player(1)->volume, 0.4);
    // Raising the general volume leaves the sender's own setting in place, so member 2 ends at 0.8
    // × 0.5 = 0.4 and member 3 at 0.8.
    awaitTask(calls->setSoundboardVolume(1.0));
    settle();
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.4);
    EXPECT_DOUBLE_EQ(player(1)->volume, 0.8);
    EXPECT_DOUBLE_EQ(player(2)->volume, 0.8);
}

TEST_F(CallSoundboardTest, AClipFromElsewhereOrOverTheLimitIsNotPlayed)
{
    setSession(channel({1, 2}), true);
    Json foreign = clip(1.0);
    // The path looks like an upload, but the host isn't that of the media base.
    foreign["url"] = "https://evil.example/uploads/x.ogg";
    calls->handleSoundboardSignal(2, foreign);
    Json tooLong = clip(1.0);
    // One millisecond over the 7000 ms limit.
    tooLong["duration_ms"] = 7001;
    calls->handleSoundboardSignal(2, tooLong);
    settle();
    EXPECT_TRUE(players.created.empty());
    // Eight clips may play at once. The ninth is dropped: it gets no player and doesn't push out
    // an older one.
    for (int i = 0; i < 9; ++i)
        calls->handleSoundboardSignal(2, clip(1.0));
    settle();
    EXPECT_EQ(players.created.size(), 8u);
    EXPECT_EQ(players.playing().size(), 8u);
}

TEST_F(CallSoundboardTest, EntranceSoundsPlayInVoiceChannelsWithinTheirLimits)
{
    const QString file = QStringLiteral("uploads/voice-entrance/") + QString(48, u'c') + QStringLiteral(".mp3");
    // The volume is given as text here and must still be read as the number 0.5.
    const auto entrance = [&](qint64 duration, const QString& url) {
        return Json{{"type", "voice_entrance"}, {"url", qv::toStd(url)}, {"volume", "0.5"}, {"duration_ms", duration}};
    };
    setSession(channel({1, 2}), true);
    // Each of these two breaks one rule: the first is 1 ms too long, the second is short enough
    // but lies in the soundboard folder.
    calls->handleSoundboardSignal(2, entrance(7001, file));
    calls->playEntrance(entrance(100, QStringLiteral("uploads/soundboard/") + QString(48, u'c') + QStringLiteral(".mp3")));
    settle();
    EXPECT_TRUE(players.created.empty());
    // 7000 ms is still allowed, so the limit itself is included.
    calls->playEntrance(entrance(7000, file));
    settle();
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.5);
    // An entrance sound has its own player but doesn't mark the member as playing a soundboard
    // clip.
    EXPECT_FALSE(calls->isPlayingSoundboard(2));
}

TEST_F(CallSoundboardTest, DeafeningStopsEverythingAndKeepsNewClipsSilent)
{
    setSession(channel({1, 2}), true);
    calls->handleSoundboardSignal(2, clip(1.0));
    calls->playEntrance(Json{{"type", "voice_entrance"},
                             {"url", qv::toStd(QStringLiteral("uploads/voice-entrance/") + QString(48, u'a') + QStringLiteral(".ogg"))},
                             {"volume", 1},
                             {"duration_ms", 3000}});
    settle();
    ASSERT_EQ(players.playing().size(), 2u);
    awaitTask(calls->toggleDeafen());
    settle();
    EXPECT_TRUE(players.playing().empty());
    calls->handleSoundboardSignal(2, clip(1.0));
    settle();
    // Still two: a clip that arrives while deafened gets no player at all, rather than a muted
    // one.
    EXPECT_EQ(players.created.size(), 2u);

    awaitTask(calls->toggleDeafen());
    calls->handleSoundboardSignal(2, clip(1.0));
    settle();
    // One, not three: the clips stopped by deafening don't resume afterwards.
    ASSERT_EQ(players.playing().size(), 1u);
    setSession(channel({1, 2}, true), true); // deafened by the channel's moderation
    settle();
    EXPECT_TRUE(players.playing().empty());
}

TEST_F(CallSoundboardTest, OtherMembersComingAndGoingPlayTheJoinAndLeaveSounds)
{
    setSession(channel({1, 2}), true);
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("voiceJoin")}); // the own join
    // Clears the own join sound so that the next check sees the other members' sounds alone.
    sounds.played.clear();
    // Member 2 is gone and 3 is new compared with the previous list, which gives one join and one
    // leave, in that order.
    setSession(channel({1, 3}), true);
    settle();
    EXPECT_EQ(sounds.played, (QStringList{QStringLiteral("voiceJoin"), QStringLiteral("voiceLeave")}));
    // An unchanged list adds no sound, so the count stays at two.
    setSession(channel({1, 3}), true);
    settle();
    EXPECT_EQ(sounds.played.size(), 2);
}

TEST(IncomingCallWatch, RingsForARingingCallWithinNinetySecondsOfItsCreation)
{
    qv::FakeClock clock; // 2026-01-01 00:00 UTC
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder(temp.path());
    SoundServiceSetup setup;
    setup.folder = &folder;
    setup.clock = &clock;
    setup.players = qv::test::silentAudioPlayers();
    setup.notificationsMuted = [] { return false; };
    // Built after the folder and the clock it points to, and before the call manager that uses it,
    // so each is destroyed before what it depends on.
    SoundService sounds(setup);
    qv::test::FakeCallChannel channel;
    ApiUnits units(channel);
    CallManager calls(&units, nullptr, clock, nullptr, &sounds);
    calls.setCurrentUser(1);
    // Several rounds, because one finished step can queue the next. Advancing by 0 runs what is
    // already due without moving the time, which would shift the call's age.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    };
    // Sets the standing answer to the incoming-call request, so a later poll sees the new call
    // without further setup.
    const auto incoming = [&channel](Json call) { channel.always(QStringLiteral("call_incoming"), Json{{"calls", Json::array({call})}}); };
    incoming(Json{{"id", 3}, {"status", "ringing"}, {"created_at", "2025-12-31T23:58:20Z"}}); // 100 s ago
    calls.beginIncomingPolling();
    settle();
    // The call is over 90 seconds old, yet a ringtone object exists for it; it is merely expired
    // and silent.
    ASSERT_NE(sounds.ringtone(), nullptr);
    EXPECT_EQ(sounds.ringtone()->callId(), 3);
    EXPECT_TRUE(sounds.ringtone()->expired());
    EXPECT_FALSE(sounds.ringtone()->ringing());

    incoming(Json{{"id", 4}, {"status", "ringing"}, {"created_at", "2025-12-31T23:59:33Z"}}); // 30 s before the poll
    clock.advance(CallManager::incomingPollMs);
    settle();
    EXPECT_EQ(sounds.ringtone()->callId(), 4);
    EXPECT_TRUE(sounds.ringtone()->ringing());
    // The age counts from the call's creation, not from the poll that found it: 30 s + 60 s
    // reaches 90 s, and at that point it has expired.
    clock.advance(60'000);
    settle();
    EXPECT_TRUE(sounds.ringtone()->expired());
    EXPECT_FALSE(sounds.ringtone()->ringing());

    calls.stopIncomingPolling();
    // Stopping clears the call id, while the ringtone object itself remains.
    EXPECT_FALSE(sounds.ringtone()->callId());
}

} // namespace
