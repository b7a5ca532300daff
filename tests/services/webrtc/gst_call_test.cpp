// Two call engines on the GStreamer facility call each other through the stand-in on 127.0.0.1: a test
// tone goes out, both connections reach "connecté", the answerer receives packets, and hanging up ends the
// other side at its next poll.
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/webrtc/gst/gst_session_description.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "standin_server/standin_server.h"

#include "core/fake_clock.h"
#include "models/qv_room.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/silent_sounds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

using qv::Json;

struct Member
{
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
    qv::FakeClock clock;
    qv::test::SilentSounds sounds;
    std::unique_ptr<CallManager> calls;
    qint64 id = 0;
};

class RealCall : public ::testing::Test
{
protected:
    void SetUp() override { startServer({}); }

    void startServer(std::vector<qv::standin::StandinIceServer> iceServers)
    {
        server.reset();
        qv::standin::StandinOptions options;
        options.dataDir = data.path();
        options.passwordIterations = 1000;
        options.iceServers = std::move(iceServers);
        server = std::make_unique<qv::standin::StandinServer>(options);
        ASSERT_NE(server->listenLoopback(0), 0);
    }

    // `silent`: the member's test source sends silence instead of its tone.
    std::unique_ptr<Member> member(const QString& name, bool silent = false)
    {
        auto m = std::make_unique<Member>();
        m->api = ServerClient::createWith(server->baseUrl().toString(), m->cookies.path());
        awaitTask(m->api->session.registerAccount(name, name + QStringLiteral("@test.example"),
                                                  QStringLiteral("correct horse 1"), QString()));
        m->id = server->service().userIdByUsername(name).value();
        qv::webrtc::gst::FacilityOptions media;
        media.testSource = true;
        media.loopbackOnly = true;
        media.silentPlayback = true;
        media.testSilence = silent;
        m->calls = std::make_unique<CallManager>(m->api.get(), qv::webrtc::gst::createFacility(media), m->clock,
                                                 nullptr, &m->sounds);
        m->calls->setCurrentUser(m->id);
        return m;
    }

    // Places a call from `a` to `b` and has `b` answer it.
    void callAndAnswer(Member& a, Member& b)
    {
        const qint64 conversation = server->service().createPrivateRoom({a.id, b.id});
        awaitTask(a.calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), QStringLiteral("audio")));
        b.calls->beginIncomingPolling();
        QElapsedTimer timer;
        timer.start();
        while (!b.calls->incomingCall() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(b.calls->incomingCall());
        awaitTask(b.calls->acceptIncoming());
    }

    static bool connected(Member& a, Member& b)
    {
        return a.calls->connectionLabel(b.id) == QStringLiteral("connecté")
            && b.calls->connectionLabel(a.id) == QStringLiteral("connecté");
    }

    // Polls both members (the once-a-second tick, faster) until `done` holds or 15 s have passed.
    static bool exchangeUntil(std::vector<Member*> members, const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 15'000) {
            for (Member* m : members)
                awaitTask(m->calls->pollState());
            const qint64 pause = timer.elapsed() + 100;
            while (timer.elapsed() < pause)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    // Runs the members' level passes (their clocks, 220 ms a step) and polls for ~100 ms of real time a step,
    // until `done` holds or 15 s have passed; `each` sees every step.
    static bool measureUntil(std::vector<Member*> members, const std::function<bool()>& done,
                             const std::function<void()>& each = {})
    {
        QElapsedTimer timer;
        timer.start();
        int step = 0;
        while (!done() && timer.elapsed() < 15'000) {
            for (Member* m : members) {
                m->clock.advance(CallManager::levelRefreshMs);
                if (++step % 5 == 0)
                    awaitTask(m->calls->pollState());
            }
            const qint64 pause = timer.elapsed() + 100;
            while (timer.elapsed() < pause)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (each)
                each();
        }
        return done();
    }

    static qint64 packetsReceived(Member& m, qint64 from)
    {
        const auto peer = m.calls->peerOf(from);
        if (!peer)
            return -1;
        const Json stats = awaitTask(peer->stats());
        qint64 packets = 0;
        for (const Json& stat : stats) {
            if (stat.value("type", Json()) == "inbound-rtp")
                packets += stat.value("packetsReceived", qint64(0));
        }
        return packets;
    }

    QTemporaryDir data;
    std::unique_ptr<qv::standin::StandinServer> server;
};

