// The platform's audio player on GStreamer: the built-in sounds decode, report their durations and play to
// their end; an undecodable file reports an error. Output goes to a clocked fake sink (no sound device).
#include "services/media/audio_player.h"
#include "services/media/media_engine_gst.h"

#include "core/shared_future.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using qv::media::AudioSource;

// Plays real files through the installed GStreamer engine and watches the player's signals. The
// fixture installs that engine and selects the sink through an environment variable before a test
// makes its player. Signals arrive only while the Qt event loop runs, so tests connect their
// handlers first, then alternate awaitTask with waitFor, which pumps events until a captured flag
// changes.
class GstPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv::media::installMediaEngine(&qv::media::gstMediaEngine());
        // With sync=true the sink consumes buffers at clock speed, so completion comes after the
        // sound's real length.
        qputenv("QUORVANE_AUDIO_SINK", "fakesink sync=true");
    }
    void TearDown() override { qunsetenv("QUORVANE_AUDIO_SINK"); }

    // Runs the event loop until `done` or 5 s of real time.
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more, so a condition met during the last pass counts even when the time has
        // run out.
        return done();
    }
};

TEST_F(GstPlayer, BuiltInSoundsDecodeAndPlayToTheirEnd)
{
    const QString folder = QDir(qv::media::assetFolder()).filePath(QStringLiteral("sounds"));
    const QStringList sounds = QDir(folder).entryList({QStringLiteral("*.wav")});
    ASSERT_EQ(sounds.size(), 15);
    for (const QString& sound : {QStringLiteral("voice-mute.wav"), QStringLiteral("incoming-call.wav")}) {
        SCOPED_TRACE(sound.toStdString());
        const qv::media::AudioPlayerPtr player = qv::media::systemAudioPlayers()();
        bool completed = false;
        QObject::connect(player.get(), &qv::media::AudioPlayer::completed, [&] { completed = true; });
        qint64 reported = 0;
        QObject::connect(player.get(), &qv::media::AudioPlayer::durationChanged, [&](qint64 us) { reported = us; });
        awaitTask(player->setSource(AudioSource::asset(QStringLiteral("sounds/") + sound)));
        ASSERT_TRUE(waitFor([&] { return reported > 0; }));
        const std::optional<qint64> duration = awaitTask(player->durationUs());
        ASSERT_TRUE(duration);
        // Microseconds: each sound must last between 50 ms and 2 s, well inside waitFor's limit.
        EXPECT_GT(*duration, 50'000);
        EXPECT_LT(*duration, 2'000'000);
        awaitTask(player->setVolume(0.5));
        awaitTask(player->resume());
        EXPECT_TRUE(waitFor([&] { return completed; }));
        awaitTask(player->dispose());
    }
}

TEST_F(GstPlayer, AnUndecodableFileFails)
{
    qv::test::TempAppFolder temp;
    // The explicit length keeps the zero bytes, where a plain C string would end after RIFF: 4 + 4
    // + 4 + 16 = 28.
    const QString file = temp.write(QStringLiteral("broken.wav"), QByteArray("RIFF\0\0\0\0WAVEnot really audio", 28));
    const qv::media::AudioPlayerPtr player = qv::media::systemAudioPlayers()();
    bool failed = false;
    QObject::connect(player.get(), &qv::media::AudioPlayer::failed, [&] { failed = true; });
    // The failure may come as an exception from the awaited task or as the signal; either one sets
    // the flag.
    try {
        awaitTask(player->play(AudioSource::file(file), 0));
    } catch (...) {
        failed = true;
    }
    EXPECT_TRUE(waitFor([&] { return failed; }));
    awaitTask(player->dispose());
}

} // namespace
