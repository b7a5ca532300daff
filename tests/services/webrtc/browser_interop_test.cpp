// A headless Chromium with a standard RTCPeerConnection and a fake microphone answers a private call of the
// call engine on GStreamer. The test signals for the browser's member through the stand-in's relay (the
// member's own session) and drives the page over the DevTools protocol; both sides connect over loopback and
// each receives the other's audio. Every wait is on an explicit state with a hard timeout.
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "standin_server/standin_server.h"

#include "core/fake_clock.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using qv::Json;

class Quiet final : public SoundService
{
public:
    Quiet() : SoundService(QString(), [] { return false; }, qv::test::silentAudioPlayers()) {}
    QCoro::Task<void> play(QvSound, bool) override { co_return; }
};

// A browser on a loaded machine (tests run side by side on two cores) answers slowly: each wait below is an
// upper bound that a working run stays far under, never a pace.
constexpr int kPatienceMs = 20'000;

// Runs the event loop until `done` holds or `deadline` passes; answers `done()`.
bool runUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Lets the event loop run for `ms` (between two rounds of polling).
void pause(int ms)
{
    runUntil(QDeadlineTimer(ms), [] { return false; });
}

// One page of Chromium reached over the DevTools protocol.
class DevTools
{
public:
    bool open(const QUrl& socketUrl, const QDeadlineTimer& deadline)
    {
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const Json message = Json::parse(text.toStdString(), nullptr, false);
            if (message.is_object() && message.contains("id"))
                _replies[message["id"].get<int>()] = message;
        });
        _socket.open(socketUrl);
        return runUntil(deadline, [this] { return _socket.state() == QAbstractSocket::ConnectedState; });
    }

    // Evaluates `expression` in the page, awaiting a promise, and answers its value; throws when the page
    // throws or does not answer within 5 s.
    Json evaluate(const QString& expression)
    {
        const int id = ++_next;
        const Json params = {{"expression", expression.toStdString()}, {"awaitPromise", true}, {"returnByValue", true}};
        _socket.sendTextMessage(
            QString::fromStdString(Json{{"id", id}, {"method", "Runtime.evaluate"}, {"params", params}}.dump()));
        if (!runUntil(QDeadlineTimer(kPatienceMs), [&] { return _replies.count(id) > 0; }))
            throw std::runtime_error("the page did not answer in time");
        const Json reply = _replies[id];
        _replies.erase(id);
        if (reply.contains("error"))
            throw std::runtime_error("DevTools refused the evaluation: " + reply["error"].value("message", std::string()));
        const Json result = reply.value("result", Json::object());
        // The page's own exceptions carry no SDP or candidate: only the description of the exception is shown.
        if (result.contains("exceptionDetails"))
            throw std::runtime_error("the page threw: " + result["exceptionDetails"].value("text", std::string()) + " "
                                     + result["exceptionDetails"].value("exception", Json::object()).value("description", std::string()));
        return result.value("result", Json::object()).value("value", Json());
    }

private:
    QWebSocket _socket;
    std::map<int, Json> _replies;
    int _next = 0;
};

// A headless Chromium on a copy of the peer page, its DevTools port read from the profile it writes.
class Browser
{
public:
    // Chromium's helpers (renderer, network service) share the browser's own process group: all of them end
    // with it, before its profile folder is removed.
    ~Browser()
    {
        if (_group <= 0)
            return;
        ::kill(-_group, SIGTERM);
        if (!_process.waitForFinished(5000))
            ::kill(-_group, SIGKILL);
        _process.waitForFinished(3000);
        ::kill(-_group, SIGKILL);
        QDeadlineTimer gone(3000);
        while (::kill(-_group, 0) == 0 && !gone.hasExpired())
            QThread::msleep(20);
    }

