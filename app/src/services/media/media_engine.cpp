/*
 * Gives the rest of the client one way to the media engine's table: an installed engine wins, else
 * the library beside this code is opened at the first need. The three factories and LazyFacility
 * look the engine up when something is to be made or used, not when they themselves are created,
 * so holding them loads nothing. Where no engine is found, the Unavailable classes take its place:
 * they accept setup and teardown but fail to play or record. The installed pointer and the
 * library's one-time result are shared by the whole process.
 */
#include "services/media/media_engine.h"

#include "core/log.h"
#include "services/webrtc/gst/gst_webrtc_facility.h"
#include "services/webrtc/webrtc_facility.h"

#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <mutex>
#include <stdexcept>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace qv::media {

namespace {

std::atomic<const MediaEngine*> installed{nullptr};
std::atomic<bool> libraryLoaded{false};

// The folder of the library (or program) holding this code: the engine's library lies beside it.
QString ownFolder()
{
#if defined(_WIN32)
    return {};
#else
    // dladdr names the file that the function's address was mapped from: the shared library when
    // this code lives in one, the program otherwise.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

const MediaEngine* loadLibrary()
{
    const QString folder = ownFolder();
    if (folder.isEmpty())
        return nullptr;
    // Only this exact file: no search path, no name from outside.
    const QString path = folder + QLatin1Char('/') + QLatin1String(mediaEngineFileName);
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcCall) << "media engine missing:" << path;
        return nullptr;
    }
    auto* library = new QLibrary(path);
    if (!library->load()) {
        qCWarning(lcCall) << "media engine not loaded:" << library->errorString();
        delete library;
        return nullptr;
    }
    using Entry = const MediaEngine* (*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(mediaEngineEntry));
    const MediaEngine* engine = entry ? entry() : nullptr;
    // The order matters: version and size are compared before a function pointer is read, so a
    // table of another size is turned down before its later fields are touched. A table that
    // matches but has an empty pointer is refused too, because the callers below use the pointers
    // without testing them.
    if (!engine || engine->version != MediaEngine::currentVersion || engine->size != sizeof(MediaEngine)
        || !engine->startAudioBackEnd || !engine->players || !engine->recorders || !engine->microphoneTests || !engine->facility
        || !engine->clearVideoSink) {
        qCWarning(lcCall) << "media engine refused (another version):" << path;
        library->unload();
        delete library;
        return nullptr;
    }
    // The library stays for the process: players and calls hold its code.
    libraryLoaded = true;
    return engine;
}

const MediaEngine* libraryEngine()
{
    // The static is set once, even when threads race here, and a failed load is remembered: a file
    // put in place later is not picked up by this process.
    static const MediaEngine* const engine = loadLibrary();
    return engine;
}

