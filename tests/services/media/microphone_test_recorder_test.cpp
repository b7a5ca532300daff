// The call settings' microphone test on GStreamer, through the test script's PulseAudio null sink: the sink's
// monitor is listed among the inputs by the id the calls open it by, a tone played into the sink is recorded
// from it as an untreated mono 44.1 kHz WAV, and its level is reported at the asked interval.
#include "services/media/media_engine_gst.h"
#include "services/media/microphone_test_recorder.h"

#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class MicrophoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray server = qgetenv("QUORVANE_TEST_PULSE_SERVER");
        if (server.isEmpty())
            GTEST_SKIP() << "no PulseAudio null sink (scripts/test starts one)";
        qputenv("PULSE_SERVER", server);
        qv::media::installMediaEngine(&qv::media::gstMediaEngine());
        tone.start(QStringLiteral("gst-launch-1.0"),
                   {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("volume=0.3"),
                    QStringLiteral("!"), QStringLiteral("pulsesink"), QStringLiteral("device=quorvane_test")});
        ASSERT_TRUE(tone.waitForStarted(5000));
        runFor(300);
    }
    void TearDown() override
    {
        if (tone.state() != QProcess::NotRunning) {
            tone.kill();
            tone.waitForFinished(2000);
        }
        qunsetenv("PULSE_SERVER");
    }

    QProcess tone;
    qv::test::TempAppFolder folder;
};

TEST_F(MicrophoneTest, TheSinksMonitorIsRecordedAsMono44kHzWithItsLevel)
{
    const qv::media::MicrophoneTestRecorderPtr recorder = qv::media::systemMicrophoneTestRecorders()();
    const std::vector<qv::media::RecorderInputDevice> inputs = awaitTask(recorder->inputDevices());
    const auto monitor = std::find_if(inputs.begin(), inputs.end(), [](const qv::media::RecorderInputDevice& input) {
        return input.id == QLatin1String("quorvane_test.monitor");
    });
    ASSERT_NE(monitor, inputs.end());

    std::vector<double> levels;
    QObject::connect(recorder.get(), &qv::media::MicrophoneTestRecorder::level, [&levels](double dbfs) { levels.push_back(dbfs); });
    qv::media::MicrophoneTestSettings settings;
    settings.deviceId = monitor->id;
    const QString path = folder.filePath(QStringLiteral("microphone-test-1.wav"));
    awaitTask(recorder->start(settings, path));
    recorder->setLevelInterval(120);
    runFor(1300);
    const std::optional<QString> written = awaitTask(recorder->stop());
    ASSERT_EQ(written, path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 44);
    ASSERT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 22), 1);       // channels
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 44'100u); // rate
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    EXPECT_GT(bytes.size(), 44'100); // more than half a second of 16-bit samples
    // About one level every 120 ms, and the tone is heard (a −10 dBFS sine reads far above −60).
    EXPECT_GE(levels.size(), 6u);
    EXPECT_LE(levels.size(), 14u);
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), -30.0);
}

// The reports stop when asked, and nothing is written for a recorder that never started.
TEST_F(MicrophoneTest, LevelsStopWhenAskedAndAStopWithoutRecordingGivesNothing)
{
    const qv::media::MicrophoneTestRecorderPtr recorder = qv::media::systemMicrophoneTestRecorders()();
    EXPECT_FALSE(awaitTask(recorder->stop()));
    int levels = 0;
    QObject::connect(recorder.get(), &qv::media::MicrophoneTestRecorder::level, [&levels](double) { ++levels; });
    qv::media::MicrophoneTestSettings settings;
    settings.deviceId = QStringLiteral("quorvane_test.monitor");
    awaitTask(recorder->start(settings, folder.filePath(QStringLiteral("t.wav"))));
    recorder->setLevelInterval(120);
    runFor(500);
    recorder->setLevelInterval(0);
    runFor(100);
    const int heard = levels;
    EXPECT_GT(heard, 0);
    runFor(500);
    EXPECT_EQ(levels, heard);
    awaitTask(recorder->dispose());
}

} // namespace
