// The platform's voice-note recorder on GStreamer: a live source gives a complete 16-bit mono 48 kHz WAV
// (its header written whole at stop), a source that never runs is reported unavailable, and, where the test
// script runs a PulseAudio null sink, a tone played into the sink is heard on its monitor.
#include "services/media/audio_recorder.h"
#include "services/media/media_engine_gst.h"

#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using qv::media::AudioRecorder;

// Records through the installed engine into a temporary folder, then parses the WAV by hand and
// compares its header with the bytes on disk. The capture source comes from an environment
// variable, which must be set before a recorder is made and is cleared after each test. The event
// loop has to keep running during a recording, so tests wait with runFor instead of sleeping.
struct WavFacts {
    bool riff = false;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    qint64 dataBytes = 0;
    qint64 dataEnd = 0;
    qint64 riffBytes = 0;
    qint64 fileBytes = 0;
    int loudest = 0;
};

WavFacts readWav(const QString& path)
{
    QFile file(path);
    WavFacts facts;
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray bytes = file.readAll();
    facts.fileBytes = bytes.size();
    // 44 bytes is the smallest plain PCM file: 12 of RIFF header, 24 of format chunk and 8 of data
    // header. Anything shorter leaves riff false.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return facts;
    facts.riff = true;
    facts.riffBytes = qFromLittleEndian<quint32>(bytes.constData() + 4);
    // Chunks after the header: "fmt " then "data" (others skipped).
    qsizetype at = 12;
    // Each chunk has an 8-byte head, id then size, which must fit before it is read. A 16-byte
    // format chunk at 12 puts the next one at 12 + 8 + 16 = 36.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "fmt ") {
            facts.channels = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
            facts.rate = qFromLittleEndian<quint32>(bytes.constData() + at + 12);
            facts.bits = qFromLittleEndian<quint16>(bytes.constData() + at + 22);
        } else if (id == "data") {
            facts.dataBytes = size;
            // Taken from the header's claim, not cut to the file's size, so a test can compare the
            // two.
            facts.dataEnd = at + 8 + size;
            // Bounded by the bytes really present, and i + 1 keeps the last read to a whole
            // sample. Widening to int before abs lets -32768 become 32768.
            for (qsizetype i = at + 8; i + 1 < std::min<qsizetype>(bytes.size(), at + 8 + size); i += 2)
                facts.loudest = std::max(facts.loudest, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + i))));
            break;
        }
        at += 8 + size;
    }
    return facts;
}

void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class GstRecorder : public ::testing::Test
{
protected:
    void SetUp() override { qv::media::installMediaEngine(&qv::media::gstMediaEngine()); }
    void TearDown() override { qunsetenv("QUORVANE_AUDIO_SOURCE"); }

    // Makes a recorder on the given source, lets it run for ms and returns what stop yields: the
    // file's path, or nothing when there is no recording.
    std::optional<QString> record(const char* source, int ms)
    {
        qputenv("QUORVANE_AUDIO_SOURCE", source);
        std::unique_ptr<AudioRecorder> recorder = qv::media::systemAudioRecorders()();
        EXPECT_TRUE(awaitTask(recorder->hasPermission()));
        awaitTask(recorder->start(folder.filePath(QStringLiteral("note-vocale-1.wav"))));
        runFor(ms);
        return awaitTask(recorder->stop());
    }

    // Belongs to the fixture, so the file is still there when a test reads it after record has
    // returned.
    qv::test::TempAppFolder folder;
};

TEST_F(GstRecorder, ALiveSourceGivesACompleteMonoWavAt48kHz)
{
    const std::optional<QString> path = record("audiotestsrc is-live=true wave=sine", 600);
    ASSERT_TRUE(path);
    const WavFacts wav = readWav(*path);
    ASSERT_TRUE(wav.riff);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 48'000u);
    EXPECT_EQ(wav.bits, 16);
    // The header counts every byte written: stop waited for the end of the stream.
    EXPECT_GT(wav.dataBytes, 800);
    // The RIFF size leaves out its own first 8 bytes, the id and the size field: a 57,644-byte
    // file states 57,636.
    EXPECT_EQ(wav.riffBytes, wav.fileBytes - 8);
    EXPECT_LE(wav.dataEnd, wav.fileBytes);
    EXPECT_GT(wav.loudest, 1000);
}

TEST_F(GstRecorder, ASourceThatNeverRunsIsUnavailable)
{
    qputenv("QUORVANE_AUDIO_SOURCE", "pulsesrc server=/nonexistent/quorvane-pulse");
    std::unique_ptr<AudioRecorder> recorder = qv::media::systemAudioRecorders()();
    EXPECT_THROW(awaitTask(recorder->start(folder.filePath(QStringLiteral("x.wav")))),
                 qv::media::RecorderUnavailable);
    // After a failed start, stop must still finish, and gives no path.
    EXPECT_FALSE(awaitTask(recorder->stop()));
}

// The test script's PulseAudio null sink ("quorvane_test"): what plays into it is recorded from its monitor.
TEST_F(GstRecorder, ATonePlayedIntoTheNullSinkIsRecordedFromItsMonitor)
{
    const QByteArray server = qgetenv("QUORVANE_TEST_PULSE_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "no PulseAudio null sink (scripts/test starts one)";
    // Set before the tone starts, because the child process inherits it; the recorder's source in
    // this process uses the same server.
    qputenv("PULSE_SERVER", server);
    QProcess tone;
    tone.start(QStringLiteral("gst-launch-1.0"),
               {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
                QStringLiteral("pulsesink"), QStringLiteral("device=quorvane_test")});
    ASSERT_TRUE(tone.waitForStarted(5000));
    // Gives the tone time to reach the sink before recording begins.
    runFor(300);
    const std::optional<QString> path = record("pulsesrc device=quorvane_test.monitor", 1200);
    tone.kill();
    tone.waitForFinished(2000);
    qunsetenv("PULSE_SERVER");
    // Checked only after the tone is killed and the variable cleared, so a missing recording
    // leaves neither behind.
    ASSERT_TRUE(path);
    const WavFacts wav = readWav(*path);
    EXPECT_EQ(wav.rate, 48'000u);
    EXPECT_EQ(wav.channels, 1);
    // At 48,000 samples of 2 bytes a second this is half a second of sound, leaving slack for
    // start-up within the 1.2 s.
    EXPECT_GT(wav.dataBytes, 48'000);
    EXPECT_GT(wav.loudest, 1000);
}

} // namespace