// A player without an engine: every attempt to play fails as a missing back end does.
class UnavailablePlayer final : public AudioPlayer
{
public:
    QCoro::Task<void> setReleaseMode(AudioReleaseMode) override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> setSource(AudioSource) override { fail(); co_return; }
    QCoro::Task<void> play(AudioSource, qint64) override { fail(); co_return; }
    QCoro::Task<void> resume() override { fail(); co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<std::optional<qint64>> durationUs() override { co_return std::nullopt; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    // Thrown within a coroutine, so the error is kept in the task and appears at the caller's
    // co_await.
    [[noreturn]] static void fail() { throw std::runtime_error("audio back end unavailable"); }
};

class UnavailableRecorder final : public AudioRecorder
{
public:
    // True although nothing can record: a caller that goes on to start gets RecorderUnavailable
    // there, not a refusal of permission.
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<void> start(QString) override
    {
        throw RecorderUnavailable("audio back end unavailable");
        // Never reached, but a co_return makes this function a coroutine, so the throw above
        // travels in the task.
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    QCoro::Task<void> cancel() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }
};

class UnavailableTestRecorder final : public MicrophoneTestRecorder
{
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<std::vector<RecorderInputDevice>> inputDevices() override { co_return std::vector<RecorderInputDevice>{}; }
    QCoro::Task<void> start(MicrophoneTestSettings, QString) override
    {
        throw RecorderUnavailable("audio back end unavailable");
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void setLevelInterval(int) override {}
    QCoro::Task<void> dispose() override { co_return; }
};

using webrtc::CaptureSource;
using webrtc::MediaDevice;
using webrtc::MediaStream;
using webrtc::PeerConnection;
using webrtc::WebRtcFacility;

// The call facility made at its first use, so that the call engine can hold one from start-up on.
class LazyFacility final : public WebRtcFacility
{
public:
    // Keeps the options for the later creation and leaves the engine alone.
    explicit LazyFacility(webrtc::gst::FacilityOptions options) : _options(options) {}

    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(qv::Json configuration) override
    {
        co_return co_await real().createPeerConnection(std::move(configuration));
    }
    QCoro::Task<std::vector<MediaDevice>> enumerateDevices() override
    {
        // Asks available, not real, so that a missing engine gives an empty list where operations
        // that go through real throw. Even a listing opens the library.
        WebRtcFacility* facility = available();
        if (!facility)
            co_return std::vector<MediaDevice>{};
        co_return co_await facility->enumerateDevices();
    }
    QCoro::Task<void> selectAudioInput(QString deviceId) override
    {
        co_await real().selectAudioInput(std::move(deviceId));
    }
    QCoro::Task<void> selectAudioOutput(QString deviceId) override
    {
        co_await real().selectAudioOutput(std::move(deviceId));
    }
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(qv::Json constraints) override
    {
        co_return co_await real().getUserMedia(std::move(constraints));
    }
    QCoro::Task<std::vector<CaptureSource>> captureSources() override
    {
        WebRtcFacility* facility = available();
        if (!facility)
            co_return std::vector<CaptureSource>{};
        co_return co_await facility->captureSources();
    }
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(qv::Json constraints) override
    {
        co_return co_await real().getDisplayMedia(std::move(constraints));
    }
    QCoro::Task<qv::Json> invokeMethod(QString method, qv::Json arguments) override
    {
        co_return co_await real().invokeMethod(std::move(method), std::move(arguments));
    }

private:
    WebRtcFacility* available()
    {
        // Only success is kept: without an engine _real stays empty and the next call looks again,
        // so one installed meanwhile is found. Once made, the facility stays for this object's
        // life, whatever is installed later.
        if (!_real) {
            const MediaEngine* engine = mediaEngine();
            if (!engine)
                return nullptr;
            _real = engine->facility(_options);
        }
        return _real.get();
    }
    WebRtcFacility& real()
    {
        WebRtcFacility* facility = available();
        if (!facility)
            throw std::runtime_error("no media stack");
        return *facility;
    }

    webrtc::gst::FacilityOptions _options;
    std::shared_ptr<WebRtcFacility> _real;
};

} // namespace

const MediaEngine* mediaEngine()
{
    if (const MediaEngine* engine = installed.load())
        return engine;
    return libraryEngine();
}

// Stores just the pointer, so the table has to outlive its use. A facility already made by
// LazyFacility is not replaced.
void installMediaEngine(const MediaEngine* engine)
{
    installed = engine;
}

bool mediaEngineLibraryLoaded()
{
    return libraryLoaded;
}

void clearVideoSink(QObject* sink)
{
    // Avoids mediaEngine, which could open the library. Once libraryLoaded is true, libraryEngine
    // has no loading left to do.
    const MediaEngine* engine = installed.load();
    if (!engine && libraryLoaded)
        engine = libraryEngine();
    if (engine && sink)
        engine->clearVideoSink(sink);
}

bool startAudioBackEnd()
{
    const MediaEngine* engine = mediaEngine();
    return engine && engine->startAudioBackEnd();
}

AudioPlayerFactory systemAudioPlayers()
{
    // The engine is looked up at each call. players() gives the engine's factory, and the second
    // pair of parentheses calls it for one player.
    return []() -> AudioPlayerPtr {
        if (const MediaEngine* engine = mediaEngine())
            return engine->players()();
        return makeAudioPlayer<UnavailablePlayer>();
    };
}

AudioRecorderFactory systemAudioRecorders()
{
    return []() -> std::unique_ptr<AudioRecorder> {
        if (const MediaEngine* engine = mediaEngine())
            return engine->recorders()();
        return std::make_unique<UnavailableRecorder>();
    };
}

MicrophoneTestRecorderFactory systemMicrophoneTestRecorders()
{
    return []() -> MicrophoneTestRecorderPtr {
        if (const MediaEngine* engine = mediaEngine())
            return engine->microphoneTests()();
        // The deleter uses deleteLater, so the object goes when its thread's event loop gets to
        // it, not at the moment the pointer is dropped.
        return MicrophoneTestRecorderPtr(new UnavailableTestRecorder(), [](MicrophoneTestRecorder* r) { r->deleteLater(); });
    };
}

std::shared_ptr<WebRtcFacility> lazyFacility(const webrtc::gst::FacilityOptions& options)
{
    return std::make_shared<LazyFacility>(options);
}

} // namespace qv::media
