// Video between two call engines on the GStreamer facility, over the stand-in on 127.0.0.1: the test
// pattern camera reaches the other member's renderer at the chosen quality, a camera turned on during an
// audio call arrives after the renegotiation, and a shared X11 window (a private Xvfb) arrives with its own
// colour and switches to another window without a new negotiation.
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
#include "ui/calls/call_overlays.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

namespace {

using qv::Json;

struct VideoMember
{
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
    qv::FakeClock clock;
    qv::test::SilentSounds sounds;
    std::unique_ptr<CallManager> calls;
    qint64 id = 0;
};

// A sink bound to a renderer for as long as the test looks at it.
struct Screen
{
    QVideoSink sink;
    std::shared_ptr<qv::webrtc::VideoRenderer> renderer;
    void show(std::shared_ptr<qv::webrtc::VideoRenderer> next)
    {
        if (renderer == next)
            return;
        if (renderer)
            renderer->removeSink(&sink);
        renderer = std::move(next);
        if (renderer)
            renderer->addSink(&sink);
    }
    ~Screen() { show(nullptr); }
    // RGBA of the frame's centre.
    QColor centre()
    {
        QVideoFrame frame = sink.videoFrame();
        if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
            return {};
        const uchar* pixel = frame.bits(0) + (frame.height() / 2) * frame.bytesPerLine(0) + (frame.width() / 2) * 4;
        const QColor colour(pixel[0], pixel[1], pixel[2]);
        frame.unmap();
        return colour;
    }
};

bool near(const QColor& seen, const QColor& wanted)
{
    return seen.isValid() && std::abs(seen.red() - wanted.red()) < 48 && std::abs(seen.green() - wanted.green()) < 48
        && std::abs(seen.blue() - wanted.blue()) < 48;
}

class RealVideo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv::standin::StandinOptions options;
        options.dataDir = data.path();
        options.passwordIterations = 1000;
        server = std::make_unique<qv::standin::StandinServer>(options);
        ASSERT_NE(server->listenLoopback(0), 0);
    }

    std::unique_ptr<VideoMember> member(const QString& name)
    {
        auto m = std::make_unique<VideoMember>();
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
        m->calls->selectVideoQuality(QStringLiteral("eco"));
        return m;
    }

    void callAndAnswer(VideoMember& a, VideoMember& b, const QString& mediaType)
    {
        const qint64 conversation = server->service().createPrivateRoom({a.id, b.id});
        awaitTask(a.calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), mediaType));
        b.calls->beginIncomingPolling();
        QElapsedTimer timer;
        timer.start();
        while (!b.calls->incomingCall() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(b.calls->incomingCall());
        awaitTask(b.calls->acceptIncoming());
    }

    // Polls both members until `done` holds or 20 s have passed.
    static bool exchangeUntil(VideoMember& a, VideoMember& b, const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20'000) {
            awaitTask(a.calls->pollState());
            awaitTask(b.calls->pollState());
            const qint64 pause = timer.elapsed() + 100;
            while (timer.elapsed() < pause)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    static bool connected(VideoMember& a, VideoMember& b)
    {
        return exchangeUntil(a, b, [&] {
            return a.calls->connectionLabel(b.id) == QStringLiteral("connecté")
                && b.calls->connectionLabel(a.id) == QStringLiteral("connecté");
        });
    }

    // `screen` shows `from`'s camera (or share) as `viewer` receives it, once `frames` more have arrived.
    static bool receives(VideoMember& viewer, VideoMember& from, Screen& screen, bool share, quint64 frames = 5)
    {
        std::optional<quint64> start;
        return exchangeUntil(viewer, from, [&] {
            screen.show(share ? viewer.calls->screenRendererFor(from.id) : viewer.calls->videoRendererFor(from.id));
            if (!screen.renderer)
                return false;
            if (!start)
                start = screen.renderer->frames();
            return screen.renderer->frames() >= *start + frames && screen.sink.videoFrame().isValid();
        });
    }

    QTemporaryDir data;
    std::unique_ptr<qv::standin::StandinServer> server;
};

