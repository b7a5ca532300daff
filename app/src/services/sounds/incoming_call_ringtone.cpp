/*
 * Plays one looping sound for the current call, with a new player for each attempt. start and
 * refreshPolicy lead to _begin, which waits for earlier players to be released, asks for the
 * source and hands it to _play; a failing file goes through _failed to the built-in sound. Each
 * halt raises _generation, and a waiting coroutine compares its own number with it before it goes
 * on, so an outdated attempt gives up by itself. Players being released stay in _pendingReleases,
 * which is what the next attempt waits on.
 */
#include "services/sounds/incoming_call_ringtone.h"

#include "core/detached_task.h"
#include "core/time_limit.h"

#include <QPointer>

#include <stdexcept>

using qv::media::AudioPlayerPtr;
using qv::media::AudioSource;

namespace {
const QString builtInRingtone = QStringLiteral("sounds/incoming-call.wav");
}

IncomingCallRingtone::IncomingCallRingtone(Callbacks callbacks, qv::Clock& clock, QObject* parent)
    : QObject(parent), _callbacks(std::move(callbacks)), _clock(clock)
{
}

IncomingCallRingtone::~IncomingCallRingtone()
{
    QObject::disconnect(_subscription);
}

void IncomingCallRingtone::start(qint64 callId, std::optional<qint64> ringMs)
{
    // The id outlives the ringing: the timer only sets _expired, and stop() is what clears
    // _callId, so a call that rang out is refused here.
    if (_disposed || callId < 1 || _callId == callId)
        return;
    stop();
    _callId = callId;
    _expired = false;
    // None or 120000 becomes 90000 and 20000 stays; 0 or -5 goes on to mark the call expired
    // without a timer or a player.
    const qint64 ring = (!ringMs || *ringMs > maxRingMs) ? maxRingMs : *ringMs;
    if (ring <= 0) {
        _expired = true;
        return;
    }
    _stopTimer = _clock.createTimer();
    connect(_stopTimer.get(), &qv::Timer::timeout, this, [this] {
        _expired = true;
        _halt();
    });
    // Started before the sound, so a slow release, a slow source or a settings change does not
    // lengthen the ringing.
    _stopTimer->start(ring, true);
    refreshPolicy();
}

void IncomingCallRingtone::stop()
{
    _callId.reset();
    if (_stopTimer) {
        _stopTimer->stop();
        _stopTimer.release()->deleteLater();
    }
    _halt();
}

void IncomingCallRingtone::refreshPolicy()
{
    _halt();
    if (!_disposed && _callId && !_expired && _callbacks.allowed())
        qv::startDetached(_begin(_generation));
}

void IncomingCallRingtone::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    stop();
}

QCoro::Task<void> IncomingCallRingtone::releaseResources()
{
    stop();
    co_await _awaitReleases();
}

void IncomingCallRingtone::_halt()
{
    // Raised first, so attempts still waiting find themselves outdated; the subscription is cut so
    // that a late failure of this player starts no fallback.
    ++_generation;
    AudioPlayerPtr player = std::move(_player);
    _player.reset();
    QObject::disconnect(_subscription);
    if (player)
        _trackRelease(std::move(player));
}

bool IncomingCallRingtone::_current(quint64 generation) const
{
    return !_disposed && _callId && !_expired && generation == _generation && _callbacks.allowed();
}

QCoro::Task<void> IncomingCallRingtone::_begin(quint64 generation)
{
    QPointer<IncomingCallRingtone> self(this);
    try {
        co_await _awaitReleases();
        if (!self || !_current(generation))
            co_return;
        QCoro::Task<AudioSource> resolving = _callbacks.source();
        const AudioSource source = co_await std::move(resolving);
        if (!self || !_current(generation))
            co_return;
        co_await _play(generation, source, source.kind == AudioSource::Kind::file);
    } catch (...) {
    }
}

