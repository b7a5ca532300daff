// Draws the call dock and the quality details of a live call to PNG files:
//   quorvane_call_audio_preview [--palette midnight] [--out-dir DIR] [--prefix s5-]
// Two members call each other through a stand-in server on 127.0.0.1 with the GStreamer facility's test
// sources (camille sends a tone, noah silence; nothing is played): noah's dock shows camille speaking and his
// volume for her, the quality details show the measured figures, and camille's details show her own level.
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/media/audio_player.h"
#include "services/media/media_engine_gst.h"
#include "services/sounds/sound_service.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "standin_server/standin_server.h"

#include "core/clock.h"
#include "core/detached_task.h"
#include "models/qv_room.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/preference_file.h"
#include "ui/calls/call_overlays.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/calls/preview/calls_preview_tool.h"
#include "ui/foundation/preview/preview_page.h"
#include "ui/foundation/system_animation_setting.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using qv::Json;

// Stands in for the sound service of both members. Overriding play() with a coroutine that
// finishes at once keeps event sounds quiet while callers can still await it; the base class keeps
// working audio players.
class QuietSounds final : public SoundService
{
public:
    // The ringtone's players are the platform's (Qt Multimedia over GStreamer: no sound card needed).
    QuietSounds() : SoundService(QString(), [] { return true; }, qv::media::systemAudioPlayers()) {}
    QCoro::Task<void> play(QvSound, bool) override { co_return; }
};

// One member with all that its call manager points to. Members are destroyed in reverse order, so
// calls goes first, while the api and sounds it was given by raw pointer still exist, and the
// cookie folder goes last. Keep this order when adding fields.
struct PreviewMember
{
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api;
    QuietSounds sounds;
    std::unique_ptr<CallManager> calls;
    qint64 id = 0;
};

// These three are filled in by main() from the command line tool before the first picture; grab()
// reads them for the theme and the file name.
QString palette;
QDir out;
QString prefix;

// Runs the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, qint64 ms)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most 50 ms, so the limit can be overrun slightly. A
    // condition that already holds returns without running the loop.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked again after the loop, so a condition met during the last pass still counts. The
    // predicate therefore runs several times and must be repeatable.
    return done();
}

std::unique_ptr<PreviewMember> joinAs(qv::standin::StandinServer& server, const QString& name, bool silent)
{
    auto m = std::make_unique<PreviewMember>();
    m->api = ServerClient::createWith(server.baseUrl().toString(), m->cookies.path());
    // Blocks until the registration has ended, since the next step looks the new account up by
    // name and takes its id with value().
    QCoro::waitFor(m->api->session.registerAccount(name, name + QStringLiteral("@test.example"),
                                                   QStringLiteral("correct horse 1"), QString()));
    m->id = server.service().userIdByUsername(name).value();
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.testSilence = silent;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    m->calls = std::make_unique<CallManager>(m->api.get(), qv::webrtc::gst::createFacility(media),
                                             qv::Clock::system(), nullptr, &m->sounds);
    m->calls->setCurrentUser(m->id);
    return m;
}

// Puts the QML body inside a Rectangle, so the body may begin with the rectangle's own properties,
// such as its width and height. The result is added to the caller's failure count, where 0 means
// the picture was made.
int grab(const QString& body, const QVariantMap& data, const QString& state, QSize size)
{
    QQmlEngine engine;
    // Set before the page is loaded, so that its bindings find screenData at their first
    // evaluation.
    engine.rootContext()->setContextProperty(QStringLiteral("screenData"), data);
    const QByteArray page = "import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Calls\nRectangle {\n"
                            "    color: QvTheme.palette.background\n" + body.toUtf8() + "\n}\n";
    qv::ui::PreviewPage preview{page, QStringLiteral("call-audio-preview"), size, palette};
    preview.settleRounds = 8;
    preview.roundPauseMs = 10;
    return qv::ui::grabPreviewPage(engine, preview, out.filePath(prefix + state + QStringLiteral(".png")));
}

