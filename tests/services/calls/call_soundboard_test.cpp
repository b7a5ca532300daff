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
#include "services/preferences/preference_file.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using qv::Json;
using qv::test::FakeAudioPlayer;

class QuietSounds final : public SoundService
{
public:
    QuietSounds() : SoundService(QString(), [] { return false; }, qv::test::silentAudioPlayers()) {}
    QCoro::Task<void> play(QvSound sound, bool) override
    {
        played << qvSoundName(sound);
        co_return;
    }
    QStringList played;
};

class SessionCalls final : public CallManager
{
public:
    using CallManager::CallManager;
    using CallManager::setSession;
};

struct Sent {
    qint64 session;
    bool voice;
    qint64 recipient;
    std::string signal;
};

class CallSoundboardTest : public ::testing::Test
{
public:
    CallSoundboardTest()
    {
        CallServer server;
        server.sendSignal = [this](qint64 session, bool voice, qint64 recipient, Json signal) -> QCoro::Task<void> {
            sent.push_back({session, voice, recipient, signal.dump()});
            co_return;
        };
        server.mediaBase = [] { return QUrl(QStringLiteral("https://quorvane.example/")); };
        calls = std::make_unique<SessionCalls>(std::move(server), clock, nullptr, &sounds);
        calls->setSoundboardPlayers(players.factory());
        calls->setCurrentUser(1);
    }

    static Json channel(std::vector<qint64> members, bool serverDeafened = false)
    {
        Json participants = Json::array();
        for (qint64 id : members)
            participants.push_back({{"user_id", id}, {"status", "accepted"}});
        return {{"id", 40}, {"participants", participants}, {"server_deafened", serverDeafened}};
    }

    static Json clip(double volume)
    {
        return {{"type", "soundboard"}, {"url", "uploads/soundboard/clip.ogg"}, {"duration_ms", 3000}, {"volume", volume}};
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    }

    std::shared_ptr<FakeAudioPlayer> player(size_t index) const { return players.created.at(index); }

    qv::FakeClock clock;
    QuietSounds sounds;
    qv::test::FakeAudioPlayers players;
    std::vector<Sent> sent;
    std::unique_ptr<SessionCalls> calls;
};

TEST_F(CallSoundboardTest, AnOwnClipNeedsAnActiveCallAndGoesToEveryAcceptedMember)
{
    const Json sound = {{"id", 9}, {"file_path", "uploads/soundboard/tada.ogg"}, {"duration_ms", 2000}, {"volume", 0.8}};
    const auto refusal = [&](const Json& value) {
        try {
            awaitTask(calls->playSoundboardSound(value));
        } catch (const CallException& error) {
            return error.message();
        }
        return QString();
    };
    calls->setSession(Json{{"id", 5}, {"status", "ringing"}}, false);
    EXPECT_EQ(refusal(sound), QStringLiteral("Rejoignez un appel actif avant de jouer un son."));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(players.created.empty());

    calls->setSession(channel({1, 2, 3}), true);
    EXPECT_EQ(refusal(Json{{"id", 9}, {"duration_ms", 2000}}), QStringLiteral("Ce son est indisponible."));
    EXPECT_EQ(refusal(Json{{"id", 9}, {"file_path", "uploads/a.ogg"}, {"duration_ms", 9000}}),
              QStringLiteral("Les réglages de ce son sont incorrects."));
    EXPECT_EQ(refusal(sound), QString());
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_EQ(player(0)->source->location, QStringLiteral("https://quorvane.example/uploads/soundboard/tada.ogg"));
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.8);
    EXPECT_TRUE(calls->isPlayingSoundboard(1));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].recipient, 2);
    EXPECT_EQ(sent[1].recipient, 3);
    EXPECT_TRUE(sent[0].voice);
    EXPECT_EQ(sent[0].signal, R"({"type":"soundboard","sound_id":9})");
    clock.advance(2000);
    EXPECT_FALSE(calls->isPlayingSoundboard(1));
    EXPECT_TRUE(player(0)->disposed);
}

TEST_F(CallSoundboardTest, ReceivedVolumesScaleOnlyTheirSendersClips)
{
    calls->setSession(channel({1, 2, 3}), true);
    awaitTask(calls->setSoundboardVolume(0.5));
    calls->handleSoundboardSignal(2, clip(0.8));
    calls->handleSoundboardSignal(3, clip(0.8));
    awaitTask(calls->playSoundboardSound(Json{{"id", 9}, {"file_path", "uploads/soundboard/own.ogg"}, {"duration_ms", 2000}, {"volume", 0.8}}));
    settle();
    ASSERT_EQ(players.created.size(), 3u);
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.4);
    EXPECT_DOUBLE_EQ(player(2)->volume, 0.8);

    awaitTask(calls->setSoundboardVolume(0.5, 2));
    settle();
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.2);
    EXPECT_DOUBLE_EQ(player(1)->volume, 0.4);
    awaitTask(calls->setSoundboardVolume(1.0));
    settle();
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.4);
    EXPECT_DOUBLE_EQ(player(1)->volume, 0.8);
    EXPECT_DOUBLE_EQ(player(2)->volume, 0.8);
}

