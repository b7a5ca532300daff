// The sound settings panel driven through its view-model over a real sound service with fake players.
#include "ui/settings/custom_sound_settings_model.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "services/preferences/preference_file.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

class CustomSoundSettingsTest : public ::testing::Test
{
public:
    CustomSoundSettingsTest() : folder(temp.path())
    {
        players.script = [](const qv::media::AudioSource&) {
            qv::test::FakeAudioScript script;
            script.durationUs = 1'000'000;
            return script;
        };
        SoundServiceSetup setup;
        setup.folder = &folder;
        setup.clock = &clock;
        setup.players = players.factory();
        setup.notificationsMuted = [] { return false; };
        sounds = std::make_unique<SoundService>(setup);
        panel = std::make_unique<CustomSoundSettingsModel>(
            sounds.get(), [this](QStringList) -> QCoro::Task<std::optional<QString>> {
                qv::SharedFuture<void> held = pickHeld;
                co_await held;
                co_return picked;
            },
            clock);
        pickHeld.setValue();
    }

    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    }

    QVariantMap row(QvSound slot) const { return panel->rows().at(int(slot)).toMap(); }

    qv::FakeClock clock;
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder;
    qv::test::FakeAudioPlayers players;
    std::unique_ptr<SoundService> sounds;
    std::unique_ptr<CustomSoundSettingsModel> panel;
    qv::SharedFuture<void> pickHeld;
    std::optional<QString> picked;
};

TEST_F(CustomSoundSettingsTest, TheVolumeIsSavedAtTheEndOfADrag)
{
    awaitTask(sounds->initialize());
    panel->dragVolume(0.3);
    settle();
    EXPECT_DOUBLE_EQ(panel->shownVolume(), 0.3);
    EXPECT_EQ(panel->sliderText(), QStringLiteral("30 %"));
    EXPECT_EQ(panel->volumeText(), QStringLiteral("84 %"));
    EXPECT_FALSE(temp.exists(QStringLiteral("sound-preferences.json")));
    panel->endVolumeDrag(0.3);
    settle();
    EXPECT_DOUBLE_EQ(sounds->volume(), 0.3);
    EXPECT_EQ(panel->volumeText(), QStringLiteral("30 %"));
    EXPECT_TRUE(temp.exists(QStringLiteral("sound-preferences.json")));
}

TEST_F(CustomSoundSettingsTest, DuringAnImportOnlyListeningAndSwitchesStayUsable)
{
    awaitTask(sounds->initialize());
    picked = temp.write(QStringLiteral("ding.wav"), QByteArrayLiteral("RIFF\0\0\0\0WAVE and some more bytes"));
    // The import's duration probe hangs until its time runs out.
    players.script = [](const qv::media::AudioSource& source) {
        qv::test::FakeAudioScript script;
        script.durationUs = 1'000'000;
        if (source.kind == qv::media::AudioSource::Kind::file)
            script.hangs << QStringLiteral("setSource");
        return script;
    };
    panel->importSlot(int(QvSound::mention));
    settle();
    ASSERT_TRUE(panel->importing());
    EXPECT_EQ(row(QvSound::mention)[QStringLiteral("importLabel")].toString(), QStringLiteral("Importation…"));
    EXPECT_EQ(row(QvSound::message)[QStringLiteral("importLabel")].toString(), QStringLiteral("Importer"));
    panel->listen(int(QvSound::message));
    settle();
    EXPECT_EQ(players.started().back(), QStringLiteral("sounds/notification-message.wav"));

    clock.advance(8'000);
    settle();
    EXPECT_FALSE(panel->importing());
    EXPECT_EQ(panel->notice(), QStringLiteral("La lecture du son a pris trop de temps. Essayez un autre fichier."));
    clock.advance(4'000);
    EXPECT_EQ(panel->notice(), QString());
}

TEST_F(CustomSoundSettingsTest, AnImportedSoundShowsItsLabelUntilItIsReset)
{
    picked = temp.write(QStringLiteral("ding.wav"), QByteArrayLiteral("RIFF\0\0\0\0WAVE and some more bytes"));
    panel->importSlot(int(QvSound::friend_));
    settle();
    EXPECT_EQ(panel->notice(), QStringLiteral("Son personnalisé enregistré sur cet appareil."));
    EXPECT_EQ(row(QvSound::friend_)[QStringLiteral("detail")].toString(), QStringLiteral("ding.wav"));
    EXPECT_TRUE(row(QvSound::friend_)[QStringLiteral("hasCustom")].toBool());
    panel->resetSlot(int(QvSound::friend_));
    settle();
    EXPECT_EQ(row(QvSound::friend_)[QStringLiteral("detail")].toString(), QStringLiteral("Son Quorvane par défaut"));
    EXPECT_FALSE(row(QvSound::friend_)[QStringLiteral("hasCustom")].toBool());
}

} // namespace
