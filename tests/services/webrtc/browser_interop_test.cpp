// A headless Chromium with a standard RTCPeerConnection, a fake microphone and a fake camera calls the call
// engine on GStreamer: audio and video calls, offered by either side. The test signals for the browser's member
// through the stand-in's relay (the member's own session) and drives the page over the DevTools protocol; both
// sides connect over loopback and each plays and measures what it decodes from the other. Every wait is on an
// explicit state with a hard timeout.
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
                        QStringLiteral("--mute-audio"), QStringLiteral("--autoplay-policy=no-user-gesture-required"),
                        QStringLiteral("--use-fake-ui-for-media-stream"),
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

// A private call between the engine's member and the browser's, the member with the smaller id offering (so
// the order of registration decides who offers). Both sides must play what they receive: the browser's
// analyser hears the engine's tone and its video element shows the engine's test pattern; the engine's received
// audio carries the fake microphone's energy and its renderer counts the fake camera's frames.
struct BrowserCase
{
    const char* label;
    bool video;
    bool browserOffers;
};

class BrowserCall
{
public:
    BrowserCall(qv::standin::StandinServer& server, DevTools& page, const BrowserCase& c, int index)
        : _server(server), _page(page), _case(c)
    {
        const QString base = server.baseUrl().toString();
        alice = ServerClient::createWith(base, _aliceCookies.path());
        bob = ServerClient::createWith(base, _bobCookies.path());
        const QString engineName = QStringLiteral("alice%1").arg(index);
        const QString browserName = QStringLiteral("bob%1").arg(index);
        const auto registration = [](ServerClient& client, const QString& name) {
            awaitTask(client.session.registerAccount(name, name + QStringLiteral("@test.example"),
                                                     QStringLiteral("correct horse 1"), QString()));
        };
        // The member registered first has the smaller id, and offers.
        if (c.browserOffers)
            registration(*bob, browserName);
        registration(*alice, engineName);
        if (!c.browserOffers)
            registration(*bob, browserName);
        aliceId = server.service().userIdByUsername(engineName).value();
        bobId = server.service().userIdByUsername(browserName).value();
        qv::webrtc::gst::FacilityOptions media;
        media.testSource = true;
        media.loopbackOnly = true;
        media.silentPlayback = true;
        calls = std::make_unique<CallManager>(alice.get(), qv::webrtc::gst::createFacility(media), _clock, nullptr, &_sounds);
        calls->setCurrentUser(aliceId);
    }

    void start()
    {
        const qint64 conversation = _server.service().createPrivateRoom({aliceId, bobId});
        awaitTask(calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")),
                               _case.video ? QStringLiteral("video") : QStringLiteral("audio")));
        const auto ringing = awaitTask(bob->calls.incomingCalls());
        ASSERT_EQ(ringing.size(), 1u);
        _callId = qvInt(ringing[0]["id"]);
        awaitTask(bob->calls.acceptCall(_callId));
        if (_case.browserOffers) {
            const Json offer = _page.evaluate(QStringLiteral("makeOffer(%1)").arg(_case.video ? QStringLiteral("true") : QStringLiteral("false")));
            awaitTask(bob->calls.sendCallSignal(_callId, aliceId,
                                                Json{{"type", "offer"}, {"sdp", {{"type", "offer"}, {"sdp", offer}}}}));
            ++offers;
        }
    }

    // One round of the relay: the engine polls; the browser's member reads its signals and hands the engine's
    // description and candidates to the page, and sends the page's answer and candidates back.
    void relay()
    {
        awaitTask(calls->pollState());
        const Json state = awaitTask(bob->calls.callState(_callId, _cursor));
        _cursor = qvInt(state.value("last_signal_id", Json()), _cursor);
        for (const Json& element : state.value("signals", Json::array())) {
            if (qvInt(element.value("sender_id", Json())) != aliceId)
                continue;
            const Json signal = element.value("signal", Json::object());
            const Json type = signal.value("type", Json());
            const std::string sdp = signal.value("sdp", Json::object()).value("sdp", std::string());
            if (type == "offer") {
                ++offers;
                const Json answer = _page.evaluate(QStringLiteral("acceptOffer(%1, %2)").arg(quoted(sdp), _case.video ? QStringLiteral("true") : QStringLiteral("false")));
                awaitTask(bob->calls.sendCallSignal(_callId, aliceId,
                                                    Json{{"type", "answer"}, {"sdp", {{"type", "answer"}, {"sdp", answer}}}}));
            } else if (type == "answer") {
                ++answers;
                _page.evaluate(QStringLiteral("acceptAnswer(%1)").arg(quoted(sdp)));
            } else if (type == "candidate") {
                _page.evaluate(QStringLiteral("addCandidate(%1)").arg(QString::fromStdString(signal.value("candidate", Json()).dump())));
            }
        }
        const Json own = Json::parse(_page.evaluate(QStringLiteral("takeCandidates()")).get<std::string>());
        for (const Json& candidate : own)
            awaitTask(bob->calls.sendCallSignal(_callId, aliceId, Json{{"type", "candidate"}, {"candidate", candidate}}));
    }

    bool connected()
    {
        return calls->connectionLabel(bobId) == QStringLiteral("connecté") && _page.evaluate(QStringLiteral("state()")) == "connected";
    }

    // What the engine decoded from the browser: the energy of its received audio (W3C statistics' sense) and the
    // frames its renderer got.
    double engineAudioEnergy()
    {
        const auto peer = calls->peerOf(bobId);
        double energy = 0;
        for (const Json& stat : peer ? awaitTask(peer->stats()) : Json::array()) {
            if (stat.value("type", Json()) == "track" && stat.value("remoteSource", false))
                energy += stat.value("totalAudioEnergy", 0.0);
        }
        return energy;
    }
    quint64 engineFrames()
    {
        const auto renderer = calls->videoRendererFor(bobId);
        return renderer ? renderer->frames() : 0;
    }
    Json browserReceived() { return Json::parse(_page.evaluate(QStringLiteral("received()")).get<std::string>()); }

    std::string status()
    {
        return "engine: " + calls->connectionLabel(bobId).toStdString() + " " + calls->errorText().value_or(QString()).toStdString()
            + ", audio energy " + std::to_string(engineAudioEnergy()) + ", frames " + std::to_string(engineFrames())
            + "; offers " + std::to_string(offers) + ", answers " + std::to_string(answers)
            + "; browser: " + _page.evaluate(QStringLiteral("describe()")).get<std::string>();
    }

    std::unique_ptr<ServerClient> alice;
    std::unique_ptr<ServerClient> bob;
    qint64 aliceId = 0;
    qint64 bobId = 0;
    std::unique_ptr<CallManager> calls;
    int offers = 0;
    int answers = 0;

