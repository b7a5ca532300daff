// Voice channels on the real media stack: call engines on the GStreamer facility (and a headless call peer
// process) meet in a voice channel of the stand-in on 127.0.0.1. Three members joining in the same instant
// or one after the other all connect with audio both ways; a member whose process dies shows disconnected
// within 5 s and leaves with the server; a connection whose ICE cannot succeed ends with the failure text.
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "standin_server/standin_server.h"

#include "core/detached_task.h"
#include "core/fake_clock.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/silent_sounds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

using qv::Json;

// "connecté", then "connecté en direct" or "connecté via TURN" once the path is known.
bool isConnectedLabel(const QString& label)
{
    return label.startsWith(QStringLiteral("connecté"));
}
const QString peerFailure = QStringLiteral("La connexion avec un participant a échoué.");

struct MeshMember
{
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
    qv::FakeClock clock;
    qv::test::SilentSounds sounds;
    std::unique_ptr<CallManager> calls;
    qint64 id = 0;
    QString name;
};

class VoiceMesh : public ::testing::Test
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
        // The server's clock runs with the real one; a test moves it ahead to make the server drop a member.
        options.now = [this] { return QDateTime::currentDateTimeUtc().addSecs(serverAheadSecs); };
        server = std::make_unique<qv::standin::StandinServer>(options);
        ASSERT_NE(server->listenLoopback(0), 0);
        server->service().addVoiceChannel(QStringLiteral("Salon"), QStringLiteral("voice"));
    }

    qint64 registerAccount(const QString& name)
    {
        QTemporaryDir cookies;
        const auto api = ServerClient::createWith(server->baseUrl().toString(), cookies.path());
        awaitTask(api->session.registerAccount(name, name + QStringLiteral("@test.example"),
                                               QStringLiteral("correct horse 1"), QString()));
        return server->service().userIdByUsername(name).value();
    }

    std::unique_ptr<MeshMember> member(const QString& name)
    {
        auto m = std::make_unique<MeshMember>();
        m->name = name;
        m->api = ServerClient::createWith(server->baseUrl().toString(), m->cookies.path());
        awaitTask(m->api->session.registerAccount(name, name + QStringLiteral("@test.example"),
                                                  QStringLiteral("correct horse 1"), QString()));
        m->id = server->service().userIdByUsername(name).value();
        qv::webrtc::gst::FacilityOptions media;
        media.testSource = true;
        media.loopbackOnly = true;
        media.silentPlayback = true;
        m->calls = std::make_unique<CallManager>(m->api.get(), qv::webrtc::gst::createFacility(media), m->clock,
                                                 nullptr, &m->sounds);
        m->calls->setCurrentUser(m->id);
        return m;
    }

    qint64 channelId() { return awaitTask(anyApi().calls.voiceChannels()).front().value("id", qint64(0)); }
    ServerClient& anyApi()
    {
        if (!probe) {
            probe = ServerClient::createWith(server->baseUrl().toString(), probeCookies.path());
            awaitTask(probe->session.registerAccount(QStringLiteral("watcher"), QStringLiteral("watcher@test.example"),
                                                     QStringLiteral("correct horse 1"), QString()));
        }
        return *probe;
    }

    static void join(MeshMember& m, qint64 channel) { awaitTask(m.calls->joinVoiceChannel(Json{{"id", channel}})); }

    // Each member polls on its own, as its once-a-second timer does, only faster: the polls of different
    // members overlap with each other and with the signals they carry. Each member's clock follows the real
    // time so that its own timers (the levels, the connection's limits) run. Until `done` or `limitMs`.
    static bool runUntil(const std::vector<MeshMember*>& members, const std::function<bool()>& done,
                         qint64 limitMs = 20'000, const std::function<void()>& each = {})
    {
        QElapsedTimer timer;
        timer.start();
        qint64 last = 0;
        int step = 0;
        while (!done() && timer.elapsed() < limitMs) {
            for (MeshMember* m : members) {
                if (m->calls->call() && (++step % 2 == 0 || m == members.front()))
                    qv::startDetached(pollIgnoringFailure(*m->calls));
            }
            const qint64 pause = timer.elapsed() + 150;
            while (timer.elapsed() < pause)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const qint64 now = timer.elapsed();
            for (MeshMember* m : members)
                m->clock.advance(now - last);
            last = now;
            if (each)
                each();
        }
        return done();
    }

    static QCoro::Task<void> pollIgnoringFailure(CallManager& calls)
    {
        try {
            co_await calls.pollState();
        } catch (...) {
        }
    }

    static qint64 packetsReceived(MeshMember& m, qint64 from)
    {
        const auto peer = m.calls->peerOf(from);
        if (!peer)
            return -1;
        qint64 packets = 0;
        for (const Json& stat : awaitTask(peer->stats())) {
            if (stat.value("type", Json()) == "inbound-rtp" && stat.value("kind", Json()) == "audio")
                packets += stat.value("packetsReceived", qint64(0));
        }
        return packets;
    }

    // Every member is connected to every other one.
    static bool meshConnected(const std::vector<MeshMember*>& members)
    {
        for (MeshMember* m : members) {
            for (MeshMember* other : members) {
                if (m != other && !isConnectedLabel(m->calls->connectionLabel(other->id)))
                    return false;
            }
        }
        return true;
    }

    static std::string describe(const std::vector<MeshMember*>& members)
    {
        QStringList lines;
        for (MeshMember* m : members) {
            QStringList labels;
            for (MeshMember* other : members) {
                if (m != other)
                    labels << QStringLiteral("%1→%2 %3").arg(m->name, other->name, m->calls->connectionLabel(other->id));
            }
            lines << labels.join(QStringLiteral(", ")) + QStringLiteral(" / error: ")
                    + m->calls->errorText().value_or(QString());
        }
        return lines.join(QStringLiteral("\n")).toStdString();
    }

    // All connected, then audio arrives on every connection in both directions, and nobody shows an error.
    static void expectFullMeshWithAudio(const std::vector<MeshMember*>& members)
    {
        ASSERT_TRUE(runUntil(members, [&] { return meshConnected(members); })) << describe(members);
        std::map<std::pair<qint64, qint64>, qint64> first;
        for (MeshMember* m : members) {
            for (MeshMember* other : members) {
                if (m != other)
                    first[{m->id, other->id}] = packetsReceived(*m, other->id);
            }
        }
        const auto allHear = [&] {
            for (MeshMember* m : members) {
                for (MeshMember* other : members) {
                    if (m != other && packetsReceived(*m, other->id) <= std::max<qint64>(first[{m->id, other->id}], 0))
                        return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(runUntil(members, allHear, 10'000)) << describe(members);
        for (MeshMember* m : members) {
            EXPECT_EQ(m->calls->errorText(), std::nullopt) << m->name.toStdString();
            for (MeshMember* other : members) {
                if (m != other) {
                    EXPECT_EQ(selectedPairTypes(*m, other->id), "local-candidate,remote-candidate");
                }
            }
        }
    }

    // The types of the entries the selected candidate pair names as its local and its remote candidate.
    static std::string selectedPairTypes(MeshMember& m, qint64 other)
    {
        const Json stats = awaitTask(m.calls->peerOf(other)->stats());
        std::map<std::string, std::string> types;
        std::string pair;
        for (const Json& stat : stats) {
            types[stat.value("id", std::string())] = stat.value("type", std::string());
            if (stat.value("type", Json()) == "transport")
                pair = stat.value("selectedCandidatePairId", std::string());
        }
        for (const Json& stat : stats) {
            if (stat.value("id", std::string()) == pair)
                return types[stat.value("localCandidateId", std::string())] + ","
                    + types[stat.value("remoteCandidateId", std::string())];
        }
        return "no selected pair";
    }

    QTemporaryDir data;
    std::unique_ptr<qv::standin::StandinServer> server;
    QTemporaryDir probeCookies;
    std::unique_ptr<ServerClient> probe;
    qint64 serverAheadSecs = 0;
};

// Three members join in the same instant: every offer, answer and candidate crosses the others' polls;
// then they all leave and join again at once.
TEST_F(VoiceMesh, ThreeMembersJoiningAtOnceAllConnect)
{
    auto a = member(QStringLiteral("anna"));
    auto b = member(QStringLiteral("bruno"));
    auto c = member(QStringLiteral("chloe"));
    const qint64 channel = channelId();
    // Joined in the reverse order of their ids, before anyone polls.
    for (MeshMember* m : {c.get(), b.get(), a.get()})
        join(*m, channel);
    expectFullMeshWithAudio({a.get(), b.get(), c.get()});
    // All leave and come back at once: nothing of the first meeting's signals may spoil the second.
    for (MeshMember* m : {a.get(), b.get(), c.get()})
        awaitTask(m->calls->leave());
    for (MeshMember* m : {a.get(), c.get(), b.get()})
        join(*m, channel);
    expectFullMeshWithAudio({a.get(), b.get(), c.get()});
    for (MeshMember* m : {a.get(), b.get(), c.get()})
        awaitTask(m->calls->leave());
}

// The same three members one after the other, each joining while the others are already talking.
TEST_F(VoiceMesh, ThreeMembersJoiningOneAfterTheOtherAllConnect)
{
    auto a = member(QStringLiteral("anna"));
    auto b = member(QStringLiteral("bruno"));
    auto c = member(QStringLiteral("chloe"));
    const qint64 channel = channelId();
    join(*b, channel);
    runUntil({b.get()}, [] { return false; }, 600);
    join(*c, channel);
    ASSERT_TRUE(runUntil({b.get(), c.get()}, [&] { return meshConnected({b.get(), c.get()}); }))
        << describe({b.get(), c.get()});
    join(*a, channel);
    expectFullMeshWithAudio({a.get(), b.get(), c.get()});
    // A member who hangs up leaves the others without an error.
    awaitTask(b->calls->leave());
    EXPECT_TRUE(runUntil({a.get(), c.get()}, [&] { return !a->calls->hasPeer(b->id) && !c->calls->hasPeer(b->id); }));
    runUntil({a.get(), c.get()}, [] { return false; }, 1500);
    EXPECT_TRUE(meshConnected({a.get(), c.get()})) << describe({a.get(), c.get()});
    EXPECT_EQ(a->calls->errorText(), std::nullopt);
    EXPECT_EQ(c->calls->errorText(), std::nullopt);
    awaitTask(a->calls->leave());
    awaitTask(c->calls->leave());
}

// A member's process is killed mid-call: it says nothing. The other shows it disconnected within 5 s, stops
// seeing it speak, and drops it once the server counts it as gone (15 s without a poll).
TEST_F(VoiceMesh, AKilledMemberShowsDisconnectedThenLeaves)
{
    const QString peerProgram = QStringLiteral(QUORVANE_CALL_PEER);
    auto a = member(QStringLiteral("anna"));
    const qint64 channel = channelId();
    join(*a, channel);
    const qint64 bruno = registerAccount(QStringLiteral("bruno"));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(peerProgram, {QStringLiteral("--server"), server->baseUrl().toString(), QStringLiteral("--email"),
                             QStringLiteral("bruno@test.example"), QStringLiteral("--password"),
                             QStringLiteral("correct horse 1"), QStringLiteral("--channel"), QString::number(channel),
                             QStringLiteral("--seconds"), QStringLiteral("120")});
    ASSERT_TRUE(peer.waitForStarted(5000));
    const auto speaking = [&] { return a->calls->isSpeaking(bruno); };
    const bool up = runUntil({a.get()}, [&] { return isConnectedLabel(a->calls->connectionLabel(bruno)) && speaking(); });
    if (!up)
        peer.kill();
    ASSERT_TRUE(up) << a->calls->connectionLabel(bruno).toStdString() << "\n" << peer.readAll().toStdString();

    peer.kill(); // SIGKILL: no goodbye of any kind
    peer.waitForFinished(5000);
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(runUntil({a.get()}, [&] { return a->calls->connectionLabel(bruno) == QStringLiteral("déconnecté"); }, 10'000))
        << a->calls->connectionLabel(bruno).toStdString();
    EXPECT_LE(since.elapsed(), 5000);
    EXPECT_TRUE(runUntil({a.get()}, [&] { return !speaking(); }, 3000));
    EXPECT_TRUE(a->calls->hasPeer(bruno));

    // The server stops counting the silent member; the next poll drops its connection, without an error.
    serverAheadSecs = 16;
    EXPECT_TRUE(runUntil({a.get()}, [&] { return !a->calls->hasPeer(bruno); }, 5000));
    EXPECT_TRUE(a->calls->connectionLabel(bruno).isEmpty());
    EXPECT_EQ(a->calls->errorText(), std::nullopt);
    awaitTask(a->calls->leave());
}

// Relay only, and the relay's address answers nothing: the connection cannot succeed. Each side shows the
// failure on its own, long before the 30 s connect limit.
TEST_F(VoiceMesh, ARelayThatNeverAnswersEndsTheConnectionWithTheFailureText)
{
    QUdpSocket dead; // bound and never read: nothing answers there
    ASSERT_TRUE(dead.bind(QHostAddress::LocalHost, 0));
    startServer({{QStringLiteral("turn:127.0.0.1:%1?transport=tcp").arg(dead.localPort()), QStringLiteral("relay"),
                  QStringLiteral("secret")}});
    auto a = member(QStringLiteral("anna"));
    auto b = member(QStringLiteral("bruno"));
    a->calls->setForceRelayForTest(true);
    b->calls->setForceRelayForTest(true);
    const qint64 channel = channelId();
    join(*a, channel);
    join(*b, channel);
    const auto failed = [&] {
        return a->calls->connectionLabel(b->id) == QStringLiteral("échec") && a->calls->errorText() == peerFailure
            && b->calls->connectionLabel(a->id) == QStringLiteral("échec") && b->calls->errorText() == peerFailure;
    };
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(runUntil({a.get(), b.get()}, failed, 25'000)) << describe({a.get(), b.get()});
    EXPECT_LT(since.elapsed(), 25'000);
    EXPECT_FALSE(meshConnected({a.get(), b.get()}));
    // The error does not outlive the call.
    awaitTask(a->calls->leave());
    EXPECT_EQ(a->calls->errorText(), std::nullopt);
    awaitTask(b->calls->leave());
}

} // namespace
