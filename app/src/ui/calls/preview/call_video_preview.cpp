// Draws the call video to PNG files, from a real call: two members of a stand-in on 127.0.0.1 call each
// other on the GStreamer facility with test-pattern cameras; the first shares a plain-coloured X11 window.
//   DISPLAY=:64 QT_QPA_PLATFORM=xcb quorvane_call_video_preview [--palette midnight] [--out-dir DIR] [--prefix s5-33-video-]
// Needs an X display for the shared window (an Xvfb, 1280x900), and Qt drawing there: the offscreen
// platform's software scene graph draws no video. Without a display the share is left out. Pages: the second
// member's dock (the share with the camera inset, the own mirrored camera), the enlarged share, and the
// screen-share picker. Test infrastructure, not part of the application.
#include "core/fake_clock.h"
#include "models/qv_room.h"
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/media/audio_player.h"
#include "services/media/media_engine_gst.h"
#include "services/sounds/sound_service.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "standin_server/standin_server.h"
#include "ui/calls/call_overlays.h"
#include "ui/calls/screen_share_picker.h"
#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

namespace {

using qv::Json;

// The incoming call rings through a player: this one accepts everything and plays nothing.
class PreviewMutePlayer final : public qv::media::AudioPlayer
{
public:
    QCoro::Task<void> setReleaseMode(qv::media::AudioReleaseMode) override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> setSource(qv::media::AudioSource) override { co_return; }
    QCoro::Task<void> play(qv::media::AudioSource, qint64) override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<std::optional<qint64>> durationUs() override { co_return std::nullopt; }
    QCoro::Task<void> dispose() override { co_return; }
};

class PreviewSilence final : public SoundService
{
public:
    PreviewSilence()
        : SoundService(QString(), [] { return true; },
                       [] { return qv::media::AudioPlayerPtr(std::make_shared<PreviewMutePlayer>()); })
    {
    }
    QCoro::Task<void> play(QvSound, bool) override { co_return; }
};

struct PreviewMember
{
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
    qv::FakeClock clock;
    PreviewSilence sounds;
    std::unique_ptr<CallManager> calls;
    qint64 id = 0;
};

std::unique_ptr<PreviewMember> previewMember(qv::standin::StandinServer& server, const QString& name)
{
    auto m = std::make_unique<PreviewMember>();
    m->api = ServerClient::createWith(server.baseUrl().toString(), m->cookies.path());
    QCoro::waitFor(m->api->session.registerAccount(name, name + QStringLiteral("@preview.example"),
                                            QStringLiteral("correct horse 1"), QString()));
    m->id = server.service().userIdByUsername(name).value();
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    m->calls = std::make_unique<CallManager>(m->api.get(), qv::webrtc::gst::createFacility(media), m->clock, nullptr,
                                             &m->sounds);
    m->calls->setCurrentUser(m->id);
    m->calls->selectVideoQuality(QStringLiteral("eco"));
    return m;
}

// Polls both members (the state poll carries the signals) until `done` or 20 s.
bool exchange(PreviewMember& a, PreviewMember& b, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20'000) {
        QCoro::waitFor(a.calls->pollState());
        QCoro::waitFor(b.calls->pollState());
        const qint64 pause = timer.elapsed() + 100;
        while (timer.elapsed() < pause)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A mapped window filled with one colour, the thing shared.
quint32 colouredWindow(xcb_connection_t* connection, const char* name, quint32 rgb)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t id = xcb_generate_id(connection);
    const uint32_t values[] = {rgb};
    // Away from the preview's own windows (top left): a covered part would be captured black.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(screen->width_in_pixels - 380),
                      int16_t(screen->height_in_pixels - 260), 360, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(name)), name);
    xcb_map_window(connection, id);
    xcb_flush(connection);
    return id;
}