TEST_F(RealCall, ACallsBWithATestToneOverLoopback)
{
    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"));
    callAndAnswer(*a, *b);
    ASSERT_TRUE(exchangeUntil({a.get(), b.get()}, [&] { return connected(*a, *b); })) << "A: " << a->calls->connectionLabel(b->id).toStdString() << ", B: " << b->calls->connectionLabel(a->id).toStdString()
        << ", errors: " << a->calls->errorText().value_or(QString()).toStdString() << " / "
        << b->calls->errorText().value_or(QString()).toStdString();

    // B hears A: its inbound packets go up between two readings.
    const qint64 first = packetsReceived(*b, a->id);
    ASSERT_TRUE(exchangeUntil({a.get(), b.get()}, [&] { return packetsReceived(*b, a->id) > std::max<qint64>(first, 0); }))
        << "packets: " << first;
    EXPECT_TRUE(exchangeUntil({a.get(), b.get()}, [&] { return !b->calls->remoteStreamOf(a->id).isEmpty(); }));

    awaitTask(a->calls->leave());
    awaitTask(b->calls->pollState());
    EXPECT_FALSE(b->calls->call());
}

// The tone reaches the other side loud enough to count as speaking; silence never does; muting the tone ends
// the speaking mark on the other side.
TEST_F(RealCall, TheReceiverSeesTheToneSpeakingButNeverTheSilence)
{
    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"), true);
    callAndAnswer(*a, *b);
    ASSERT_TRUE(exchangeUntil({a.get(), b.get()}, [&] { return connected(*a, *b); }));
    bool silenceSpoke = false;
    const auto watchSilence = [&] { silenceSpoke = silenceSpoke || a->calls->isSpeaking(b->id) || b->calls->isSpeaking(b->id); };
    EXPECT_TRUE(measureUntil({a.get(), b.get()}, [&] { return b->calls->isSpeaking(a->id) && a->calls->isSpeaking(a->id); },
                             watchSilence))
        << "received level: " << b->calls->isSpeaking(a->id) << ", own: " << a->calls->isSpeaking(a->id)
        << ", meter: " << a->calls->meterError().value_or(QString()).toStdString();
    // The native meter measures the tone itself.
    EXPECT_EQ(a->calls->meterError(), std::nullopt);
    EXPECT_GT(a->calls->diagnosticCaptureLevel().value_or(0), 0.05);

    awaitTask(a->calls->toggleMute());
    int quiet = 0;
    EXPECT_TRUE(measureUntil({a.get(), b.get()}, [&] { return quiet >= 5; }, [&] {
        quiet = b->calls->isSpeaking(a->id) ? 0 : quiet + 1;
        watchSilence();
    }));
    EXPECT_FALSE(silenceSpoke);
    awaitTask(a->calls->leave());
}

