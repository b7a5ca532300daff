// The cost of a call's media stack: one member connected to four others over loopback, all five in this
// process on the GStreamer facility with test sources. Prints the process's CPU use (share of one core) and
// resident memory once the connections carry media, for audio only or with 720p video (--video). Run by
// hand, pinned as the other benches are; nothing here is checked.
#include "core/clock.h"
#include "core/detached_task.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

using qv::Json;
using qv::webrtc::IceCandidate;
using qv::webrtc::PeerConnection;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

// Both ends of one connection, with the candidates that arrive before the other side's description.
struct BenchLink
{
    std::shared_ptr<PeerConnection> offerer;
    std::shared_ptr<PeerConnection> answerer;
};

QCoro::Task<void> negotiate(BenchLink link)
{
    for (auto [from, to] : {std::pair{link.offerer, link.answerer}, std::pair{link.answerer, link.offerer}}) {
        std::weak_ptr<PeerConnection> target = to;
        from->onIceCandidate = [target](IceCandidate candidate) {
            if (const auto peer = target.lock())
                qv::startDetached(peer->addIceCandidate(candidate));
        };
    }
    const auto offer = co_await link.offerer->createOffer(Json::object());
    co_await link.offerer->setLocalDescription(offer);
    co_await link.answerer->setRemoteDescription(offer);
    const auto answer = co_await link.answerer->createAnswer();
    co_await link.answerer->setLocalDescription(answer);
    co_await link.offerer->setRemoteDescription(answer);
}

QCoro::Task<void> runBench(bool video, int seconds)
{
    qv::webrtc::gst::FacilityOptions options;
    options.testSource = true;
    options.loopbackOnly = true;
    options.silentPlayback = true;
    const auto facility = qv::webrtc::gst::createFacility(options);
    const Json constraints{{"audio", true},
                           {"video", video ? Json{{"width", 1280}, {"height", 720}, {"frameRate", 30}} : Json(false)}};
    const auto hubStream = co_await facility->getUserMedia(constraints);
    std::vector<BenchLink> links;
    std::vector<std::shared_ptr<qv::webrtc::MediaStream>> streams{hubStream};
    for (int i = 0; i < 4; ++i) {
        // One wait per statement: g++ 12 mishandles waits inside a braced initialiser.
        BenchLink link;
        link.offerer = co_await facility->createPeerConnection(Json::object());
        link.answerer = co_await facility->createPeerConnection(Json::object());
        const auto leafStream = co_await facility->getUserMedia(constraints);
        streams.push_back(leafStream);
        for (const auto& track : hubStream->tracks())
            co_await link.offerer->addTrack(track, hubStream);
        for (const auto& track : leafStream->tracks())
            co_await link.answerer->addTrack(track, leafStream);
        co_await negotiate(link);
        links.push_back(link);
    }
    QElapsedTimer connected;
    connected.start();
    const auto allConnected = [&links] {
        for (const BenchLink& link : links) {
            if (link.offerer->state() != qv::webrtc::PeerState::Connected)
                return false;
        }
        return true;
    };
    while (!allConnected() && connected.elapsed() < 20'000)
        co_await qv::Clock::system().sleep(100);
    std::printf("%s: %s after %lld ms\n", video ? "audio + 720p video" : "audio", allConnected() ? "connected" : "NOT connected",
                qint64(connected.elapsed()));
    // Settle, then measure.
    co_await qv::Clock::system().sleep(3000);
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    co_await qv::Clock::system().sleep(seconds * 1000);
    const double cpu = (cpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
    std::printf("1 + 4 members in one process over %d s: CPU %.0f %% of one core, resident memory %lld MiB\n", seconds,
                cpu * 100, residentKiB() / 1024);
    for (size_t i = 0; i < links.size(); ++i) {
        const QStringList received = links[i].offerer->remoteVideoStreams();
        const auto renderer = received.isEmpty() ? nullptr : links[i].offerer->remoteVideo(received.front());
        if (video)
            std::printf("  member %zu: %llu video frames received by the first member\n", i + 1,
                        renderer ? static_cast<unsigned long long>(renderer->frames()) : 0ULL);
    }
    for (const BenchLink& link : links) {
        co_await link.offerer->close();
        co_await link.answerer->close();
    }
    for (const auto& stream : streams)
        stream->stop();
}

QCoro::Task<void> benchThenQuit(bool video)
{
    co_await runBench(video, 10);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool video = arguments.contains(QStringLiteral("--video"));
    qv::startDetached(benchThenQuit(video));
    return app.exec();
}
