// The compressed formats a member may import, through the real GStreamer players into a clocked fake sink
// (no sound device): each fixture is recognised by its bytes, imported (its duration probed by a real
// player) and plays to its end.
#include "core/fake_clock.h"
#include "services/media/audio_player.h"
#include "services/media/media_engine_gst.h"
#include "services/preferences/preference_file.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using qv::media::AudioSource;

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class RealFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv::media::installMediaEngine(&qv::media::gstMediaEngine());
        qputenv("QUORVANE_AUDIO_SINK", "fakesink sync=true");
    }
    void TearDown() override { qunsetenv("QUORVANE_AUDIO_SINK"); }
};

TEST_F(RealFormats, EachFixtureImportsAndPlaysToItsEnd)
{
    const QDir fixtures(QStringLiteral(QUORVANE_SOUND_FIXTURES));
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder(temp.path());
    qv::FakeClock clock;
    SoundServiceSetup setup;
    setup.folder = &folder;
    setup.clock = &clock;
    setup.players = qv::media::systemAudioPlayers();
    setup.notificationsMuted = [] { return false; };
    SoundService service(setup);
    awaitTask(service.initialize());

    // A raw AAC (ADTS) stream tells its duration only while it plays: the probe measures it all the same.
    for (const QString format : {"mp3", "ogg", "aac", "m4a", "webm"}) {
        SCOPED_TRACE(format.toStdString());
        const QString fixture = fixtures.filePath(QStringLiteral("tone.") + format);
        QFile file(fixture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(SoundService::sniffFormat(file.readAll()), format);

        awaitTask(service.importSound(QvSound::message, fixture));
        const CustomSound imported = service.customSounds().at(QvSound::message);
        EXPECT_TRUE(imported.file.endsWith(QStringLiteral(".") + format));
        QDirIterator copies(temp.path(), {imported.file}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(copies.hasNext());
        const QString played = copies.next();

        const qv::media::AudioPlayerPtr player = qv::media::systemAudioPlayers()();
        bool completed = false;
        QString failure;
        qint64 reported = 0;
        QObject::connect(player.get(), &qv::media::AudioPlayer::completed, [&] { completed = true; });
        QObject::connect(player.get(), &qv::media::AudioPlayer::failed, [&](const QString& why) { failure = why; });
        QObject::connect(player.get(), &qv::media::AudioPlayer::durationChanged, [&](qint64 us) { reported = us; });
        awaitTask(player->play(AudioSource::file(played), 0));
        EXPECT_TRUE(waitFor([&] { return completed || !failure.isEmpty(); }));
        EXPECT_TRUE(completed) << failure.toStdString();
        // Half a second, give or take the encoders' padding.
        EXPECT_GT(reported, 400'000);
        EXPECT_LT(reported, 700'000);
        awaitTask(player->dispose());
    }
}

} // namespace