    // Starts the browser and answers the DevTools socket of its page, empty when it cannot be reached.
    QUrl start(const QString& executable, const QDeadlineTimer& deadline)
    {
        const QString page = _profile.filePath(QStringLiteral("peer.html"));
        if (!QFile::copy(QStringLiteral(QUORVANE_BROWSER_PEER_PAGE), page))
            return {};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), _profile.path());
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setChildProcessModifier([] { ::setsid(); });
        _process.start(executable,
                       {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                        QStringLiteral("--disable-extensions"), QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--mute-audio"), QStringLiteral("--use-fake-ui-for-media-stream"),
                        QStringLiteral("--use-fake-device-for-media-stream"),
                        // Candidates on 127.0.0.1 as they are: the engine's loopback agent only reaches those.
                        QStringLiteral("--allow-loopback-in-peer-connection"),
                        QStringLiteral("--disable-features=WebRtcHideLocalIpsWithMdns"),
                        QStringLiteral("--remote-debugging-address=127.0.0.1"), QStringLiteral("--remote-debugging-port=0"),
                        QStringLiteral("--user-data-dir=") + _profile.filePath(QStringLiteral("data")),
                        QUrl::fromLocalFile(page).toString()});
        if (!_process.waitForStarted(5000))
            return {};
        _group = pid_t(_process.processId());
        const QString portFile = _profile.filePath(QStringLiteral("data/DevToolsActivePort"));
        QString port;
        runUntil(deadline, [&] {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly))
                port = QString::fromUtf8(file.readLine()).trimmed();
            return !port.isEmpty() || _process.state() == QProcess::NotRunning;
        });
        if (port.isEmpty())
            return {};
        QNetworkAccessManager network;
        QUrl socket;
        while (socket.isEmpty() && !deadline.hasExpired()) {
            QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
            runUntil(deadline, [reply] { return reply->isFinished(); });
            const Json targets = Json::parse(reply->readAll().toStdString(), nullptr, false);
            delete reply;
            for (const Json& target : targets.is_array() ? targets : Json::array()) {
                if (target.value("type", std::string()) == "page")
                    socket = QUrl(QString::fromStdString(target.value("webSocketDebuggerUrl", std::string())));
            }
            if (socket.isEmpty())
                pause(50);
        }
        return socket;
    }

    QString output() { return QString::fromUtf8(_process.readAll()).right(2000); }

private:
    QTemporaryDir _profile;
    QProcess _process;
    pid_t _group = 0;
};

QString quoted(const std::string& text)
{
    return QString::fromStdString(Json(text).dump());
}