private:
    qv::standin::StandinServer& _server;
    DevTools& _page;
    BrowserCase _case;
    QTemporaryDir _aliceCookies;
    QTemporaryDir _bobCookies;
    qv::FakeClock _clock;
    Quiet _sounds;
    qint64 _callId = 0;
    qint64 _cursor = 0;
};

TEST(BrowserInterop, AChromiumPeerAndTheEngineHearAndSeeEachOther)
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

    Browser browser;
    // Starting a browser on a loaded machine takes well over ten seconds.
    const QUrl pageSocket = browser.start(chromium, QDeadlineTimer(30'000));
    ASSERT_FALSE(pageSocket.isEmpty()) << "Chromium gave no page to drive: " << browser.output().toStdString();
    DevTools page;
    ASSERT_TRUE(page.open(pageSocket, QDeadlineTimer(kPatienceMs)));
    // The target may be listed before its document is loaded: wait for the page's own functions.
    const QDeadlineTimer loaded(kPatienceMs);
    ASSERT_TRUE(runUntil(loaded, [&] { return page.evaluate(QStringLiteral("typeof acceptOffer")) == "function"; }));

    const BrowserCase cases[] = {
        {"an audio call the engine offers", false, false},
        {"a video call the engine offers", true, false},
        {"a video call the browser offers", true, true},
    };
    int index = 0;
    for (const BrowserCase& c : cases) {
        SCOPED_TRACE(c.label);
        BrowserCall call(server, page, c, ++index);
        ASSERT_EQ(call.aliceId < call.bobId, !c.browserOffers);
        call.start();
        const QDeadlineTimer connecting(2 * kPatienceMs);
        while (!call.connected() && !connecting.hasExpired()) {
            call.relay();
            pause(50);
        }
        ASSERT_TRUE(call.connected()) << call.status();
        // One offer and its answer, from the side with the smaller id.
        EXPECT_EQ(call.offers, 1) << call.status();
        EXPECT_EQ(call.answers, c.browserOffers ? 1 : 0) << call.status();

        // Both sides play what they receive: the tone is loud in the browser's analyser, the fake microphone's
        // beeps give the engine's received audio energy, and each side's video shows frames.
        const auto everythingPlays = [&] {
            call.relay();
            const Json browser = call.browserReceived();
            const bool browserHears = browser.value("audioPeak", 0.0) > 0.1 && browser.value("audioEnergy", 0.0) > 0;
            const bool engineHears = call.engineAudioEnergy() > 0;
            const bool browserSees = !c.video || (browser.value("framesShown", 0) > 10 && browser.value("framesDecoded", 0) > 10);
            const bool engineSees = !c.video || call.engineFrames() > 10;
            return browserHears && engineHears && browserSees && engineSees;
        };
        EXPECT_TRUE(runUntil(QDeadlineTimer(2 * kPatienceMs), everythingPlays))
            << call.status() << "; browser received " << call.browserReceived().dump();
        // An audio call shows the browser no video.
        if (!c.video) {
            EXPECT_EQ(call.browserReceived().value("framesShown", -1), 0);
        }
        awaitTask(call.calls->leave());
    }
}

} // namespace