TEST_F(CallSoundboardTest, AClipFromElsewhereOrOverTheLimitIsNotPlayed)
{
    calls->setSession(channel({1, 2}), true);
    Json foreign = clip(1.0);
    foreign["url"] = "https://evil.example/uploads/x.ogg";
    calls->handleSoundboardSignal(2, foreign);
    Json tooLong = clip(1.0);
    tooLong["duration_ms"] = 7001;
    calls->handleSoundboardSignal(2, tooLong);
    settle();
    EXPECT_TRUE(players.created.empty());
    for (int i = 0; i < 9; ++i)
        calls->handleSoundboardSignal(2, clip(1.0));
    settle();
    EXPECT_EQ(players.created.size(), 8u);
    EXPECT_EQ(players.playing().size(), 8u);
}

TEST_F(CallSoundboardTest, EntranceSoundsPlayInVoiceChannelsWithinTheirLimits)
{
    const QString file = QStringLiteral("uploads/voice-entrance/") + QString(48, u'c') + QStringLiteral(".mp3");
    const auto entrance = [&](qint64 duration, const QString& url) {
        return Json{{"type", "voice_entrance"}, {"url", qv::toStd(url)}, {"volume", "0.5"}, {"duration_ms", duration}};
    };
    calls->setSession(channel({1, 2}), true);
    calls->handleSoundboardSignal(2, entrance(7001, file));
    calls->playEntrance(entrance(100, QStringLiteral("uploads/soundboard/") + QString(48, u'c') + QStringLiteral(".mp3")));
    settle();
    EXPECT_TRUE(players.created.empty());
    calls->playEntrance(entrance(7000, file));
    settle();
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_DOUBLE_EQ(player(0)->volume, 0.5);
    EXPECT_FALSE(calls->isPlayingSoundboard(2));
}

TEST_F(CallSoundboardTest, DeafeningStopsEverythingAndKeepsNewClipsSilent)
{
    calls->setSession(channel({1, 2}), true);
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
    EXPECT_EQ(players.created.size(), 2u);

    awaitTask(calls->toggleDeafen());
    calls->handleSoundboardSignal(2, clip(1.0));
    settle();
    ASSERT_EQ(players.playing().size(), 1u);
    calls->setSession(channel({1, 2}, true), true); // deafened by the channel's moderation
    settle();
    EXPECT_TRUE(players.playing().empty());
}

TEST_F(CallSoundboardTest, OtherMembersComingAndGoingPlayTheJoinAndLeaveSounds)
{
    calls->setSession(channel({1, 2}), true);
    EXPECT_TRUE(sounds.played.isEmpty());
    calls->setSession(channel({1, 3}), true);
    settle();
    EXPECT_EQ(sounds.played, (QStringList{QStringLiteral("voiceJoin"), QStringLiteral("voiceLeave")}));
    calls->setSession(channel({1, 3}), true);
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
    SoundService sounds(setup);
    std::vector<Json> incoming;
    CallServer server;
    server.incomingCalls = [&incoming]() -> QCoro::Task<std::vector<Json>> { co_return std::vector<Json>(incoming); };
    CallManager calls(std::move(server), clock, nullptr, &sounds);
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    };
    incoming = {Json{{"id", 3}, {"status", "ringing"}, {"created_at", "2025-12-31T23:58:20Z"}}}; // 100 s ago
    calls.beginIncomingPolling();
    settle();
    ASSERT_NE(sounds.ringtone(), nullptr);
    EXPECT_EQ(sounds.ringtone()->callId(), 3);
    EXPECT_TRUE(sounds.ringtone()->expired());
    EXPECT_FALSE(sounds.ringtone()->ringing());

    incoming = {Json{{"id", 4}, {"status", "ringing"}, {"created_at", "2025-12-31T23:59:33Z"}}}; // 30 s before the poll
    clock.advance(CallManager::incomingPollMs);
    settle();
    EXPECT_EQ(sounds.ringtone()->callId(), 4);
    EXPECT_TRUE(sounds.ringtone()->ringing());
    clock.advance(60'000);
    settle();
    EXPECT_TRUE(sounds.ringtone()->expired());
    EXPECT_FALSE(sounds.ringtone()->ringing());

    calls.stopIncomingPolling();
    EXPECT_FALSE(sounds.ringtone()->callId());
}

} // namespace
