#pragma once
// The looping ringtone of an incoming call. It obeys the sound settings at every moment (asked through
// `allowed` at each start and settings change), rings at most 90 s after the call was created, falls back
// to the built-in sound when the member's own file cannot be played, and never starts a new player before
// the previous one has been stopped and disposed, however slow the audio back end is.
#include "core/clock.h"
#include "core/shared_future.h"
#include "services/media/audio_player.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class IncomingCallRingtone : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxRingMs = 90'000;
    static constexpr qint64 stepTimeoutMs = 8'000;

    struct Callbacks {
        // Whether ringing is allowed now.
        std::function<bool()> allowed;
        // The sound to ring: the member's usable file, or the built-in asset.
        std::function<QCoro::Task<qv::media::AudioSource>()> source;
        std::function<double()> volume;
        qv::media::AudioPlayerFactory players;
    };

    IncomingCallRingtone(Callbacks callbacks, qv::Clock& clock, QObject* parent = nullptr);
    ~IncomingCallRingtone() override;

    // Rings for `callId` during `ringMs` (none or more than 90 s: 90 s; 0 or less: never). A call that is
    // ringing or has rung out is not restarted.
    void start(qint64 callId, std::optional<qint64> ringMs);
    void stop();
    // After a settings change: restarts a ringing tone with the current file and volume, or silences it.
    void refreshPolicy();
    void dispose();
    // Stops, then waits until every player is released.
    QCoro::Task<void> releaseResources();

    std::optional<qint64> callId() const { return _callId; }
    bool expired() const { return _expired; }
    bool ringing() const { return _player != nullptr; }
    int pendingReleases() const { return int(_pendingReleases.size()); }

private:
    void _halt();
    bool _current(quint64 generation) const;
    QCoro::Task<void> _begin(quint64 generation);
    QCoro::Task<void> _play(quint64 generation, qv::media::AudioSource source, bool mayFallBack);
    QCoro::Task<void> _failed(quint64 generation, qv::media::AudioPlayerPtr player, bool mayFallBack);
    qv::SharedFuture<void> _trackRelease(qv::media::AudioPlayerPtr player);
    QCoro::Task<void> _release(qv::media::AudioPlayerPtr player);
    QCoro::Task<void> _awaitReleases();

    Callbacks _callbacks;
    qv::Clock& _clock;
    std::optional<qint64> _callId;
    quint64 _generation = 0;
    bool _expired = false;
    bool _disposed = false;
    std::unique_ptr<qv::Timer> _stopTimer;
    qv::media::AudioPlayerPtr _player;
    QMetaObject::Connection _subscription;
    std::map<quint64, qv::SharedFuture<void>> _pendingReleases;
    quint64 _nextRelease = 0;
};
