/*
 * Plays short sounds during a call, each on a player of its own whose address is the key in
 * several parallel containers. Own clips, clips signalled by other members and entrance sounds all
 * go through playFile, which registers the player before it first suspends and checks after
 * waiting whether the sound is still wanted. A sound ends through _release (completion, failure or
 * timer) or through _drop when sounds are stopped in bulk; both lead to a single disposal per
 * player. Join and leave sounds are handed to the host instead.
 */
#include "services/calls/call_soundboard.h"

#include "core/detached_task.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/calls/call_manager.h"
#include "services/sounds/soundboard_clip.h"

#include <QPointer>

#include <vector>

using qv::Json;
using qv::media::AudioPlayer;
using qv::media::AudioPlayerPtr;

CallSoundboard::CallSoundboard(CallSoundboardHost host, qv::Clock& clock, qv::media::AudioPlayerFactory players,
                               QObject* parent)
    : QObject(parent), _host(std::move(host)), _clock(clock), _factory(std::move(players))
{
}

CallSoundboard::~CallSoundboard()
{
    stopAll();
}

// A sender is recorded only once play() has returned, so a clip still loading does not count, and
// neither does an entrance sound, which has no sender.
bool CallSoundboard::isPlaying(qint64 memberId) const
{
    for (const auto& [player, sender] : _senders)
        if (sender == memberId)
            return true;
    return false;
}

