#pragma once
// Every short application sound: 15 slots, each with its built-in sound, a switch and an optional file of
// the member's own; a global switch and volume; the settings in "sound-preferences.json" (version 2) and
// the member's files in "custom-sounds", both in the application-support folder. Every operation that reads
// or changes the settings runs on one serial queue; plays do not wait for each other. At most 8 sounds play
// at once (the oldest makes room). The service also owns the incoming-call ringtone.
#include "core/clock.h"
#include "core/serial_queue.h"
#include "core/shared_future.h"
#include "models/qv_sound.h"
#include "services/media/audio_player.h"
#include "services/sounds/sound_errors.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace qv::prefs {
class AppSupportFolder;
}
class IncomingCallRingtone;

// A custom sound in use: the owned file name inside "custom-sounds" and the label shown to the member.
struct CustomSound {
    QString file;
    QString label;
    bool operator==(const CustomSound&) const = default;
};

// What a service is built with; every member left empty takes the process's own.
struct SoundServiceSetup {
    qv::prefs::AppSupportFolder* folder = nullptr;
    qv::Clock* clock = nullptr;
    qv::media::AudioPlayerFactory players;
    // Whether streamer mode mutes notifications now.
    std::function<bool()> notificationsMuted;
    // A step run between the flushed ".pending" file and its rename (tests inject failures there).
    std::function<void(const QString& pending)> beforeRename;
};

class SoundService : public QObject
{
    Q_OBJECT
public:
    static constexpr double defaultVolume = 0.84;
    static constexpr int maxPlayers = 8;
    static constexpr qint64 maxSoundBytes = 2'097'152;
    static constexpr qint64 maxSoundDurationUs = 10'000'000;
    static constexpr qint64 maxPreferenceBytes = 65'536;
    static constexpr qint64 stepTimeoutMs = 8'000;

    explicit SoundService(SoundServiceSetup setup, QObject* parent = nullptr);
    // A service over the application-support folder `folder`.
    SoundService(QString folder, std::function<bool()> notificationsMuted,
                 qv::media::AudioPlayerFactory players = {}, QObject* parent = nullptr);
    ~SoundService() override;

    static SoundService& instance();
    static void setInstance(SoundService* service);

    // Queues the first load and ends when it has run. Later calls queue nothing that does anything.
    virtual QCoro::Task<void> initialize();
    // Plays a slot; `force` passes over both switches but not the volume or streamer mode. Never fails.
    virtual QCoro::Task<void> play(QvSound sound, bool force = false);

    bool enabled() const { return _enabled; }
    double volume() const { return _volume; }
    bool isSoundEnabled(QvSound sound) const { return !_disabled.contains(sound); }
    // The label of the slot's custom sound, or none.
    std::optional<QString> customLabel(QvSound sound) const;
    const std::map<QvSound, CustomSound>& customSounds() const { return _custom; }
    bool isDisposed() const { return _disposed; }

    // Settings changes: each ends once the file is written and the state applied; each throws SoundError
    // (the state then unchanged).
    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> setSoundEnabled(QvSound sound, bool enabled);
    QCoro::Task<void> resetSound(QvSound sound);
    QCoro::Task<void> resetAll();
    // Copies `file` in as the slot's sound; throws SoundError.
    QCoro::Task<void> importSound(QvSound sound, QString file);

    // The incoming-call ringtone: rings `callId` for `ringMs` (none: 90 s).
    void startIncomingCallRingtone(qint64 callId, std::optional<qint64> ringMs);
    void stopIncomingCallRingtone();
    IncomingCallRingtone* ringtone() const { return _ringtone.get(); }

    void dispose();
    QCoro::Task<void> disposePlayerResources();

    // Players playing now (oldest first); for the tests of the eight-player limit.
    int activePlayerCount() const { return int(_active.size()); }

    // The rules shared with the import and its tests.
    static QString assetOf(QvSound sound);
    // The slot's name as a French key, translated where it is shown.
    static QString labelOf(QvSound sound);
    static bool ownedName(const QString& name, std::optional<QvSound> sound = std::nullopt);
    static QString baseName(const QString& path);
    static QString safeLabel(const QString& path);
    // "wav", "m4a", "ogg", "aac", "mp3", "webm", or none.
    static std::optional<QString> sniffFormat(const QByteArray& bytes);

signals:
    void changed();

private:
    struct Playback;
    struct PlaybackRequest {
        std::optional<QString> file;
        QString asset;
        double volume = 0;
    };

    QCoro::Task<void> _initialize();
    QCoro::Task<QString> _directory();
    QString _preferencesFile(const QString& folder) const;
    QCoro::Task<void> _persist(std::map<QvSound, CustomSound> custom, std::set<QvSound> disabled, bool enabled,
                               double volume);
    void _changed();
    bool _streamerSuppresses(QvSound sound) const;
    QCoro::Task<void> _playAudio(PlaybackRequest request);
    QCoro::Task<void> _cleanUp(std::shared_ptr<Playback> playback);

    QCoro::Task<QByteArray> _readBounded(QString path, qint64 maxBytes);
    QCoro::Task<std::optional<QString>> _usableCustomFile(QvSound sound, CustomSound custom);
    QCoro::Task<std::optional<qint64>> _probeDuration(QString file);
    QCoro::Task<QString> _soundDirectory();
    QCoro::Task<void> _removeOrphans();
    void _deleteOwned(const QString& path, const QString& folder) const;
    QCoro::Task<void> _importBody(QvSound sound, QString file);

    SoundServiceSetup _setup;
    std::unique_ptr<qv::prefs::AppSupportFolder> _ownFolder;
    qv::prefs::AppSupportFolder* _folder;
    qv::Clock& _clock;
    qv::SerialQueue _queue;
    std::optional<QString> _folderPath;

    bool _enabled = true;
    double _volume = defaultVolume;
    std::set<QvSound> _disabled;
    std::map<QvSound, CustomSound> _custom;
    std::list<std::shared_ptr<Playback>> _active;

    std::optional<qv::SharedFuture<void>> _ready;
    bool _loadStarted = false;
    bool _disposed = false;
    std::unique_ptr<IncomingCallRingtone> _ringtone;
};