QCoro::Task<void> IncomingCallRingtone::_play(quint64 generation, AudioSource source, bool mayFallBack)
{
    if (!_current(generation))
        co_return;
    QPointer<IncomingCallRingtone> self(this);
    const AudioPlayerPtr player = _callbacks.players();
    _player = player;
    struct Flags {
        bool failed = false;
        bool started = false;
    };
    auto flags = std::make_shared<Flags>();
    // Before playback has started the handler only sets the flag, and the steps below turn it into
    // an exception; afterwards nobody is waiting any more, so the handler starts _failed itself.
    // The weak pointer keeps the connection from holding its own player alive.
    _subscription = connect(player.get(), &qv::media::AudioPlayer::failed, this,
                            [this, flags, generation, mayFallBack, weak = std::weak_ptr(player)] {
                                if (flags->failed)
                                    return;
                                flags->failed = true;
                                if (const AudioPlayerPtr failing = weak.lock(); failing && flags->started)
                                    qv::startDetached(_failed(generation, failing, mayFallBack));
                            });
    // The generation alone is not enough: a fallback replaces _player within the same generation.
    auto stillOurs = [&] { return self && _current(generation) && _player == player; };
    bool failedAttempt = false;
    try {
        QCoro::Task<void> mode = qv::withTimeout<void>(_clock, stepTimeoutMs, player->setReleaseMode(qv::media::AudioReleaseMode::loop));
        co_await std::move(mode);
        if (stillOurs()) {
            QCoro::Task<void> volume = qv::withTimeout<void>(_clock, stepTimeoutMs, player->setVolume(_callbacks.volume()));
            co_await std::move(volume);
        }
        if (stillOurs()) {
            QCoro::Task<void> setting = qv::withTimeout<void>(_clock, stepTimeoutMs, player->setSource(source));
            co_await std::move(setting);
        }
        if (stillOurs()) {
            if (flags->failed)
                throw std::runtime_error("Incoming ringtone decoding failed.");
            QCoro::Task<void> resuming = qv::withTimeout<void>(_clock, stepTimeoutMs, player->resume());
            co_await std::move(resuming);
            flags->started = true;
            if (flags->failed)
                throw std::runtime_error("Incoming ringtone playback failed.");
        }
    } catch (...) {
        // Only noted here, because co_await is not allowed inside a catch handler.
        failedAttempt = true;
    }
    if (failedAttempt && stillOurs())
        co_await _failed(generation, player, mayFallBack);
    if (self && generation != _generation)
        _trackRelease(player);
}

// Leaves _generation as it is, so the fallback still counts as the same attempt. It passes
// mayFallBack as false, which limits an attempt to two players.
QCoro::Task<void> IncomingCallRingtone::_failed(quint64 generation, AudioPlayerPtr player, bool mayFallBack)
{
    if (!_current(generation) || _player != player)
        co_return;
    QPointer<IncomingCallRingtone> self(this);
    _player.reset();
    QObject::disconnect(_subscription);
    qv::SharedFuture<void> released = _trackRelease(player);
    co_await released;
    if (self && mayFallBack && _current(generation))
        co_await _play(generation, AudioSource::asset(builtInRingtone), false);
}

qv::SharedFuture<void> IncomingCallRingtone::_trackRelease(AudioPlayerPtr player)
{
    // A player is released once, whichever of the halt and its own attempt gets to it first.
    static constexpr char releaseMark[] = "quorvaneReleased";
    if (player->property(releaseMark).toBool()) {
        qv::SharedFuture<void> already;
        already.setValue();
        return already;
    }
    player->setProperty(releaseMark, true);
    const quint64 id = ++_nextRelease;
    qv::SharedFuture<void> done;
    // Registered before the release starts, because the coroutine runs at once and may already
    // erase the entry before startDetached returns.
    _pendingReleases.emplace(id, done);
    QPointer<IncomingCallRingtone> self(this);
    // Captures nothing and takes its state as parameters, which live in the coroutine's own frame;
    // a capture would end with this function's local lambda.
    auto run = [](QPointer<IncomingCallRingtone> self, IncomingCallRingtone* ringtone, AudioPlayerPtr player,
                  quint64 id, qv::SharedFuture<void> done) -> QCoro::Task<void> {
        co_await ringtone->_release(player);
        if (self)
            self->_pendingReleases.erase(id);
        done.setValue();
    };
    qv::startDetached(run(self, this, std::move(player), id, done));
    return done;
}

QCoro::Task<void> IncomingCallRingtone::_release(AudioPlayerPtr player)
{
    // Fetched before the first wait, since the ringtone may be destroyed while the player stops.
    qv::Clock& clock = _clock;
    co_await qv::waitAtMost(clock, stepTimeoutMs, player->stop());
    co_await qv::waitAtMost(clock, stepTimeoutMs, player->dispose());
}

QCoro::Task<void> IncomingCallRingtone::_awaitReleases()
{
    QPointer<IncomingCallRingtone> self(this);
    while (self && !_pendingReleases.empty()) {
        // A copy, because the entry is erased before its future is set. The map is looked at again
        // after each wait, which also covers releases added meanwhile.
        qv::SharedFuture<void> next = _pendingReleases.begin()->second;
        co_await next;
    }
}
