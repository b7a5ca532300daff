#pragma once
// The sounds the call engine plays itself during a call or in a voice channel: soundboard clips (the
// member's own and those other members send) and entrance sounds, at most 8 at a time, on players of their
// own; and the join and leave sounds of other members. A clip from another member is scaled by the global
// and that member's received volume; everything stops when the member is deafened, the call ends or the
// call generation moves. What it needs of the engine comes through `CallSoundboardHost`.
#include "core/clock.h"
#include "core/json.h"
#include "models/qv_sound.h"
#include "services/media/audio_player.h"

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

struct CallSoundboardHost {
    // A call or voice channel is active.
    std::function<bool()> active;
    // The outgoing call still rings.
    std::function<bool()> waiting;
    std::function<bool()> voiceMode;
    // Deafened by the member or by the channel's moderation.
    std::function<bool()> deafened;
    std::function<bool()> disposed;
    std::function<std::optional<qint64>()> currentUserId;
    std::function<quint64()> callGeneration;
    // The accepted members of the active session, the member excluded.
    std::function<std::set<qint64>()> acceptedRemoteMembers;
    // Sends one signal of the active session to one member; none while the engine cannot signal.
    std::function<QCoro::Task<void>(qint64 recipientId, qv::Json signal)> sendSignal;
    std::function<double()> soundboardVolume;
    std::function<double(qint64 memberId)> soundboardVolumeFor;
    // The server's base address, against which sound paths resolve.
    std::function<QUrl()> mediaBase;
    std::function<void()> notify;
    // An application sound (not forced, not awaited).
    std::function<void(QvSound sound)> playSound;
};

class CallSoundboard : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxPlayers = 8;

    CallSoundboard(CallSoundboardHost host, qv::Clock& clock, qv::media::AudioPlayerFactory players,
                   QObject* parent = nullptr);
    ~CallSoundboard() override;

    // Plays one of the member's own sounds (a map with "id", "file_path" and the clip values) and sends it
    // to every accepted member. Throws CallException, or the failure of a send.
    QCoro::Task<void> playSoundboardSound(qv::Json sound);
    // A "soundboard" or "voice_entrance" signal from `senderId`; anything invalid is ignored.
    void handleSignal(qint64 senderId, const qv::Json& signal);
    // An entrance sound (a received signal, or the "entrance_sound" of the channel join).
    void playEntrance(const qv::Json& value);
    // Applies the received volumes to the clips playing: every sender's, or `userId`'s only.
    void applyVolumes(std::optional<qint64> userId);
    // The join and leave sounds of other members, on each state poll of a voice channel.
    void syncParticipantSounds(std::set<qint64> accepted);
    // The accepted members at activation (no sound).
    void setAcceptedMembers(std::set<qint64> accepted) { _acceptedMembers = std::move(accepted); }

    void stopEntranceSounds();
    // Stops every clip and entrance sound; it does not notify.
    void stopAll();

    bool isPlaying(qint64 memberId) const;
    int playerCount() const { return int(_active.size()); }
    int entranceCount() const { return int(_entrances.size()); }

    // The one playback routine: `path` from `startMs` for `durationMs` at `volume`; `sender` none for an
    // entrance sound.
    QCoro::Task<void> playFile(QString path, qint64 durationMs, double volume, qint64 startMs,
                               std::optional<qint64> sender);

private:
    struct Playing {
        qv::media::AudioPlayerPtr player;
        std::unique_ptr<qv::Timer> timer;
        QMetaObject::Connection completion;
        QMetaObject::Connection failure;
    };
    void _release(const qv::media::AudioPlayer* player);
    void _drop(const qv::media::AudioPlayer* player);

    CallSoundboardHost _host;
    qv::Clock& _clock;
    qv::media::AudioPlayerFactory _factory;
    std::map<const qv::media::AudioPlayer*, Playing> _playing;
    std::set<const qv::media::AudioPlayer*> _active;
    std::set<const qv::media::AudioPlayer*> _entrances;
    std::map<const qv::media::AudioPlayer*, qint64> _senders;
    std::map<const qv::media::AudioPlayer*, double> _clipVolumes;
    std::set<qint64> _acceptedMembers;
};