// Draws the dock and then the quality details from one member's side. The overlays are a single
// shared object, so they are pointed at this member's manager before dock() is read.
int grabViewOf(CallManager& calls, const QString& dockState, const QString& detailsState)
{
    CallOverlaySources sources;
    sources.calls = &calls;
    CallOverlays::instance().configure(sources);
    int failures = grab(QStringLiteral("width: 1280; height: 820\n"
                                       "    CallDock { view: screenData; anchors { right: parent.right; bottom: parent.bottom; margins: 16 } }"),
                        CallOverlays::instance().dock(1280, 820, false, false), dockState, QSize(1280, 820));
    // The details open by a click on the chip. The timer sends it once, 1 ms after the page
    // starts, and the settle rounds in grab() leave time for it.
    failures += grab(QStringLiteral("CallQualityIndicator { id: chip; x: 20; y: 20\n"
                                    "        Timer { running: true; interval: 1; onTriggered: chip.clicked() } }"),
                     {}, detailsState, QSize(520, 720));
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plugin when it is
    // constructed.
    qv::ui::previewOffscreenByDefault();
    // Qt Multimedia reads this variable when it loads its backend, so it is set before anything
    // can use audio.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QGuiApplication app(argc, argv);
    // The media engine is linked into this program.
    qv::media::installMediaEngine(&qv::media::gstMediaEngine());
    qv::ui::CallsPreviewTool tool(app, QStringLiteral("s5-"));
    palette = tool.palette;
    out = tool.out;
    prefix = tool.prefix;

    // Declared before the server so that the folder outlives it; the members come later still and
    // are destroyed before the server they talk to.
    QTemporaryDir data;
    qv::standin::StandinOptions options;
    options.dataDir = data.path();
    options.passwordIterations = 1000;
    qv::standin::StandinServer server(options);
    // Port 0 lets the system choose a free port, so parallel runs don't collide; a returned 0
    // means that listening failed.
    if (server.listenLoopback(0) == 0) {
        std::fprintf(stderr, "no loopback port for the stand-in\n");
        return 1;
    }
    auto camille = joinAs(server, QStringLiteral("camille"), false);
    auto noah = joinAs(server, QStringLiteral("noah"), true);
    const qint64 conversation = server.service().createPrivateRoom({camille->id, noah->id});
    QCoro::waitFor(camille->calls->start(QvRoom::fromJson(Json{{"id", conversation}}, QStringLiteral("private")),
                                         QStringLiteral("audio")));
    // Noah only learns of the call by polling, so the event loop has to run until it shows up.
    // After 10 s without a ring there is nothing to draw and the program ends with 1.
    noah->calls->beginIncomingPolling();
    if (!waitFor([&] { return noah->calls->incomingCall().has_value(); }, 10'000)) {
        std::fprintf(stderr, "the call did not ring\n");
        return 1;
    }
    QCoro::waitFor(noah->calls->acceptIncoming());
    // Connected, camille heard speaking, and two quality inspections (3 s apart) measured.
    const bool live = waitFor([&] {
        return noah->calls->isSpeaking(camille->id) && noah->calls->quality().measuredPeerCount > 0
            && noah->calls->quality().outgoingPackets.has_value() && camille->calls->diagnosticCaptureLevel();
    }, 20'000);
    std::printf("speaking: %d, measured: %d\n", int(noah->calls->isSpeaking(camille->id)),
                noah->calls->quality().measuredPeerCount);
    // Set before noah's pictures are taken, so that his dock already has the volume of 0.5 for
    // camille.
    QCoro::waitFor(noah->calls->setRemoteVolume(camille->id, 0.5));
    int failures = live ? 0 : 1;
    failures += grabViewOf(*noah->calls, QStringLiteral("38-speaking-ring"), QStringLiteral("33-audio-quality-received"));
    failures += grabViewOf(*camille->calls, QStringLiteral("38-own-speaking"), QStringLiteral("33-audio-quality-sent"));
    // The overlays hold a raw pointer to camille's manager, so it is cleared before the managers
    // are destroyed at the end of main().
    CallOverlays::instance().configure({});
    QCoro::waitFor(camille->calls->leave());
    // The condition never holds, so this simply runs the event loop for 500 ms and lets work left
    // over from the hang-up finish before teardown.
    waitFor([] { return false; }, 500);
    return failures == 0 ? 0 : 1;
}