TEST(BrowserInterop, AChromiumPeerAndTheEngineHearEachOtherInAPrivateCall)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium (Debian) is not installed: the browser interop test does not run";

    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();

    // The engine's member, and the browser's member whose session relays the page's signals.
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    auto alice = ServerClient::createWith(base, aliceCookies.path());
    auto bob = ServerClient::createWith(base, bobCookies.path());
    awaitTask(alice->session.registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"),
                                             QStringLiteral("correct horse 1"), QString()));
    awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                           QStringLiteral("correct horse 1"), QString()));
    const qint64 aliceId = server.service().userIdByUsername(QStringLiteral("alice")).value();
    const qint64 bobId = server.service().userIdByUsername(QStringLiteral("bob")).value();
    // The member with the smaller id offers: the engine's, so the page answers.
    ASSERT_LT(aliceId, bobId);
    const qint64 conversation = server.service().createPrivateRoom({aliceId, bobId});

    Browser browser;
    // Starting a browser on a loaded machine takes well over ten seconds.
    const QUrl pageSocket = browser.start(chromium, QDeadlineTimer(30'000));
    ASSERT_FALSE(pageSocket.isEmpty()) << "Chromium gave no page to drive: " << browser.output().toStdString();
    DevTools page;
    ASSERT_TRUE(page.open(pageSocket, QDeadlineTimer(kPatienceMs)));
    // The target may be listed before its document is loaded: wait for the page's own functions.
    const QDeadlineTimer loaded(kPatienceMs);
    ASSERT_TRUE(runUntil(loaded, [&] { return page.evaluate(QStringLiteral("typeof acceptOffer")) == "function"; }));

    qv::FakeClock clock;
    Quiet sounds;
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    CallManager calls(alice.get(), qv::webrtc::gst::createFacility(media), clock, nullptr, &sounds);
    calls.setCurrentUser(aliceId);
    awaitTask(calls.start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), QStringLiteral("audio")));
    const auto ringing = awaitTask(bob->calls.incomingCalls());
    ASSERT_EQ(ringing.size(), 1u);
    const qint64 callId = qvInt(ringing[0]["id"]);
    awaitTask(bob->calls.acceptCall(callId));

    // One round of the relay: the engine polls; the browser's member reads its signals, hands the offer and
    // the engine's candidates to the page, and sends the page's answer and candidates back.
    qint64 cursor = 0;
    int answers = 0;
    const auto relay = [&] {
        awaitTask(calls.pollState());
        const Json state = awaitTask(bob->calls.callState(callId, cursor));
        cursor = qvInt(state.value("last_signal_id", Json()), cursor);
        for (const Json& element : state.value("signals", Json::array())) {
            if (qvInt(element.value("sender_id", Json())) != aliceId)
                continue;
            const Json signal = element.value("signal", Json::object());
            const Json type = signal.value("type", Json());
            if (type == "offer") {
                const std::string offer = signal.value("sdp", Json::object()).value("sdp", std::string());
                const Json answer = page.evaluate(QStringLiteral("acceptOffer(%1)").arg(quoted(offer)));
                const Json reply = {{"type", "answer"}, {"sdp", {{"type", "answer"}, {"sdp", answer}}}};
                awaitTask(bob->calls.sendCallSignal(callId, aliceId, reply));
                ++answers;
            } else if (type == "candidate") {
                page.evaluate(QStringLiteral("addCandidate(%1)").arg(QString::fromStdString(signal.value("candidate", Json()).dump())));
            }
        }
        const Json own = Json::parse(page.evaluate(QStringLiteral("takeCandidates()")).get<std::string>());
        for (const Json& candidate : own)
            awaitTask(bob->calls.sendCallSignal(callId, aliceId, Json{{"type", "candidate"}, {"candidate", candidate}}));
    };
    const auto connected = [&] {
        return calls.connectionLabel(bobId) == QStringLiteral("connecté") && page.evaluate(QStringLiteral("state()")) == "connected";
    };
    const auto status = [&] {
        return "engine: " + calls.connectionLabel(bobId).toStdString() + " "
            + calls.errorText().value_or(QString()).toStdString() + "; answers: " + std::to_string(answers)
            + "; browser: " + page.evaluate(QStringLiteral("describe()")).get<std::string>();
    };
    const QDeadlineTimer connecting(2 * kPatienceMs);
    while (!connected() && !connecting.hasExpired()) {
        relay();
        pause(50);
    }
    ASSERT_TRUE(connected()) << status();
    EXPECT_EQ(answers, 1);

    // Each side receives the other's audio: the engine's inbound packets rise between two readings, the
    // browser's are counted by its own statistics.
    const auto enginePackets = [&] {
        const auto peer = calls.peerOf(bobId);
        qint64 packets = 0;
        for (const Json& stat : peer ? awaitTask(peer->stats()) : Json::array()) {
            if (stat.value("type", Json()) == "inbound-rtp")
                packets += stat.value("packetsReceived", qint64(0));
        }
        return packets;
    };
    const auto browserPackets = [&] { return page.evaluate(QStringLiteral("packetsReceived()")).get<qint64>(); };
    const QDeadlineTimer hearing(kPatienceMs);
    qint64 first = -1;
    const bool engineHears = runUntil(hearing, [&] {
        relay();
        const qint64 now = enginePackets();
        if (first < 0 && now > 0)
            first = now;
        return first > 0 && now > first;
    });
    EXPECT_TRUE(engineHears) << "engine packets: " << enginePackets();
    EXPECT_TRUE(runUntil(hearing, [&] { return browserPackets() > 0; })) << status();

    awaitTask(calls.leave());
}

} // namespace