// Answering with the real microphone while no sound server answers fails with the call's own text and leaves
// the engine idle; once a server is there, the next call captures and plays without a restart.
TEST_F(RealCall, AnAnswerWithoutASoundServerFailsAndTheNextCallPicksTheServerUp)
{
    struct PulseServer
    {
        ~PulseServer() { qunsetenv("PULSE_SERVER"); }
        void set(const QByteArray& address) { qputenv("PULSE_SERVER", address); }
    } pulse;
    QTemporaryDir nowhere;
    pulse.set("unix:" + nowhere.filePath(QStringLiteral("pulse-native")).toUtf8());
    auto a = member(QStringLiteral("alice"), true);
    auto b = std::make_unique<Member>();
    b->api = ServerClient::createWith(server->baseUrl().toString(), b->cookies.path());
    awaitTask(b->api->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                              QStringLiteral("correct horse 1"), QString()));
    b->id = server->service().userIdByUsername(QStringLiteral("bob")).value();
    qv::webrtc::gst::FacilityOptions media; // the microphone and speakers of the machine
    media.loopbackOnly = true;
    b->calls = std::make_unique<CallManager>(b->api.get(), qv::webrtc::gst::createFacility(media), b->clock, nullptr,
                                             &b->sounds);
    b->calls->setCurrentUser(b->id);

    // With no sound server no microphone is listed: the member is told that none opened, not to check permissions.
    const QString failed = QStringLiteral("Aucun microphone WebRTC n’a été ouvert. Vérifiez le microphone dans les paramètres d’appel.");
    const auto answerFails = [&] {
        try {
            awaitTask(b->calls->acceptIncoming());
        } catch (const CallException& error) {
            return error.message();
        }
        return QString();
    };
    const qint64 conversation = server->service().createPrivateRoom({a->id, b->id});
    const QvRoom room = QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private"));
    const auto ring = [&] {
        awaitTask(a->calls->start(room, QStringLiteral("audio")));
        b->calls->beginIncomingPolling();
        QElapsedTimer timer;
        timer.start();
        while (!b->calls->incomingCall() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return b->calls->incomingCall().has_value();
    };
    ASSERT_TRUE(ring());
    EXPECT_EQ(answerFails(), failed);
    EXPECT_EQ(b->calls->errorText(), failed);
    EXPECT_FALSE(b->calls->busy());
    EXPECT_FALSE(b->calls->call());
    EXPECT_FALSE(b->calls->incomingCall()); // the banner goes

    const QByteArray sound = qgetenv("QUORVANE_TEST_PULSE_SERVER");
    if (sound.isEmpty())
        GTEST_SKIP() << "no PulseAudio test server (scripts/test starts one): the second call does not run";
    pulse.set(sound);
    awaitTask(a->calls->leave());
    ASSERT_TRUE(ring());
    awaitTask(b->calls->acceptIncoming());
    EXPECT_TRUE(b->calls->call());
    EXPECT_EQ(b->calls->errorText(), std::nullopt);
    EXPECT_TRUE(exchangeUntil({a.get(), b.get()}, [&] { return connected(*a, *b) && packetsReceived(*b, a->id) > 0; }))
        << "A: " << a->calls->connectionLabel(b->id).toStdString() << ", B: " << b->calls->connectionLabel(a->id).toStdString();
    // B's microphone reaches A, and B's speakers play into the server (a stream of this process on it).
    EXPECT_TRUE(exchangeUntil({a.get(), b.get()}, [&] { return packetsReceived(*a, b->id) > 0; }));
    const auto playsThere = [&sound] {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), QString::fromUtf8(sound), QStringLiteral("list"),
                                              QStringLiteral("sink-inputs")});
        pactl.waitForFinished(5000);
        return QString::fromUtf8(pactl.readAllStandardOutput())
            .contains(QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid()));
    };
    EXPECT_TRUE(exchangeUntil({a.get(), b.get()}, playsThere));
    awaitTask(b->calls->leave());
    awaitTask(a->calls->leave());
}