TEST_F(RealVideo, AVideoCallShowsEachCameraToTheOtherAtTheChosenQuality)
{
    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"));
    callAndAnswer(*a, *b, QStringLiteral("video"));
    Screen atB;
    Screen atA;
    ASSERT_TRUE(receives(*b, *a, atB, false)) << "B: " << b->calls->errorText().value_or(QString()).toStdString();
    ASSERT_TRUE(receives(*a, *b, atA, false)) << "A: " << a->calls->errorText().value_or(QString()).toStdString();
    EXPECT_EQ(atB.sink.videoFrame().size(), QSize(640, 360));
    // The own preview is the camera's own renderer, fed without any connection.
    Screen own;
    own.show(a->calls->videoRendererFor(a->id));
    ASSERT_TRUE(own.renderer);
    EXPECT_TRUE(exchangeUntil(*a, *b, [&] { return own.sink.videoFrame().isValid(); }));

    // The call's quality is measured on its audio although one bundled connection carries both: the audio
    // statistics are not filed as video (the chip stayed "Qualité en attente" for video calls).
    EXPECT_TRUE(exchangeUntil(*a, *b, [&] {
        a->clock.advance(CallManager::statePollMs);
        const CallQualitySnapshot quality = a->calls->quality();
        return quality.measuredPeerCount == 1 && quality.jitterMs && quality.outgoingPackets.value_or(0) > 0;
    })) << "grade " << int(a->calls->quality().grade);
    awaitTask(a->calls->leave());
}

TEST_F(RealVideo, ACameraTurnedOnInAnAudioCallArrivesAfterTheRenegotiation)
{
    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"));
    callAndAnswer(*a, *b, QStringLiteral("audio"));
    ASSERT_TRUE(connected(*a, *b));
    EXPECT_FALSE(b->calls->videoRendererFor(a->id));
    awaitTask(a->calls->toggleCamera());
    ASSERT_TRUE(a->calls->cameraEnabled());
    Screen atB;
    EXPECT_TRUE(receives(*b, *a, atB, false));
    awaitTask(a->calls->leave());
}

// A camera switched off sends no more frames: the other member's tile goes back to the avatar instead of
// holding the last picture, and shows the video again once the camera is back on.
TEST_F(RealVideo, ACameraSwitchedOffTakesTheOtherMembersTileBackToTheAvatar)
{
    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"));
    callAndAnswer(*a, *b, QStringLiteral("video"));
    qv::FakeClock screenClock;
    CallOverlays overlays(screenClock);
    CallOverlaySources sources;
    sources.calls = b->calls.get();
    overlays.configure(sources);
    const auto tileOfA = [&] {
        for (const QVariant& tile : overlays.dock(1000, 800, false, false).value(QStringLiteral("tiles")).toList()) {
            if (tile.toMap().value(QStringLiteral("userId")).toLongLong() == a->id)
                return tile.toMap().value(QStringLiteral("layer")).toString();
        }
        return QString();
    };
    // The level passes (which watch the received video) on both clocks, and the polls, until `layer` shows.
    const auto tileBecomes = [&](const QString& layer) {
        QElapsedTimer timer;
        timer.start();
        for (int step = 1; tileOfA() != layer && timer.elapsed() < 20'000; ++step) {
            a->clock.advance(CallManager::levelRefreshMs);
            b->clock.advance(CallManager::levelRefreshMs);
            if (step % 5 == 0) {
                awaitTask(a->calls->pollState());
                awaitTask(b->calls->pollState());
            }
            const qint64 pause = timer.elapsed() + 60;
            while (timer.elapsed() < pause)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return tileOfA() == layer;
    };
    ASSERT_TRUE(tileBecomes(QStringLiteral("video"))) << tileOfA().toStdString();
    awaitTask(a->calls->toggleCamera());
    ASSERT_FALSE(a->calls->cameraEnabled());
    EXPECT_TRUE(tileBecomes(QStringLiteral("avatar"))) << tileOfA().toStdString();
    // The renderer stays: only its frames stopped.
    EXPECT_TRUE(b->calls->videoRendererFor(a->id));
    awaitTask(a->calls->toggleCamera());
    EXPECT_TRUE(tileBecomes(QStringLiteral("video"))) << tileOfA().toStdString();
    awaitTask(a->calls->leave());
}

// A private X server on one of the displays kept for these runs, and plain-coloured windows on it.
class XDisplay
{
public:
    XDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int number : {64, 65, 66}) {
            const QString name = QStringLiteral(":%1").arg(number);
            // Another run's server holds it: connecting would reach that one.
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            _server.start(xvfb, {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!_server.waitForStarted(3000))
                continue;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 3000 && _server.state() == QProcess::Running) {
                _connection = xcb_connect(name.toLatin1().constData(), nullptr);
                if (!xcb_connection_has_error(_connection))
                    break;
                xcb_disconnect(_connection);
                _connection = nullptr;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            if (_connection) {
                _previous = qgetenv("DISPLAY");
                qputenv("DISPLAY", name.toLatin1());
                return;
            }
            _server.kill();
            _server.waitForFinished(2000);
        }
    }
    ~XDisplay()
    {
        if (_connection) {
            xcb_disconnect(_connection);
            qputenv("DISPLAY", _previous);
        }
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            _server.waitForFinished(3000);
        }
    }
    bool ready() const { return _connection != nullptr; }

    // A mapped top-level window filled with `rgb`, named `name`; its X11 id.
    quint32 window(const char* name, quint32 rgb, int x)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        const xcb_window_t id = xcb_generate_id(_connection);
        const uint32_t values[] = {rgb};
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(x), 40, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(name)), name);
        xcb_map_window(_connection, id);
        xcb_flush(_connection);
        return id;
    }