QCoro::Task<void> CallSoundboard::playFile(QString path, qint64 durationMs, double volume, qint64 startMs,
                                           std::optional<qint64> sender)
{
    // A ninth sound is dropped without an error, as is one requested while deafened. Players still
    // loading count too, since _active is filled before the first co_await.
    if (path.isEmpty() || !_host.active() || _host.deafened() || _host.disposed() ||
        int(_active.size()) >= maxPlayers)
        co_return;
    // Only a file of the server's own uploads plays; any other address plays nothing.
    const std::optional<QUrl> address = soundboardMediaAddress(path, _host.mediaBase ? _host.mediaBase() : QUrl());
    if (!address)
        co_return;
    QPointer<CallSoundboard> self(this);
    const AudioPlayerPtr player = _factory();
    const AudioPlayer* key = player.get();
    const quint64 generation = _host.callGeneration();
    _active.insert(key);
    if (!sender)
        _entrances.insert(key);
    Playing& playing = _playing[key];
    playing.player = player;
    playing.completion = connect(player.get(), &AudioPlayer::completed, this, [this, key] { _release(key); });
    playing.failure = connect(player.get(), &AudioPlayer::failed, this, [this, key] { _release(key); });
    // self is tested first because the object may be destroyed while the coroutine is suspended,
    // and the other tests read its members. A key gone from _active means the sound was released
    // or dropped during the wait.
    const auto current = [&] {
        return self && _active.contains(key) && _host.active() && !_host.deafened() && !_host.disposed() &&
               _host.callGeneration() == generation;
    };
    std::exception_ptr failure;
    try {
        co_await player->setReleaseMode(qv::media::AudioReleaseMode::stop);
        if (!current()) {
            if (self)
                _release(key);
            co_return;
        }
        const std::optional<qint64> own = _host.currentUserId();
        const bool remote = sender && sender != own;
        double played = volume;
        // Clip volume 0.8, global volume 0.5 and member volume 0.5 give 0.2; the member's own
        // clips and entrance sounds keep the volume passed in.
        if (remote)
            played *= _host.soundboardVolume() * _host.soundboardVolumeFor(*sender);
        co_await player->setVolume(played);
        co_await player->play(qv::media::AudioSource::url(address->toString(QUrl::FullyEncoded)), startMs);
        if (!current()) {
            if (self)
                _release(key);
            co_return;
        }
        if (sender) {
            _senders[key] = *sender;
            // Kept unscaled, so that applyVolumes can start from it instead of scaling an already
            // scaled value.
            _clipVolumes[key] = volume;
            _host.notify();
        }
        auto timer = _clock.createTimer();
        connect(timer.get(), &qv::Timer::timeout, this, [this, key] { _release(key); });
        // Ends a clip whose duration is shorter than the rest of its file; a duration of zero or
        // less becomes 1 ms.
        timer->start(std::max<qint64>(durationMs, 1), true);
        _playing[key].timer = std::move(timer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            _release(key);
        std::rethrow_exception(failure);
    }
}

// Ends one player without notifying and leaves _entrances, _senders and _clipVolumes to the
// caller. A key no longer in _playing does nothing, so a repeated call has no effect.
void CallSoundboard::_drop(const AudioPlayer* key)
{
    const auto it = _playing.find(key);
    if (it == _playing.end())
        return;
    Playing playing = std::move(it->second);
    _playing.erase(it);
    if (playing.timer) {
        playing.timer->stop();
        playing.timer.release()->deleteLater();
    }
    // Disconnected before the disposal, so that a signal emitted during it does not enter _release
    // again.
    QObject::disconnect(playing.completion);
    QObject::disconnect(playing.failure);
    if (_active.erase(key))
        qv::startDetached(playing.player->dispose());
}

void CallSoundboard::_release(const AudioPlayer* key)
{
    _entrances.erase(key);
    const bool hadSender = _senders.erase(key) > 0;
    _clipVolumes.erase(key);
    if (const auto it = _playing.find(key); it != _playing.end() && it->second.timer) {
        it->second.timer->stop();
        // _release can run inside this timer's own timeout signal, so the event loop deletes the
        // timer later, not while it is emitting.
        it->second.timer.release()->deleteLater();
    }
    _drop(key);
    if (hadSender && !_host.disposed())
        _host.notify();
}

void CallSoundboard::stopEntranceSounds()
{
    const std::set<const AudioPlayer*> entrances = _entrances;
    for (const AudioPlayer* key : entrances)
        _drop(key);
    _entrances.clear();
}

void CallSoundboard::stopAll()
{
    stopEntranceSounds();
    // _drop erases from _playing, which would invalidate the iterator of a loop running over it,
    // so the keys are gathered first.
    std::vector<const AudioPlayer*> remaining;
    for (const auto& [key, playing] : _playing)
        remaining.push_back(key);
    for (const AudioPlayer* key : remaining)
        _drop(key);
    _active.clear();
    _senders.clear();
    _clipVolumes.clear();
}

QCoro::Task<void> CallSoundboard::playSoundboardSound(Json sound)
{
    if (!_host.active() || _host.waiting())
        throw CallException(QStringLiteral(QV_TR_KEY("Rejoignez un appel actif avant de jouer un son.")));
    const qint64 id = qvInt(sound.value("id", Json()));
    const Json pathValue = sound.value("file_path", Json());
    const QString path = pathValue.is_string() ? qv::toQString(pathValue) : QString();
    if (id <= 0 || path.isEmpty())
        throw CallException(QStringLiteral(QV_TR_KEY("Ce son est indisponible.")));
    const std::optional<SoundboardClip> clip = SoundboardClip::parse(sound);
    if (!clip)
        throw CallException(QStringLiteral(QV_TR_KEY("Les réglages de ce son sont incorrects.")));
    QPointer<CallSoundboard> self(this);
    // This returns once playback has started, not when the clip ends. It also returns normally
    // when nothing was played, for instance with 8 players busy, and the signal is then still
    // sent.
    co_await playFile(path, clip->durationMs(), clip->clipVolume(), clip->startMs(), _host.currentUserId());
    if (!self || !_host.sendSignal)
        co_return;
    Json signal = Json::object();
    signal["type"] = "soundboard";
    signal["sound_id"] = id;
    std::vector<QCoro::Task<void>> sends;
    // QCoro tasks start as they are created, so the sends overlap. The loop below awaits every one
    // of them, even after a failure, and the first failure then reaches the caller.
    for (qint64 member : _host.acceptedRemoteMembers())
        sends.push_back(_host.sendSignal(member, signal));
    std::exception_ptr failure;
    for (auto& send : sends) {
        try {
            co_await std::move(send);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CallSoundboard::handleSignal(qint64 senderId, const Json& signal)
{
    if (!signal.is_object())
        return;
    const Json type = signal.value("type", Json());
    if (type == "voice_entrance") {
        playEntrance(signal);
        return;
    }
    if (type != "soundboard")
        return;
    const std::optional<SoundboardClip> clip = SoundboardClip::parse(signal);
    const Json url = signal.value("url", Json());
    if (!clip || !url.is_string())
        return;
    qv::startDetached(playFile(qv::toQString(url), clip->durationMs(), clip->clipVolume(), clip->startMs(), senderId));
}

void CallSoundboard::playEntrance(const Json& value)
{
    const std::optional<VoiceEntranceSound> entrance = VoiceEntranceSound::parse(value);
    if (!entrance || !_host.voiceMode() || !_host.active() || _host.deafened())
        return;
    qv::startDetached(playFile(entrance->path, entrance->durationMs, entrance->volume, 0, std::nullopt));
}

void CallSoundboard::applyVolumes(std::optional<qint64> userId)
{
    const std::optional<qint64> own = _host.currentUserId();
    // The players are collected with shared ownership before anything is awaited, since _playing
    // may change while a volume is being set.
    std::vector<std::pair<AudioPlayerPtr, double>> changes;
    for (const auto& [key, sender] : _senders) {
        if (sender == own || (userId && sender != *userId))
            continue;
        const auto clip = _clipVolumes.find(key);
        const double volume = (clip == _clipVolumes.end() ? 1.0 : clip->second) * _host.soundboardVolume() *
                              _host.soundboardVolumeFor(sender);
        if (const auto it = _playing.find(key); it != _playing.end())
            changes.emplace_back(it->second.player, volume);
    }
    // The list is a parameter, not a capture, so it lives in the coroutine's frame after the
    // lambda itself is gone.
    auto apply = [](std::vector<std::pair<AudioPlayerPtr, double>> changes) -> QCoro::Task<void> {
        for (auto& [player, volume] : changes) {
            try {
                co_await player->setVolume(volume);
            } catch (...) {
            }
        }
    };
    qv::startDetached(apply(std::move(changes)));
}

void CallSoundboard::syncParticipantSounds(std::set<qint64> accepted)
{
    if (!_host.voiceMode())
        return;
    if (!accepted.empty() || !_acceptedMembers.empty()) {
        bool joined = false;
        bool left = false;
        for (qint64 member : accepted)
            joined = joined || !_acceptedMembers.contains(member);
        for (qint64 member : _acceptedMembers)
            left = left || !accepted.contains(member);
        // Going from {1, 2} to {2, 3} plays both sounds once; several members joining between two
        // polls still give a single join sound.
        if (joined && _host.playSound)
            _host.playSound(QvSound::voiceJoin);
        if (left && _host.playSound)
            _host.playSound(QvSound::voiceLeave);
    }
    _acceptedMembers = std::move(accepted);
}
