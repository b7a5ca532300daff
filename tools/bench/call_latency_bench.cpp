// The latency a call's audio path adds on loopback, by stage, as GStreamer's latency tracer measures it: one
// connection between two peers of one facility in this process, the test tone sent one way and played into the
// speakers (the sound server's default output; --silent: no sound card). Prints each stage's mean and
// maximum over the measured seconds and their sum: what the pipelines add before the sound devices' own
// buffers. Run by hand (a sound server with a null sink will do); nothing here is checked.
#include "core/clock.h"
#include "core/detached_task.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

using qv::Json;
using qv::webrtc::IceCandidate;
using qv::webrtc::PeerConnection;

// The stages of the path, told apart by the elements a record starts and ends at (unnamed elements carry
// their factory's name).
const char* stageOf(const std::string& source, const std::string& sink)
{
    const auto is = [](const std::string& name, const char* factory) { return name.rfind(factory, 0) == 0; };
    const bool speakers = is(sink, "pulsesink") || is(sink, "fakesink");
    if ((is(source, "audiotestsrc") || is(source, "pulsesrc")) && is(sink, "appsink"))
        return "1 capture (microphone → the connections)";
    if (is(source, "appsrc") && (is(sink, "webrtcbin") || is(sink, "nicesink")))
        return "2 send (encoder → network)";
    if (is(source, "nicesrc") && (is(sink, "appsink") || is(sink, "fakesink")))
        return "3 receive (network → jitter buffer → decoder)";
    if (is(source, "appsrc") && speakers)
        return "4 playback (mixer → speakers)";
    return nullptr;
}

struct Stage
{
    double totalMs = 0;
    double maxMs = 0;
    int count = 0;
};

std::mutex recordsLock;
std::map<std::string, Stage> stages;
bool measuring = false;

std::string field(const std::string& record, const std::string& name)
{
    const std::string key = name + "=(";
    const auto at = record.find(key);
    if (at == std::string::npos)
        return {};
    const auto typeEnd = record.find(')', at);
    const auto end = record.find_first_of(",;", typeEnd);
    return record.substr(typeEnd + 1, end == std::string::npos ? std::string::npos : end - typeEnd - 1);
}

// The latency each pipeline last configured: its sinks play every block at its timestamp plus that time (the
// receiving connection's jitter buffer and its sink's deadline, the speakers' mixer and sink). The tracer sees a
// sink's wait only as the delay it causes to the block after.
std::map<std::string, double> configuredMs;

// "configured latency of 0:00:00.012000000", from the bins' debug messages.
void readConfiguredLatency(GObject* object, const char* text)
{
    const char* prefix = "configured latency of ";
    if (!object || !GST_IS_PIPELINE(object) || std::strncmp(text, prefix, std::strlen(prefix)) != 0)
        return;
    unsigned hours = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;
    unsigned nanoseconds = 0;
    if (std::sscanf(text + std::strlen(prefix), "%u:%u:%u.%u", &hours, &minutes, &seconds, &nanoseconds) != 4)
        return;
    const std::lock_guard lock(recordsLock);
    configuredMs[GST_OBJECT_NAME(object)] = (hours * 3600.0 + minutes * 60.0 + seconds) * 1e3 + nanoseconds / 1e6;
}

// The tracer's records come through GStreamer's log as "latency, src-element=…, sink-element=…, time=…".
void readRecord(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint, GObject* object,
                GstDebugMessage* message, gpointer)
{
    if (g_strcmp0(gst_debug_category_get_name(category), "bin") == 0 && level > GST_LEVEL_WARNING) {
        readConfiguredLatency(object, gst_debug_message_get(message));
        return;
    }
    if (g_strcmp0(gst_debug_category_get_name(category), "GST_TRACER") != 0) {
        if (level <= GST_LEVEL_WARNING)
            std::fprintf(stderr, "%s: %s\n", gst_debug_category_get_name(category), gst_debug_message_get(message));
        return;
    }
    const std::string record = gst_debug_message_get(message);
    if (record.rfind("latency,", 0) != 0) {
        if (qEnvironmentVariableIsSet("QUORVANE_BENCH_ALL"))
            std::fprintf(stderr, "%s\n", record.c_str());
        return;
    }
    const char* stage = stageOf(field(record, "src-element"), field(record, "sink-element"));
    if (!stage) {
        if (qEnvironmentVariableIsSet("QUORVANE_BENCH_ALL"))
            std::fprintf(stderr, "%s\n", record.c_str());
        return;
    }
    const double ms = std::stod("0" + field(record, "time")) / 1e6;
    const std::lock_guard lock(recordsLock);
    if (!measuring)
        return;
    Stage& entry = stages[stage];
    entry.totalMs += ms;
    entry.maxMs = std::max(entry.maxMs, ms);
    ++entry.count;
}