int grab(const QString& body, const QString& file, QSize size, const QString& palette, QObject* model = nullptr)
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("screenModel"), model);
    const QByteArray page = "import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Calls\nRectangle {\n"
                            "    color: QvTheme.palette.background\n" + body.toUtf8() + "\n}\n";
    qv::ui::PreviewPage preview{page, QStringLiteral("call-video-preview"), size, palette};
    // Frames reach the video sinks through the event loop: enough rounds for several of them.
    preview.settleRounds = 30;
    preview.roundPauseMs = 30;
    return qv::ui::grabPreviewPage(engine, preview, file);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The media engine is linked into this program.
    qv::media::installMediaEngine(&qv::media::gstMediaEngine());
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("palette"), QStringLiteral("Palette."), QStringLiteral("name"), QStringLiteral("midnight")},
                       {QStringLiteral("out-dir"), QStringLiteral("Folder."), QStringLiteral("dir"), QStringLiteral(".")},
                       {QStringLiteral("prefix"), QStringLiteral("File prefix."), QStringLiteral("text"),
                        QStringLiteral("call-video-")}});
    parser.process(app);
    const QString palette = parser.value(QStringLiteral("palette"));
    const QDir out(parser.value(QStringLiteral("out-dir")));
    const QString prefix = parser.value(QStringLiteral("prefix"));

    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    if (!server.listenLoopback(0))
        return 1;
    auto a = previewMember(server, QStringLiteral("camille"));
    auto b = previewMember(server, QStringLiteral("noah"));
    const qint64 conversation = server.service().createPrivateRoom({a->id, b->id});
    QCoro::waitFor(a->calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")), QStringLiteral("video")));
    b->calls->beginIncomingPolling();
    QElapsedTimer ring;
    ring.start();
    while (!b->calls->incomingCall() && ring.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoro::waitFor(b->calls->acceptIncoming());
    exchange(*a, *b, [&] { return b->calls->connectionLabel(a->id) == QStringLiteral("connecté"); });

    xcb_connection_t* display = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(display)) {
        const quint32 window = colouredWindow(display, "Plan du projet", 0x2E7D5B);
        QCoro::waitFor(a->calls->toggleScreenShare(QStringLiteral("window:%1").arg(window)));
    }
    exchange(*a, *b, [&] {
        const auto camera = b->calls->videoRendererFor(a->id);
        const auto screen = b->calls->screenRendererFor(a->id);
        return camera && camera->frames() > 10 && (!a->calls->screenSharing() || (screen && screen->frames() > 10));
    });

    CallOverlaySources sources;
    sources.calls = b->calls.get();
    CallOverlays::instance().configure(sources);
    int failures = 0;
    failures += grab(QStringLiteral("CallDock { x: 20; y: 20; view: CallOverlays.dock(1280, 820, false, false) }"),
                     out.filePath(prefix + QStringLiteral("dock.png")), QSize(700, 420), palette);
    failures += grab(QStringLiteral("CallVideoView { anchors.fill: parent; userId: %1; screen: true; fit: true }").arg(a->id),
                     out.filePath(prefix + QStringLiteral("share.png")), QSize(640, 400), palette);
    ScreenSharePickerModel picker({{QStringLiteral("screen:DP-1"), QStringLiteral("DP-1"), true},
                                   {QStringLiteral("screen:HDMI-1"), QStringLiteral("HDMI-1"), true},
                                   {QStringLiteral("window:1"), QStringLiteral("Plan du projet"), false},
                                   {QStringLiteral("window:2"), QStringLiteral("  "), false}});
    failures += grab(QStringLiteral("ScreenSharePickerDialog { x: 20; y: 20; model: screenModel; windowWidth: 900; windowHeight: 640 }"),
                     out.filePath(prefix + QStringLiteral("picker.png")), QSize(900, 640), palette, &picker);
    CallOverlays::instance().configure(CallOverlaySources());
    QCoro::waitFor(a->calls->leave());
    if (!xcb_connection_has_error(display))
        xcb_disconnect(display);
    for (const char* page : {"dock", "share", "picker"})
        std::printf("%s\n", qPrintable(out.filePath(prefix + QString::fromLatin1(page) + QStringLiteral(".png"))));
    return failures;
}