private:
    QProcess _server;
    xcb_connection_t* _connection = nullptr;
    QByteArray _previous;
};

TEST_F(RealVideo, ASharedWindowArrivesWithItsColourAndSwitchesWithoutANewNegotiation)
{
    XDisplay display;
    if (!display.ready())
        GTEST_SKIP() << "Xvfb is not installed or no display of :64 to :66 is free: the window share test does not run";
    const quint32 red = display.window("Tableau rouge", 0xD02020, 20);
    const quint32 blue = display.window("Tableau bleu", 0x2040D0, 300);

    auto a = member(QStringLiteral("alice"));
    auto b = member(QStringLiteral("bob"));
    const auto sources = awaitTask(a->calls->availableScreenShareSources());
    QStringList listed;
    for (const auto& source : sources)
        listed << (source.screen ? QStringLiteral("S:") : QStringLiteral("W:")) + source.name;
    // The display first, then the windows by name.
    ASSERT_EQ(listed.size(), 3) << listed.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("S:")));
    EXPECT_EQ(listed.mid(1), (QStringList{QStringLiteral("W:Tableau bleu"), QStringLiteral("W:Tableau rouge")}));

    callAndAnswer(*a, *b, QStringLiteral("audio"));
    ASSERT_TRUE(connected(*a, *b));
    awaitTask(a->calls->toggleScreenShare(QStringLiteral("window:%1").arg(red)));
    ASSERT_TRUE(a->calls->screenSharing());
    Screen atB;
    ASSERT_TRUE(receives(*b, *a, atB, true)) << "B: " << b->calls->errorText().value_or(QString()).toStdString() << " received "
        << b->calls->peerOf(a->id)->remoteVideoStreams().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(atB.sink.videoFrame().size(), QSize(200, 150));
    // The share is told apart from a camera by its announced stream.
    EXPECT_FALSE(b->calls->videoRendererFor(a->id));
    EXPECT_TRUE(exchangeUntil(*a, *b, [&] { return near(atB.centre(), QColor(0xD0, 0x20, 0x20)); })) << atB.centre().name().toStdString();

    // The share switches to the other window on the same sender: the same renderer turns blue.
    const auto renderer = atB.renderer;
    awaitTask(a->calls->toggleScreenShare(QStringLiteral("window:%1").arg(blue)));
    EXPECT_TRUE(exchangeUntil(*a, *b, [&] { return near(atB.centre(), QColor(0x20, 0x40, 0xD0)); })) << atB.centre().name().toStdString();
    EXPECT_EQ(b->calls->screenRendererFor(a->id), renderer);

    // A press without a source stops the share.
    awaitTask(a->calls->toggleScreenShare());
    EXPECT_FALSE(a->calls->screenSharing());
    awaitTask(a->calls->leave());
}

} // namespace
