#pragma once
// One player of short sounds, loops and remote clips. Every operation is asynchronous (a back end may be
// slow or hang, so callers bound each one by a time); the events arrive on the UI thread. A player is used
// by one owner and disposed once; after `dispose` it emits nothing.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qv::media {

enum class AudioReleaseMode {
    stop, // the player stops at the end of the source
    loop, // the player starts the source again at its end
};

// What a player plays: a built-in sound (a path inside the application's asset folder), a local file, or an
// http(s) or file URL. A URL is fetched without the client's cookies or headers.
struct AudioSource {
    enum class Kind { asset, file, url };
    Kind kind = Kind::asset;
    QString location;

    static AudioSource asset(QString path) { return {Kind::asset, std::move(path)}; }
    static AudioSource file(QString path) { return {Kind::file, std::move(path)}; }
    static AudioSource url(QString address) { return {Kind::url, std::move(address)}; }
    bool operator==(const AudioSource&) const = default;
};

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    virtual QCoro::Task<void> setReleaseMode(AudioReleaseMode mode) = 0;
    // 0 to 1; applies at once to a playing source.
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    // Prepares `source` without playing it (its duration becomes known).
    virtual QCoro::Task<void> setSource(AudioSource source) = 0;
    // Plays `source` from `startMs`; ends once playing has started. Throws when it cannot start.
    virtual QCoro::Task<void> play(AudioSource source, qint64 startMs = 0) = 0;
    // Plays the prepared source.
    virtual QCoro::Task<void> resume() = 0;
    virtual QCoro::Task<void> stop() = 0;
    // The prepared source's duration in microseconds, or none while it is not known.
    virtual QCoro::Task<std::optional<qint64>> durationUs() = 0;
    // The playing source's position in microseconds, or none while it is not known.
    virtual QCoro::Task<std::optional<qint64>> positionUs() { co_return std::nullopt; }
    virtual QCoro::Task<void> dispose() = 0;

signals:
    // The source ended (never emitted while looping).
    void completed();
    // The source could not be read or decoded, or the output failed.
    void failed(const QString& reason);
    void durationChanged(qint64 durationUs);
};

using AudioPlayerPtr = std::shared_ptr<AudioPlayer>;
using AudioPlayerFactory = std::function<AudioPlayerPtr()>;

// Players deleted through the event loop: a signal being delivered never finds its sender gone.
template<class T, class... Args>
AudioPlayerPtr makeAudioPlayer(Args&&... args)
{
    return AudioPlayerPtr(new T(std::forward<Args>(args)...), [](AudioPlayer* p) { p->deleteLater(); });
}

// Starts the platform's audio back end (GStreamer) once for the process; false when it cannot start.
bool startAudioBackEnd();

// The platform's players (GStreamer). Built-in sounds are read from `assetFolder()`.
AudioPlayerFactory systemAudioPlayers();
// The folder holding "sounds/…": QUORVANE_ASSET_DIR when set, else "assets" beside the executable when it
// exists, else the build's asset folder.
QString assetFolder();

} // namespace qv::media
