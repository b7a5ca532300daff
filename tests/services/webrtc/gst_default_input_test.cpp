// With no microphone chosen, the call takes the system's default input: the sound server's default source,
// never a monitor of the speakers that the device monitor may list first.
#include "services/webrtc/gst/gst_audio_hub.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include "support/await_task.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using qv::webrtc::gst::ListedInput;

TEST(GstDefaultInput, TheServersDefaultSourceThatIsNotAMonitor)
{
    const ListedInput monitor{false, true};
    const ListedInput defaultMonitor{true, true};
    const ListedInput microphone{false, false};
    const ListedInput defaultMicrophone{true, false};
    const struct
    {
        const char* label;
        std::vector<ListedInput> inputs;
        int chosen;
    } cases[] = {
        {"a monitor listed first, the default microphone after it", {monitor, microphone, defaultMicrophone}, 2},
        {"the server's default is a monitor: the first microphone", {defaultMonitor, monitor, microphone}, 2},
        {"only monitors: the server's default one", {monitor, defaultMonitor}, 1},
        {"a server that says nothing: the first listed", {microphone, microphone}, 0},
        {"nothing listed", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::webrtc::gst::systemDefaultInput(c.inputs), c.chosen) << c.label;
}

// On a real PulseAudio server (scripts/test starts one with a null sink): the facility flags exactly one input,
// the server's default source, the null sink's monitor there since it has no other source.
TEST(GstDefaultInput, TheFacilityFlagsTheServersDefaultSource)
{
    const QByteArray server = qgetenv("QUORVANE_TEST_PULSE_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "no PulseAudio test server (scripts/test starts one)";
    const auto ask = [&server](const QStringList& arguments) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), QString::fromUtf8(server)} + arguments);
        pactl.waitForFinished(10'000);
        return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    };
    const QString serverDefault = ask({QStringLiteral("get-default-source")});
    ASSERT_FALSE(serverDefault.isEmpty());
    for (const QString& line : ask({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split(QLatin1Char('\n'))) {
        if (!line.section(QLatin1Char('\t'), 1, 1).endsWith(QLatin1String(".monitor")))
            GTEST_SKIP() << "the test server has a source besides its null sink's monitor: " << line.toStdString();
    }
    qputenv("PULSE_SERVER", server);
    qv::webrtc::gst::FacilityOptions media;
    media.loopbackOnly = true;
    QStringList flagged;
    for (const auto& device : awaitTask(qv::webrtc::gst::createFacility(media)->enumerateDevices())) {
        if (device.systemDefault)
            flagged << device.kind + QLatin1Char('=') + device.deviceId;
    }
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ(flagged, QStringList{QStringLiteral("audioinput=") + serverDefault});
}

} // namespace
