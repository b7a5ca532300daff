// The recording the voice notes and the microphone test share, when the sound server takes its input away: the
// source asks the pipeline to pause and later to play again (as the PulseAudio source does on a cork request).
// Asked to follow such requests, the recording writes nothing while interrupted and still ends with a whole
// file when stopped during the interruption; otherwise it records on.
#include "services/media/gst_audio.h"
#include "services/media/gst_recording.h"

#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using qv::media::gst::GstRecording;

void playFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

GstState pipelineStateOf(GstElement* pipeline)
{
    GstState current = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline, &current, nullptr, 0);
    return current;
}

TEST(GstRecordingInterruption, PausesWhileTheInputIsTakenAwayOnlyWhenAsked)
{
    ASSERT_TRUE(qv::media::gst::startAudioBackEnd());
    qv::test::TempAppFolder folder;
    for (const bool pauseOnInterruption : {true, false}) {
        SCOPED_TRACE(pauseOnInterruption ? "paused when asked" : "requests ignored");
        GstRecording recording;
        GstElement* source = nullptr;
        const auto build = [&source](GstBin* pipeline) {
            source = qv::media::gst::addRecordingElement(pipeline, "audiotestsrc");
            g_object_set(source, "is-live", TRUE, nullptr);
            GstElement* filter = qv::media::gst::addRecordingElement(pipeline, "capsfilter");
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            EXPECT_TRUE(gst_element_link(source, filter));
            return filter;
        };
        const auto request = [&source](GstState state) {
            gst_element_post_message(source, gst_message_new_request_state(GST_OBJECT(source), state));
        };
        const QString path = folder.filePath(QStringLiteral("interrupted-%1.wav").arg(int(pauseOnInterruption)));
        awaitTask(recording.start("interrupted", path, build, pauseOnInterruption));
        playFor(400);
        request(GST_STATE_PAUSED);
        playFor(800);
        EXPECT_EQ(recording.interrupted(), pauseOnInterruption);
        EXPECT_EQ(pipelineStateOf(recording.pipeline()), pauseOnInterruption ? GST_STATE_PAUSED : GST_STATE_PLAYING);
        request(GST_STATE_PLAYING);
        playFor(400);
        EXPECT_FALSE(recording.interrupted());
        EXPECT_EQ(pipelineStateOf(recording.pipeline()), GST_STATE_PLAYING);
        // Interrupted again and stopped at once: the file still ends whole.
        request(GST_STATE_PAUSED);
        playFor(50);
        ASSERT_EQ(awaitTask(recording.stop()), path);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes.startsWith("RIFF"));
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
        // About 0.8 s of sound when the 0.8 s interruption paused it, about 1.6 s when it did not.
        const double seconds = double(bytes.size() - 44) / (48'000 * 2);
        if (pauseOnInterruption) {
            EXPECT_GT(seconds, 0.5);
            EXPECT_LT(seconds, 1.2);
        } else {
            EXPECT_GT(seconds, 1.3);
        }
    }
}

} // namespace