QCoro::Task<void> negotiate(std::shared_ptr<PeerConnection> offerer, std::shared_ptr<PeerConnection> answerer)
{
    const auto trickle = [](const std::shared_ptr<PeerConnection>& from, std::weak_ptr<PeerConnection> target) {
        from->onIceCandidate = [target](IceCandidate candidate) {
            if (const auto peer = target.lock())
                qv::startDetached(peer->addIceCandidate(candidate));
        };
    };
    trickle(offerer, answerer);
    trickle(answerer, offerer);
    Json options = Json::object();
    options["offerToReceiveAudio"] = true;
    const auto offer = co_await offerer->createOffer(options);
    co_await offerer->setLocalDescription(offer);
    co_await answerer->setRemoteDescription(offer);
    const auto answer = co_await answerer->createAnswer();
    co_await answerer->setLocalDescription(answer);
    co_await offerer->setRemoteDescription(answer);
}

QCoro::Task<void> runBench(bool silent, int seconds)
{
    qv::webrtc::gst::FacilityOptions options;
    options.testSource = true;
    options.loopbackOnly = true;
    options.silentPlayback = silent;
    const auto facility = qv::webrtc::gst::createFacility(options);
    Json constraints = Json::object();
    constraints["audio"] = true;
    constraints["video"] = false;
    const auto stream = co_await facility->getUserMedia(constraints);
    const auto sender = co_await facility->createPeerConnection(Json::object());
    const auto receiver = co_await facility->createPeerConnection(Json::object());
    for (const auto& track : stream->tracks())
        co_await sender->addTrack(track, stream);
    co_await negotiate(sender, receiver);
    QElapsedTimer connecting;
    connecting.start();
    while (sender->state() != qv::webrtc::PeerState::Connected && connecting.elapsed() < 20'000)
        co_await qv::Clock::system().sleep(100);
    std::printf("%s after %lld ms; %s\n", sender->state() == qv::webrtc::PeerState::Connected ? "connected" : "NOT connected",
                qint64(connecting.elapsed()), silent ? "no sound card (fakesink)" : "played into the sound server");
    // The jitter buffer settles first.
    co_await qv::Clock::system().sleep(3000);
    {
        const std::lock_guard lock(recordsLock);
        measuring = true;
    }
    co_await qv::Clock::system().sleep(seconds * 1000);
    {
        const std::lock_guard lock(recordsLock);
        measuring = false;
        double sum = 0;
        for (const auto& [name, stage] : stages) {
            const double mean = stage.count ? stage.totalMs / stage.count : 0;
            sum += mean;
            std::printf("  %-46s %6.1f ms mean, %6.1f ms max (%d buffers)\n", name.c_str(), mean, stage.maxMs, stage.count);
        }
        std::printf("  %-46s %6.1f ms\n", "added by the pipelines", sum);
        std::printf("pipelines' latency (their sinks play each block at its timestamp plus this):\n");
        for (const auto& [name, ms] : configuredMs)
            std::printf("  %-46s %6.1f ms\n", name.c_str(), ms);
    }
    co_await sender->close();
    co_await receiver->close();
    stream->stop();
}

QCoro::Task<void> benchThenQuit(bool silent, int seconds)
{
    co_await runBench(silent, seconds);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    // The tracer is chosen before GStreamer starts; its records are read here instead of printed.
    qputenv("GST_TRACERS", qEnvironmentVariableIsSet("QUORVANE_BENCH_ALL") ? "latency(flags=pipeline+reported)" : "latency(flags=pipeline)");
    gst_init(&argc, &argv);
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(&readRecord, nullptr, nullptr);
    gst_debug_set_threshold_for_name("GST_TRACER", GST_LEVEL_TRACE);
    gst_debug_set_threshold_for_name("bin", GST_LEVEL_LOG);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool silent = arguments.contains(QStringLiteral("--silent"));
    qv::startDetached(benchThenQuit(silent, 10));
    return app.exec();
}
