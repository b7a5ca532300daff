// Received audio goes through a jitter buffer whose latency follows the jitter: two facilities connect on
// loopback through a relay that holds every packet for a random 0–30 ms, and what the receiver's speakers
// play stays continuous; the latency target itself is checked on readings of known jitter.
#include "services/webrtc/gst/gst_jitter_buffer.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include "core/detached_task.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <thread>

namespace {

using qv::Json;
using qv::webrtc::IceCandidate;
using qv::webrtc::PeerConnection;
using qv::webrtc::gst::JitterTarget;

TEST(JitterTarget, FollowsTheJitterUpAtOnceAndDownAfterAQuietStretch)
{
    JitterTarget target;
    // A quiet network: the minimum.
    EXPECT_FALSE(target.update(0.3, 0));
    EXPECT_EQ(target.latencyMs(), JitterTarget::minimumMs);
    // 10 ms of mean jitter (random 0–30 ms delays): three times that and the margin, at once.
    EXPECT_TRUE(target.update(10, 500));
    EXPECT_EQ(target.latencyMs(), 35);
    // Quieter again: kept while the quiet stretch is shorter than the hold, then down to its highest need.
    EXPECT_FALSE(target.update(1, 1000));
    EXPECT_FALSE(target.update(4, 1000 + JitterTarget::holdMs / 2));
    EXPECT_EQ(target.latencyMs(), 35);
    EXPECT_TRUE(target.update(1, 1000 + JitterTarget::holdMs));
    EXPECT_EQ(target.latencyMs(), 15);
    // A need as high as the latency within the hold starts the stretch again.
    EXPECT_FALSE(target.update(0, 7000));
    EXPECT_FALSE(target.update(3, 8000));
    EXPECT_FALSE(target.update(0, 7000 + JitterTarget::holdMs));
    EXPECT_EQ(target.latencyMs(), 15);
    // Never beyond the maximum.
    EXPECT_TRUE(target.update(1000, 20'000));
    EXPECT_EQ(target.latencyMs(), JitterTarget::maximumMs);
}

// A UDP relay on 127.0.0.1 in front of each announced candidate: what reaches the relay's port goes on to the
// candidate from a port of the relay's own for each sender, and the answers come back the same way; every packet
// waits a random 0..maxDelayMs first. Runs on a thread of its own, so that the test's event loop does not pace it.
class DelayingRelay
{
public:
    explicit DelayingRelay(int maxDelayMs) : _maxDelayMs(maxDelayMs), _thread([this] { run(); }) {}
    ~DelayingRelay()
    {
        _stop = true;
        _thread.join();
        for (const auto& [fd, route] : _routes)
            ::close(fd);
    }

    // The port that stands for the candidate at 127.0.0.1:`port`.
    quint16 front(quint16 port)
    {
        const std::lock_guard lock(_lock);
        const int fd = openSocket();
        _routes[fd] = Route{port, 0, -1};
        return localPort(fd);
    }

private:
    struct Route
    {
        quint16 target = 0; // where packets arriving on this socket go
        quint16 replyTo = 0; // for a sender's own socket: the sender, answered from `front`
        int front = -1;
    };
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        int fd;
        quint16 to;
        QByteArray data;
        bool operator>(const Pending& other) const { return due > other.due; }
    };

    static int openSocket()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }
    static quint16 localPort(int fd)
    {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }

    void run()
    {
        std::mt19937 random(57);
        std::uniform_int_distribution<int> delay(0, _maxDelayMs * 1000);
        std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
        while (!_stop) {
            std::vector<pollfd> fds;
            {
                const std::lock_guard lock(_lock);
                for (const auto& [fd, route] : _routes)
                    fds.push_back({fd, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 1);
            const auto now = std::chrono::steady_clock::now();
            for (const pollfd& entry : fds) {
                if (!(entry.revents & POLLIN))
                    continue;
                char data[2048];
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t length = ::recvfrom(entry.fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &size);
                if (length <= 0)
                    continue;
                const std::lock_guard lock(_lock);
                const Route route = _routes[entry.fd];
                Pending packet{now + std::chrono::microseconds(delay(random)), -1, 0, QByteArray(data, int(length))};
                if (route.front >= 0) {
                    // An answer to a sender: back to it from the front it wrote to.
                    packet.fd = route.front;
                    packet.to = route.replyTo;
                } else {
                    // From a sender to the candidate, through the sender's own socket.
                    const quint16 sender = ntohs(from.sin_port);
                    int& own = _senders[{entry.fd, sender}];
                    if (own == 0) {
                        own = openSocket();
                        _routes[own] = Route{0, sender, entry.fd};
                    }
                    packet.fd = own;
                    packet.to = route.target;
                }
                pending.push(std::move(packet));
            }
            while (!pending.empty() && pending.top().due <= std::chrono::steady_clock::now()) {
                const Pending& packet = pending.top();
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(packet.to);
                ::sendto(packet.fd, packet.data.constData(), size_t(packet.data.size()), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to);
                pending.pop();
            }
        }
    }

    const int _maxDelayMs;
    std::atomic<bool> _stop{false};
    std::mutex _lock;
    std::map<int, Route> _routes;
    std::map<std::pair<int, quint16>, int> _senders;
    std::thread _thread;
};

// What the receiver's speakers play, as 2.5 ms windows: loud (the tone) or not.
class PlayedAudio
{
public:
    void add(const QByteArray& block)
    {
        const auto* samples = reinterpret_cast<const qint16*>(block.constData());
        const qsizetype count = block.size() / qsizetype(sizeof(qint16));
        const std::lock_guard lock(_lock);
        for (qsizetype i = 0; i < count; ++i) {
            _sum += double(samples[i]) * samples[i];
            if (++_inWindow == windowSamples) {
                if (_recording)
                    _loud.push_back(std::sqrt(_sum / windowSamples) > loudRms);
                _sum = 0;
                _inWindow = 0;
            }
        }
    }
    void record(bool on)
    {
        const std::lock_guard lock(_lock);
        _recording = on;
    }
    std::vector<bool> windows()
    {
        const std::lock_guard lock(_lock);
        return _loud;
    }
    // 2.5 ms of 48 kHz stereo.
    static constexpr int windowSamples = 240;
    static constexpr double windowMs = 2.5;

private:
    // The test tone plays at about 0.8 of full scale (RMS ≈ 18,000); a tenth of that is a gap.
    static constexpr double loudRms = 1800;
    std::mutex _lock;
    bool _recording = false;
    double _sum = 0;
    int _inWindow = 0;
    std::vector<bool> _loud;
};

bool waitJittered(const QDeadlineTimer& deadline, const std::function<bool()>& done)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The candidate with its port replaced by the relay's front for it.
IceCandidate throughRelay(IceCandidate candidate, DelayingRelay& relay)
{
    static const QRegularExpression hostPort(QStringLiteral("^(\\S+ \\d+ UDP \\d+ 127\\.0\\.0\\.1 )(\\d+)( .*)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = hostPort.match(candidate.candidate.value_or(QString()));
    if (!match.hasMatch())
        return IceCandidate{QString(), candidate.sdpMid, candidate.sdpMLineIndex};
    const quint16 front = relay.front(match.captured(2).toUShort());
    candidate.candidate = match.captured(1) + QString::number(front) + match.captured(3);
    return candidate;
}

TEST(GstJitter, TheToneStaysContinuousThroughThirtyMillisecondsOfJitter)
{
    DelayingRelay relay(30);
    PlayedAudio played;
    qv::webrtc::gst::FacilityOptions sending;
    sending.testSource = true;
    sending.loopbackOnly = true;
    sending.silentPlayback = true;
    qv::webrtc::gst::FacilityOptions receiving = sending;
    receiving.playbackTap = [&played](const QByteArray& block) { played.add(block); };
    const auto a = qv::webrtc::gst::createFacility(sending);
    const auto b = qv::webrtc::gst::createFacility(receiving);
    const auto stream = awaitTask(a->getUserMedia(Json{{"audio", true}, {"video", false}}));
    const auto sender = awaitTask(a->createPeerConnection(Json::object()));
    const auto receiver = awaitTask(b->createPeerConnection(Json::object()));
    for (const auto& track : stream->tracks())
        awaitTask(sender->addTrack(track, stream));
    // Every candidate is announced behind the relay: no packet goes straight from one side to the other.
    for (auto [from, to] : {std::pair{sender, receiver}, std::pair{receiver, sender}}) {
        std::weak_ptr<PeerConnection> target = to;
        from->onIceCandidate = [target, &relay](IceCandidate candidate) {
            const IceCandidate relayed = throughRelay(std::move(candidate), relay);
            if (const auto peer = target.lock(); peer && relayed.candidate && !relayed.candidate->isEmpty())
                qv::startDetached(peer->addIceCandidate(relayed));
        };
    }
    const auto offer = awaitTask(sender->createOffer(Json{{"offerToReceiveAudio", true}}));
    awaitTask(sender->setLocalDescription(offer));
    awaitTask(receiver->setRemoteDescription(offer));
    const auto answer = awaitTask(receiver->createAnswer());
    awaitTask(receiver->setLocalDescription(answer));
    awaitTask(sender->setRemoteDescription(answer));
    ASSERT_TRUE(waitJittered(QDeadlineTimer(30'000), [&] {
        return sender->state() == qv::webrtc::PeerState::Connected && receiver->state() == qv::webrtc::PeerState::Connected;
    }));

    // The jitter buffer adapts in the first three seconds; then four seconds are listened to.
    waitJittered(QDeadlineTimer(4000), [] { return false; });
    played.record(true);
    waitJittered(QDeadlineTimer(4000), [] { return false; });
    played.record(false);
    const std::vector<bool> windows = played.windows();
    int longestGap = 0;
    int gaps = 0;
    int run = 0;
    for (const bool loud : windows) {
        run = loud ? 0 : run + 1;
        gaps += loud ? 0 : 1;
        longestGap = std::max(longestGap, run);
    }
    // Four seconds played in real time on a loaded machine still give most of their windows.
    ASSERT_GT(windows.size(), size_t(3000 / PlayedAudio::windowMs));
    EXPECT_LE(longestGap * PlayedAudio::windowMs, 20.0) << gaps << " quiet windows of " << windows.size();
    EXPECT_LE(gaps * PlayedAudio::windowMs, 40.0) << "longest gap: " << longestGap * PlayedAudio::windowMs << " ms";
    awaitTask(sender->close());
    awaitTask(receiver->close());
}

} // namespace
