// quorvane_call_peer: a demo member without a window. It signs in to a loopback server and places a call in
// a conversation, answers the first incoming call or joins a voice channel, sends a test tone, plays its first
// soundboard sound at a set pace if asked, turns a test pattern camera on and shares a window if asked,
// reports the state of its connections (the members whose clips it hears, the video frames it receives)
// every second and leaves after the given time.
#include "core/clock.h"
#include "core/detached_task.h"
#include "core/log.h"
#include "core/strict_url.h"
#include "models/qv_room.h"
#include "services/api/server_client.h"
#include "services/calls/call_manager.h"
#include "services/media/audio_player.h"
#include "services/media/media_engine_gst.h"
#include "services/sounds/sound_service.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// A player that accepts everything and makes no sound: the service's ringtone expects a real player.
class SilentPlayer final : public qv::media::AudioPlayer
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

// The peer plays no application sound, and its incoming calls ring silently.
class NoSounds final : public SoundService
{
public:
    NoSounds()
        : SoundService(QString(), [] { return true; },
                       [] { return qv::media::AudioPlayerPtr(std::make_shared<SilentPlayer>()); })
    {
    }
    QCoro::Task<void> play(QvSound, bool) override { co_return; }
};

QCoro::Task<void> run(QCommandLineParser& parser, ServerClient& api, CallManager& calls, QTextStream& out)
{
    const QvUser member = co_await api.session.login(parser.value(QStringLiteral("email")),
                                                     parser.value(QStringLiteral("password")), false);
    calls.setCurrentUser(member.id());
    out << "signed in as " << member.username() << Qt::endl;
    if (parser.isSet(QStringLiteral("conversation"))) {
        qv::Json conversation = qv::Json::object();
        conversation["id"] = parser.value(QStringLiteral("conversation")).toLongLong();
        const QvRoom room = QvRoom::fromJson(conversation, QStringLiteral("private"));
        co_await calls.start(room, QStringLiteral("audio"));
        out << "calling" << Qt::endl;
    } else if (parser.isSet(QStringLiteral("channel"))) {
        qv::Json channel = qv::Json::object();
        channel["id"] = parser.value(QStringLiteral("channel")).toLongLong();
        co_await calls.joinVoiceChannel(std::move(channel));
        out << "joined " << calls.title() << Qt::endl;
    } else {
        calls.beginIncomingPolling();
        out << "waiting for a call" << Qt::endl;
        while (!calls.incomingCall())
            co_await qv::Clock::system().sleep(200);
        co_await calls.acceptIncoming();
        out << "answered" << Qt::endl;
    }
    // ---- call video: the test pattern camera and a shared window ----
    if (parser.isSet(QStringLiteral("camera")) && !calls.cameraEnabled()) {
        co_await calls.toggleCamera();
        out << "camera on" << Qt::endl;
    }
    if (parser.isSet(QStringLiteral("share-window"))) {
        const QString wanted = parser.value(QStringLiteral("share-window"));
        std::optional<QString> source;
        for (const auto& entry : co_await calls.availableScreenShareSources()) {
            if (!entry.screen && entry.name == wanted)
                source = entry.id;
        }
        if (!source) {
            out << "no window named " << wanted << Qt::endl;
        } else {
            co_await calls.toggleScreenShare(*source);
            out << "sharing " << wanted << Qt::endl;
        }
    }
    // ---- end call video ----
    if (!parser.isSet(QStringLiteral("soundboard")))
        co_return;
    const qint64 pace = std::max(1, parser.value(QStringLiteral("soundboard")).toInt()) * 1000LL;
    const auto sounds = co_await api.calls.soundboardSounds();
    if (sounds.empty()) {
        out << "no soundboard sound to play" << Qt::endl;
        co_return;
    }
    while (calls.call()) {
        co_await qv::Clock::system().sleep(pace);
        try {
            co_await calls.playSoundboardSound(sounds.front());
            out << "played " << qv::toQString(sounds.front().value("label", qv::Json(""))) << Qt::endl;
        } catch (const CallException& error) {
            out << "soundboard: " << error.message() << Qt::endl;
        } catch (const std::exception& error) {
            out << "soundboard: " << error.what() << Qt::endl;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A demo member that calls, answers or joins without a window."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("server"), QStringLiteral("The loopback server's address."), QStringLiteral("url"),
         QStringLiteral("http://127.0.0.1:8765/")},
        {QStringLiteral("email"), QStringLiteral("The member's e-mail."), QStringLiteral("email")},
        {QStringLiteral("password"), QStringLiteral("The member's password."), QStringLiteral("password")},
        {QStringLiteral("conversation"), QStringLiteral("Calls in this private conversation."), QStringLiteral("id")},
        {QStringLiteral("channel"), QStringLiteral("Joins this voice channel."), QStringLiteral("id")},
        {QStringLiteral("seconds"), QStringLiteral("Leaves after this many seconds."), QStringLiteral("seconds"),
         QStringLiteral("60")},
        {QStringLiteral("soundboard"), QStringLiteral("Plays the member's first soundboard sound this often."),
         QStringLiteral("seconds")},
        // ---- call video ----
        {QStringLiteral("camera"), QStringLiteral("Turns the camera (a test pattern) on once in the call.")},
        {QStringLiteral("share-window"), QStringLiteral("Shares the X11 window of this name once in the call."),
         QStringLiteral("name")},
        // ---- end call video ----
        // Call audio: what the test microphone sends, and the levels the member measures.
        {QStringLiteral("tone"), QStringLiteral("The test microphone sends a 440 Hz tone (\"sine\") or \"silence\"."),
         QStringLiteral("sine|silence"), QStringLiteral("sine")},
    });
    parser.process(app);
    QTextStream out(stdout);
    const auto base = qv::parseStrictUrl(parser.value(QStringLiteral("server")));
    if (!base || !qv::isLoopbackHost(base->host()) || !parser.isSet(QStringLiteral("email"))) {
        out << "quorvane_call_peer: --server must be a loopback address and --email is required" << Qt::endl;
        return 2;
    }
    // The peer links the media engine itself (its call facility is the engine's): the soundboard's players
    // are the engine's too, not a library that would have to lie beside this program.
    qv::media::installMediaEngine(&qv::media::gstMediaEngine());
    QTemporaryDir cookies;
    std::unique_ptr<ServerClient> api = ServerClient::createWith(base->toString(), cookies.path());
    NoSounds sounds;
    qv::webrtc::gst::FacilityOptions media;
    media.testSource = true;
    media.loopbackOnly = true;
    media.silentPlayback = true;
    media.testSilence = parser.value(QStringLiteral("tone")) == QLatin1String("silence");
    CallManager calls(api.get(), qv::webrtc::gst::createFacility(media), qv::Clock::system(), nullptr, &sounds);
    calls.setMediaBase([base = *base] { return base; });

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        QStringList labels;
        for (const auto& [member, label] : calls.connectionLabels())
            labels << QStringLiteral("%1: %2%3%4").arg(member).arg(label, calls.isPlayingSoundboard(member) ? QStringLiteral(" (soundboard)") : QString(),
                                                          calls.isSpeaking(member) ? QStringLiteral(" (speaking)") : QString());
        out << (calls.call() ? calls.title() : QStringLiteral("idle")) << " [" << labels.join(QStringLiteral(", ")) << "]";
        if (calls.errorText())
            out << " " << *calls.errorText();
        // ---- call video: frames received from each member's camera and share ----
        for (const auto& [member, label] : calls.connectionLabels()) {
            const auto camera = calls.videoRendererFor(member);
            const auto screen = calls.screenRendererFor(member);
            if (camera || screen)
                out << " video " << member << ": camera " << (camera ? camera->frames() : 0) << ", screen "
                    << (screen ? screen->frames() : 0);
        }
        // ---- end call video ----
        out << Qt::endl;
    });
    report.start(1000);
    QTimer::singleShot(parser.value(QStringLiteral("seconds")).toInt() * 1000, &app, [&] {
        auto leave = [](CallManager& engine) -> QCoro::Task<void> {
            try {
                co_await engine.leave();
            } catch (...) {
            }
            QCoreApplication::quit();
        };
        qv::startDetached(leave(calls));
    });
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await run(parser, *api, calls, out);
        } catch (const CallException& error) {
            out << "failed: " << error.message() << Qt::endl;
            QCoreApplication::exit(1);
        } catch (const std::exception& error) {
            out << "failed: " << error.what() << Qt::endl;
            QCoreApplication::exit(1);
        }
    };
    qv::startDetached(start());
    return app.exec();
}
