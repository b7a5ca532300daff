// The recording the voice notes and the microphone test share, when the sound server takes its input away: the
// source asks the pipeline to pause and later to play again (as the PulseAudio source does on a cork request).
// Asked to follow such requests, the recording writes nothing while interrupted and still ends with a whole
// file when stopped during the interruption; otherwise it records on. Where the system ends the capture instead
// (a watcher says so, or the source fails while watched), the dead source is let go and a new one is put in its
// place when the input can be opened again.
#include "services/media/gst_audio.h"
#include "services/media/gst_recording.h"

#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using qv::media::gst::GstRecording;

void playFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

GstElement* addLiveTone(GstBin* pipeline)
{
    GstElement* source = qv::media::gst::addRecordingElement(pipeline, "audiotestsrc");
    g_object_set(source, "is-live", TRUE, nullptr);
    return source;
}

double secondsOfSound(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    return double(bytes.size() - 44) / (48'000 * 2);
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

// Stands in for the platform's watcher: the test raises its notices, which come back through the recording's
// queue as the system's would.
struct FakeWatch {
    std::string deviceId;
    qv::media::CaptureInterruptionPost post;
    qv::media::CaptureInterruptionListener listener;
    int made = 0;
    bool alive = false;

    void raise(qv::media::CaptureInterruption event)
    {
        post([listener = listener, event] { listener(event); });
    }
};

class FakeInterruptions final : public qv::media::CaptureInterruptions {
public:
    explicit FakeInterruptions(FakeWatch& watch) : _watch(watch) { _watch.alive = true; }
    ~FakeInterruptions() override { _watch.alive = false; }

private:
    FakeWatch& _watch;
};

TEST(GstRecordingInterruption, ACaptureEndedByTheSystemIsReopenedAndStillEndsWhole)
{
    using qv::media::CaptureInterruption;
    ASSERT_TRUE(qv::media::gst::startAudioBackEnd());
    qv::test::TempAppFolder folder;
    for (const bool pauseOnInterruption : {true, false}) {
        SCOPED_TRACE(pauseOnInterruption ? "paused when asked" : "not asked");
        FakeWatch watch;
        GstRecording recording;
        recording.setInterruptionWatcher([&watch](const std::string& deviceId, qv::media::CaptureInterruptionPost post,
                                                  qv::media::CaptureInterruptionListener listener) {
            watch.deviceId = deviceId;
            watch.post = std::move(post);
            watch.listener = std::move(listener);
            ++watch.made;
            return std::make_unique<FakeInterruptions>(watch);
        });
        const auto build = [&recording](GstBin* pipeline) {
            GstElement* source = addLiveTone(pipeline);
            GstElement* filter = qv::media::gst::addRecordingElement(pipeline, "capsfilter");
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            EXPECT_TRUE(gst_element_link(source, filter));
            recording.setSource(source, addLiveTone, "{0.0.1.00000000}.{mic}");
            return filter;
        };
        const QString path = folder.filePath(QStringLiteral("ended-%1.wav").arg(int(pauseOnInterruption)));
        awaitTask(recording.start("ended", path, build, pauseOnInterruption));
        if (!pauseOnInterruption) {
            EXPECT_EQ(watch.made, 0); // nothing to follow
            ASSERT_EQ(awaitTask(recording.stop()), path);
            continue;
        }
        ASSERT_EQ(watch.made, 1);
        EXPECT_EQ(watch.deviceId, "{0.0.1.00000000}.{mic}");
        const QByteArray first(GST_OBJECT_NAME(recording.source()));
        playFor(400);

        watch.raise(CaptureInterruption::interrupted);
        playFor(600);
        EXPECT_TRUE(recording.interrupted());
        EXPECT_EQ(recording.source(), nullptr); // the dead capture is let go; nothing is written meanwhile

        watch.raise(CaptureInterruption::availableAgain);
        playFor(400);
        EXPECT_FALSE(recording.interrupted());
        ASSERT_NE(recording.source(), nullptr);
        EXPECT_NE(QByteArray(GST_OBJECT_NAME(recording.source())), first);
        EXPECT_EQ(pipelineStateOf(recording.pipeline()), GST_STATE_PLAYING);

        // The new source fails (the system's notice comes later): taken as the end of the capture, not of the test.
        GstElement* second = recording.source();
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device invalidated");
        gst_element_post_message(second, gst_message_new_error(GST_OBJECT(second), error, "stand-in"));
        g_error_free(error);
        playFor(300);
        EXPECT_TRUE(recording.interrupted());
        EXPECT_EQ(recording.source(), nullptr);

        // Stopped while the input is still away: the file ends with what was recorded (about 0.8 s).
        ASSERT_EQ(awaitTask(recording.stop()), path);
        EXPECT_FALSE(watch.alive);
        const double seconds = secondsOfSound(path);
        EXPECT_GT(seconds, 0.55);
        EXPECT_LT(seconds, 1.2);
    }
}

} // namespace
