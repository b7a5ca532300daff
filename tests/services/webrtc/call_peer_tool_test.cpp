// quorvane_call_peer, the demo member without a window, run as members run it: it answers a call of an engine
// in this process through the stand-in and plays its first soundboard clip with its own media engine; the
// engine's member is told and plays the clip too.
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "standin_server/standin_server.h"

#include "core/fake_clock.h"
#include "models/qv_room.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/silent_sounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using qv::Json;

TEST(CallPeerTool, TheSoundboardPlaysItsFirstClipInTheCall)
{
    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    ASSERT_NE(server.listenLoopback(0), 0);
    const QString base = server.baseUrl().toString();
    QTemporaryDir aliceCookies;
    QTemporaryDir bobCookies;
    auto alice = ServerClient::createWith(base, aliceCookies.path());
    auto bob = ServerClient::createWith(base, bobCookies.path());
    const QString password = QStringLiteral("correct horse 1");
    awaitTask(alice->session.registerAccount(QStringLiteral("alice"), QStringLiteral("alice@test.example"), password, QString()));
    awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"), password, QString()));
    const qint64 aliceId = server.service().userIdByUsername(QStringLiteral("alice")).value();
    const qint64 bobId = server.service().userIdByUsername(QStringLiteral("bob")).value();
    QFile clip(QStringLiteral(QUORVANE_DEMO_SOUNDS "/bravo.ogg"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    server.service().addSoundboardSound(bobId, QStringLiteral("Bravo"), clip.readAll(), 889);
    const qint64 conversation = server.service().createPrivateRoom({aliceId, bobId});

    // Bob is the tool: it signs in and waits for a call; its clips play into a null sink.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVANE_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    QObject::connect(&tool, &QProcess::readyRead, [&] { output += QString::fromUtf8(tool.readAll()); });
    tool.start(QStringLiteral(QUORVANE_CALL_PEER),
               {QStringLiteral("--server"), base, QStringLiteral("--email"), QStringLiteral("bob@test.example"),
                QStringLiteral("--password"), password, QStringLiteral("--soundboard"), QStringLiteral("1"),
                QStringLiteral("--seconds"), QStringLiteral("120")});
    const auto stopTool = qScopeGuard([&] {
        tool.kill();
        tool.waitForFinished(10'000);
    });
    const auto waitFor = [&](const QDeadlineTimer& deadline, const std::function<bool()>& done) {
        while (!done() && !deadline.hasExpired() && tool.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return done();
    };
    ASSERT_TRUE(waitFor(QDeadlineTimer(30'000), [&] { return output.contains(QStringLiteral("waiting for a call")); }))
        << output.toStdString();

    qv::FakeClock clock;
    qv::test::SilentSounds sounds;
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    CallManager calls(alice.get(), qv::webrtc::gst::createFacility(media), clock, nullptr, &sounds);
    calls.setCurrentUser(aliceId);
    calls.setMediaBase([url = server.baseUrl()] { return url; });
    calls.setSoundboardPlayers(qv::test::silentAudioPlayers());
    awaitTask(calls.start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), QStringLiteral("audio")));

    // The tool answers, plays its clip (with its own players: no "soundboard: …" failure) and tells Alice, who
    // plays it as Bob's.
    bool heard = false;
    const bool played = waitFor(QDeadlineTimer(60'000), [&] {
        awaitTask(calls.pollState());
        heard = heard || calls.isPlayingSoundboard(bobId);
        return heard && output.contains(QStringLiteral("played Bravo"));
    });
    EXPECT_TRUE(played) << "heard by Alice: " << heard << "; the tool said:\n" << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("soundboard:"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("media engine missing"))) << output.toStdString();
    awaitTask(calls.leave());
}

} // namespace
