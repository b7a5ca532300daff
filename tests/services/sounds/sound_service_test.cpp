// The sound service: its settings file (read rules, legacy form, writes), the gate of every play and the
// player limit.
#include "services/sounds/sound_fixture.h"

#include <QFileInfo>

namespace qv::test {
namespace {

using SoundServiceTest = SoundFixture;

const QByteArray defaultsV2 = [] {
    QByteArray sounds;
    for (QvSound slot : qvSoundSlots)
        sounds += (sounds.isEmpty() ? "" : ",") + ("\"" + qvSoundName(slot).toUtf8() + "\":{\"enabled\":true}");
    return QByteArray("{\"version\":2,\"enabled\":true,\"volume\":0.84,\"sounds\":{") + sounds + "}}";
}();

TEST_F(SoundServiceTest, ReadsOnlyWhatTheFileRulesAccept)
{
    struct Case {
        const char* name;
        QByteArray file;
        bool enabled;
        double volume;
    };
    QByteArray sixteen = "{\"version\":2,\"enabled\":false,\"volume\":0.5,\"sounds\":{";
    for (int i = 0; i < 16; ++i)
        sixteen += QByteArray(i ? "," : "") + "\"x" + QByteArray::number(i) + "\":{\"enabled\":true}";
    sixteen += "}}";
    const Case cases[] = {
        {"legacy switch", R"({"enabled":false})", false, 0.84},
        {"legacy with two keys", R"({"enabled":false,"volume":0.2})", true, 0.84},
        {"legacy null version", R"({"version":null,"enabled":false})", true, 0.84},
        {"version 2", R"({"version":2,"enabled":false,"volume":0.5,"sounds":{}})", false, 0.5},
        {"volume out of range", R"({"version":2,"enabled":false,"volume":1.5,"sounds":{}})", true, 0.84},
        {"version 3", R"({"version":3,"enabled":false,"volume":0.5,"sounds":{}})", true, 0.84},
        {"sixteen entries", sixteen, true, 0.84},
        {"not an object", "[1]", true, 0.84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempAppFolder folder;
        prefs::FixedFolder support(folder.path());
        folder.write(QStringLiteral("sound-preferences.json"), c.file);
        SoundServiceSetup setup;
        setup.folder = &support;
        setup.clock = &clock;
        setup.players = players.factory();
        setup.notificationsMuted = [] { return false; };
        SoundService sounds(setup);
        awaitTask(sounds.initialize());
        EXPECT_EQ(sounds.enabled(), c.enabled);
        EXPECT_DOUBLE_EQ(sounds.volume(), c.volume);
    }
}

TEST_F(SoundServiceTest, AnEntryWithAnUnknownKeyKeepsItsSwitchButNoFileIsDeleted)
{
    temp.write(QStringLiteral("custom-sounds/") + ownedName(QStringLiteral("mention")), wavBytes());
    QByteArray file = defaultsV2;
    file.replace(R"("message":{"enabled":true})", R"("message":{"enabled":false,"colour":"red"})");
    temp.write(QStringLiteral("sound-preferences.json"), file);
    awaitTask(service().initialize());
    EXPECT_FALSE(service().isSoundEnabled(QvSound::message));
    EXPECT_TRUE(service().isSoundEnabled(QvSound::mention));
    EXPECT_EQ(ownedFiles(), QStringList{ownedName(QStringLiteral("mention"))});
}

TEST_F(SoundServiceTest, AWhollyUnderstoodFileLetsUnreferencedFilesGo)
{
    temp.write(QStringLiteral("custom-sounds/") + ownedName(QStringLiteral("mention")), wavBytes());
    temp.write(QStringLiteral("sound-preferences.json"), defaultsV2);
    awaitTask(service().initialize());
    EXPECT_TRUE(ownedFiles().isEmpty());
}

TEST_F(SoundServiceTest, TheNinthSoundStopsTheOldest)
{
    awaitTask(service().initialize());
    for (int i = 0; i < 8; ++i)
        awaitTask(service().play(QvSound::voiceJoin));
    ASSERT_EQ(players.playing().size(), 8u);
    awaitTask(service().play(QvSound::voiceLeave));
    EXPECT_TRUE(players.created.front()->disposed);
    EXPECT_EQ(players.playing().size(), 8u);
    EXPECT_EQ(service().activePlayerCount(), 8);
    // Each player is released at the latest 15 s after it started.
    clock.advance(15'000);
    settle();
    EXPECT_EQ(service().activePlayerCount(), 0);
}

TEST_F(SoundServiceTest, StreamerModeAndVolumeZeroSilenceEvenForcedPlays)
{
    streamerMuted = true;
    awaitTask(service().play(QvSound::message, true));
    awaitTask(service().play(QvSound::friend_, true));
    EXPECT_TRUE(players.created.empty());
    awaitTask(service().play(QvSound::voiceJoin));
    EXPECT_EQ(players.started(), QStringList{QStringLiteral("sounds/voice-join.wav")});

    streamerMuted = false;
    awaitTask(service().setVolume(0));
    awaitTask(service().play(QvSound::voiceJoin, true));
    EXPECT_EQ(players.created.size(), 1u);
}

TEST_F(SoundServiceTest, SwitchesGateUnforcedPlaysOnly)
{
    awaitTask(service().setSoundEnabled(QvSound::mute, false));
    awaitTask(service().play(QvSound::mute));
    EXPECT_TRUE(players.created.empty());
    awaitTask(service().play(QvSound::mute, true));
    EXPECT_EQ(players.started(), QStringList{QStringLiteral("sounds/voice-mute.wav")});
    EXPECT_DOUBLE_EQ(players.created.back()->volume, 0.84);
}

TEST_F(SoundServiceTest, SwitchingSoundsOnPlaysTheTestSoundOnlyOnAChange)
{
    awaitTask(service().setEnabled(true));
    settle();
    EXPECT_TRUE(players.created.empty());
    EXPECT_FALSE(temp.exists(QStringLiteral("sound-preferences.json")));
    awaitTask(service().setEnabled(false));
    awaitTask(service().setEnabled(true));
    settle();
    EXPECT_EQ(players.started(), QStringList{QStringLiteral("sounds/notification-private.wav")});
    EXPECT_EQ(temp.read(QStringLiteral("sound-preferences.json")), defaultsV2);
}

TEST_F(SoundServiceTest, AVolumeOutsideTheRangeIsRefusedBeforeWriting)
{
    for (double volume : {-0.1, 1.01, std::nan("")}) {
        try {
            awaitTask(service().setVolume(volume));
            ADD_FAILURE() << volume;
        } catch (const SoundError& error) {
            EXPECT_TRUE(error.isFormat());
            EXPECT_EQ(error.message(), QStringLiteral("Le volume doit être compris entre 0 et 100 %."));
        }
    }
    EXPECT_FALSE(temp.exists(QStringLiteral("sound-preferences.json")));
}

TEST_F(SoundServiceTest, APendingLinkIsRefused)
{
    const QString outside = temp.write(QStringLiteral("elsewhere.json"), "keep");
    ASSERT_TRUE(QFile::link(outside, temp.filePath(QStringLiteral("sound-preferences.json.pending"))));
    try {
        awaitTask(service().setEnabled(false));
        ADD_FAILURE();
    } catch (const SoundError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Préférences locales indisponibles."));
    }
    EXPECT_TRUE(service().enabled());
    EXPECT_EQ(temp.read(QStringLiteral("elsewhere.json")), "keep");
}

TEST_F(SoundServiceTest, AFailedRenameLeavesTheOldFileAndState)
{
    temp.write(QStringLiteral("sound-preferences.json"), defaultsV2);
    failRename = true;
    try {
        awaitTask(service().setVolume(0.5));
        ADD_FAILURE();
    } catch (const SoundError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Impossible d’enregistrer les sons sur cet appareil."));
    }
    EXPECT_DOUBLE_EQ(service().volume(), 0.84);
    EXPECT_EQ(temp.read(QStringLiteral("sound-preferences.json")), defaultsV2);
    EXPECT_FALSE(temp.exists(QStringLiteral("sound-preferences.json.pending")));
}

TEST_F(SoundServiceTest, ResettingASwitchedOffCustomSlotSwitchesItOnAndDeletesItsFile)
{
    ASSERT_EQ(import(QvSound::mention, QStringLiteral("ding.wav"), wavBytes()), QString());
    awaitTask(service().setSoundEnabled(QvSound::mention, false));
    ASSERT_EQ(ownedFiles().size(), 1);
    awaitTask(service().resetSound(QvSound::mention));
    EXPECT_TRUE(service().isSoundEnabled(QvSound::mention));
    EXPECT_FALSE(service().customLabel(QvSound::mention));
    EXPECT_TRUE(ownedFiles().isEmpty());
}

TEST_F(SoundServiceTest, ResetAllWritesTheDefaults)
{
    ASSERT_EQ(import(QvSound::message, QStringLiteral("ding.wav"), wavBytes()), QString());
    awaitTask(service().setVolume(0.3));
    awaitTask(service().setSoundEnabled(QvSound::mute, false));
    awaitTask(service().resetAll());
    EXPECT_EQ(temp.read(QStringLiteral("sound-preferences.json")), defaultsV2);
    EXPECT_DOUBLE_EQ(service().volume(), 0.84);
    EXPECT_TRUE(service().isSoundEnabled(QvSound::mute));
    EXPECT_TRUE(ownedFiles().isEmpty());
}

} // namespace
} // namespace qv::test