// A PulseAudio null sink (scripts/test starts one and names its server) is listed and can play the call.
TEST(GstDevices, ANullSinkIsListedAndSelectable)
{
    const QByteArray server = qgetenv("QUORVANE_TEST_PULSE_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "no PulseAudio test server (scripts/test starts one)";
    qputenv("PULSE_SERVER", server);
    qv::webrtc::gst::FacilityOptions media;
    media.loopbackOnly = true;
    const auto facility = qv::webrtc::gst::createFacility(media);
    const auto devices = awaitTask(facility->enumerateDevices());
    const auto sink = std::find_if(devices.begin(), devices.end(), [](const qv::webrtc::MediaDevice& d) {
        return d.kind == QLatin1String("audiooutput") && d.deviceId == QLatin1String("quorvane_test");
    });
    ASSERT_NE(sink, devices.end());
    EXPECT_FALSE(sink->label.isEmpty());
    awaitTask(facility->selectAudioOutput(sink->deviceId));
    EXPECT_THROW(awaitTask(facility->selectAudioOutput(QStringLiteral("unplugged"))), std::runtime_error);
    qunsetenv("PULSE_SERVER");
}

// The test mode stands for one device of each kind, so that the call settings and the pickers have something
// to choose; its speakers are the system's output.
TEST(GstDevices, TheTestModeListsOneDeviceOfEachKind)
{
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    const auto facility = qv::webrtc::gst::createFacility(media);
    QStringList kinds;
    for (const auto& device : awaitTask(facility->enumerateDevices()))
        kinds << device.kind + QLatin1Char('=') + device.deviceId;
    EXPECT_EQ(kinds, (QStringList{"audioinput=test-microphone", "videoinput=test-camera", "audiooutput=test-speakers"}));
    awaitTask(facility->selectAudioOutput(QStringLiteral("test-speakers")));
    EXPECT_THROW(awaitTask(facility->selectAudioOutput(QStringLiteral("quorvane_test"))), std::runtime_error);
}

// Standard peers accept Opus only as "opus/48000/2": the offer must say so even when it is made before the
// first buffer has fixed the payloader's caps (right after the track is added, as the engine does).
TEST(GstOffer, OffersOpusWithItsTwoChannels)
{
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    const auto facility = qv::webrtc::gst::createFacility(media);
    const auto stream = awaitTask(facility->getUserMedia(Json{{"audio", true}, {"video", false}}));
    const auto peer = awaitTask(facility->createPeerConnection(Json::object()));
    for (const auto& track : stream->tracks())
        awaitTask(peer->addTrack(track, stream));
    const auto offer = awaitTask(peer->createOffer(Json{{"offerToReceiveAudio", true}}));
    EXPECT_TRUE(offer.sdp.contains(QStringLiteral("OPUS/48000/2"), Qt::CaseInsensitive));
    awaitTask(peer->close());
}

// A description a peer sends that GStreamer cannot read (empty, or cut short by a NUL) is refused before the
// connection keeps anything of it, without GStreamer's critical warning (whose parser keeps the message it
// made for the text); and what one description may announce is bounded.
TEST(GstSignals, AnUnreadableDescriptionIsRefusedAndAnnouncedSourcesAreBounded)
{
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    const auto facility = qv::webrtc::gst::createFacility(media);
    const auto peer = awaitTask(facility->createPeerConnection(Json::object()));
    int criticals = 0;
    const GLogFunc previous = g_log_set_default_handler(
        [](const gchar*, GLogLevelFlags level, const gchar*, gpointer count) {
            if (level & G_LOG_LEVEL_CRITICAL)
                ++*static_cast<int*>(count);
        },
        &criticals);
    for (const QString& text : {QString(), QString(QChar(0)) + QStringLiteral("v=0")}) {
        const qv::webrtc::SessionDescription description{QStringLiteral("offer"), text};
        EXPECT_THROW(awaitTask(peer->setRemoteDescription(description)), std::runtime_error);
    }
    g_log_set_default_handler(previous, nullptr);
    EXPECT_EQ(criticals, 0);
    awaitTask(peer->close());

    QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\n");
    for (int ssrc = 1; ssrc <= 1000; ++ssrc)
        sdp += QStringLiteral("a=ssrc:%1 cname:flood\r\n").arg(ssrc);
    sdp += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 97\r\na=ssrc:5000 cname:camera\r\n");
    const qv::webrtc::gst::SdpMessagePtr message = qv::webrtc::gst::parseSessionDescription(sdp);
    ASSERT_TRUE(message);
    const std::map<quint32, QString> kinds = qv::webrtc::gst::describedSourceKinds(*message);
    ASSERT_EQ(kinds.size(), qv::webrtc::gst::maxDescribedSources);
    EXPECT_EQ(kinds.begin()->first, 1u);
    EXPECT_EQ(kinds.rbegin()->first, quint32(qv::webrtc::gst::maxDescribedSources));
    EXPECT_EQ(kinds.begin()->second, QStringLiteral("audio"));
}

TEST(TurnServerUri, CredentialsArePercentEncoded)
{
    using qv::webrtc::gst::turnServerUri;
    EXPECT_EQ(turnServerUri(QStringLiteral("turn:relay.example:3478?transport=tcp"), QStringLiteral("a b@c"), QStringLiteral("p:w/+")),
              QStringLiteral("turn://a%20b%40c:p%3Aw%2F%2B@relay.example:3478?transport=tcp"));
    EXPECT_EQ(turnServerUri(QStringLiteral("TURNS:relay.example:5349"), QStringLiteral("u"), QStringLiteral("c")),
              QStringLiteral("turns://u:c@relay.example:5349"));
    EXPECT_FALSE(turnServerUri(QStringLiteral("stun:relay.example:3478"), QStringLiteral("u"), QStringLiteral("c")));
}

// Messages logged while the relay test runs: none may hold the TURN address or its credentials.
QStringList logged;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

TEST_F(RealCall, RelayOnlyThroughALoopbackTurnServer)
{
    const QString turnserver = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
    if (turnserver.isEmpty())
        GTEST_SKIP() << "turnserver (Debian coturn) is not installed: the relay test does not run";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess turn;
    turn.start(turnserver, {QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"), QStringLiteral("--relay-ip=127.0.0.1"),
                            QStringLiteral("--listening-port=%1").arg(port), QStringLiteral("--min-port=49200"),
                            QStringLiteral("--max-port=49400"), QStringLiteral("--allow-loopback-peers"),
                            QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"), QStringLiteral("--no-cli"),
                            QStringLiteral("--lt-cred-mech"), QStringLiteral("--user=relay:s3cret+/pass"),
                            QStringLiteral("--realm=quorvane.test"), QStringLiteral("--log-file=stdout")});
    ASSERT_TRUE(turn.waitForStarted(5000));
    QElapsedTimer ready;
    ready.start();
    while (ready.elapsed() < 5000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            break;
    }
    const QString turnUrl = QStringLiteral("turn:127.0.0.1:%1").arg(port);
    startServer({{turnUrl, QStringLiteral("relay"), QStringLiteral("s3cret+/pass")}});

    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"));
    a->calls->setForceRelayForTest(true);
    b->calls->setForceRelayForTest(true);
    callAndAnswer(*a, *b);
    const bool ok = exchangeUntil({a.get(), b.get()}, [&] { return connected(*a, *b); });
    // Every local candidate of both connections is a relay candidate.
    QStringList types;
    for (auto [self, other] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
        if (const auto peer = self->calls->peerOf(other->id)) {
            for (const Json& stat : awaitTask(peer->stats())) {
                if (stat.value("type", Json()) == "local-candidate")
                    types << QString::fromStdString(stat.value("candidateType", std::string("?")));
            }
        }
    }
    awaitTask(a->calls->leave());
    qInstallMessageHandler(previous);
    turn.terminate();
    turn.waitForFinished(3000);
    ASSERT_TRUE(ok) << "A: " << a->calls->connectionLabel(b->id).toStdString() << ", B: " << b->calls->connectionLabel(a->id).toStdString();
    EXPECT_FALSE(types.isEmpty());
    EXPECT_EQ(types.filter(QStringLiteral("relay")).size(), types.size()) << types.join(QLatin1Char(',')).toStdString();
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(QStringLiteral("127.0.0.1:%1").arg(port)) || line.contains(QStringLiteral("s3cret")))
            << line.toStdString();
    }
}

} // namespace
