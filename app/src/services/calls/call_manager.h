#pragma once
// The call engine as the application controller and the start-up see it: the active call or voice channel,
// the incoming call, the member's own media switches and push-to-talk, the call preferences and their file,
// the incoming-call poll and leaving. Media capture and the peer connections belong to the call engine
// itself and are not part of this class: the captured stream is handed in through `CallLocalStream`.
#include "core/clock.h"
#include "core/json.h"
#include "core/serial_queue.h"
#include "core/shared_future.h"

#include "services/media/audio_player.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

// A call failure with one French message shown to the member unchanged.
class CallException : public std::runtime_error
{
public:
    explicit CallException(QString message) : std::runtime_error(message.toStdString()), _message(std::move(message)) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

class SoundService;
class CallSoundboard;
namespace qv::prefs {
class AppSupportFolder;
}

// What the member's media state report tells the server.
struct CallMediaState
{
    bool muted = false;
    bool deafened = false;
    bool screenSharing = false;
    bool cameraEnabled = false;
};

// What the call engine sends to the server. Failures are the server client's exceptions; `statusOf` tells
// the HTTP status of one (none for other errors).
struct CallServer
{
    std::function<QCoro::Task<std::vector<qv::Json>>()> incomingCalls;
    std::function<QCoro::Task<void>(qint64 callId)> leaveCall;
    std::function<QCoro::Task<void>(qint64 channelId)> leaveVoiceChannel;
    // "call_media_state" and "voice_media_state"; a report is skipped while these are not set.
    std::function<QCoro::Task<void>(qint64 callId, CallMediaState state)> updateCallMediaState;
    std::function<QCoro::Task<void>(CallMediaState state)> updateVoiceMediaState;
    std::function<std::optional<int>(std::exception_ptr)> statusOf;
    // One signal of the active session to one member ("call_signal" or "voice_signal"); the soundboard
    // sends nothing while it is not set.
    std::function<QCoro::Task<void>(qint64 sessionId, bool voice, qint64 recipientId, qv::Json signal)> sendSignal;
    // The server's base address, against which sound paths resolve.
    std::function<QUrl()> mediaBase;
};

// The member's own captured stream, as the media switches drive it.
class CallLocalStream
{
public:
    virtual ~CallLocalStream() = default;
    // Opens or closes every audio track of the stream.
    virtual void setAudioEnabled(bool enabled) = 0;
};

// The optional arguments of `CallManager::updateAudioProcessing`.
struct AudioProcessingUpdate
{
    std::optional<bool> noiseSuppression;
    std::optional<bool> enhancedNoiseSuppression;
    std::optional<bool> echoCancellation;
    std::optional<bool> autoGain;
    std::optional<double> voiceSensitivity;
};

class CallManager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 incomingPollMs = 3000;

    static constexpr double minVoiceSensitivity = 0.003;
    static constexpr double maxVoiceSensitivity = 0.03;

    // `folder`: where "call-preferences.json" is written (the application-support folder when none);
    // `sounds`: the application's sounds (none: the switches play no sound).
    CallManager(CallServer server, qv::Clock& clock, qv::prefs::AppSupportFolder* folder = nullptr,
                SoundService* sounds = nullptr, QObject* parent = nullptr);
    ~CallManager() override;

    // The active call or voice channel as the server's map ("id", "server_id", "conversation_id"), or none.
    const std::optional<qv::Json>& call() const { return _call; }
    const std::optional<qv::Json>& incomingCall() const { return _incomingCall; }
    bool busy() const { return _busy; }
    bool selfMuted() const { return _selfMuted; }
    bool selfDeafened() const { return _selfDeafened; }
    // Own mute, or the microphone taken away by the voice channel's moderation.
    bool muted() const { return _selfMuted || microphoneUnavailable(); }
    // Own deafen, or deafened by the voice channel's moderation.
    bool deafened() const { return _selfDeafened || serverDeafened(); }
    bool serverDeafened() const;
    bool cameraEnabled() const { return _cameraEnabled; }
    bool screenSharing() const { return _screenSharing; }
    // True while the current call's status is "ringing".
    bool waiting() const;
    // In a voice channel: muted, deafened or marked inactive by the channel's moderation.
    bool microphoneUnavailable() const;
    bool pushToTalkPressed() const { return _pushToTalkPressed; }
    const std::optional<QString>& errorText() const { return _errorText; }
    // True when the active session is a voice channel.
    bool voiceMode() const { return _voiceMode; }
    // "Appel Quorvane" for a call; "Conférence · " or "Vocal · " and the channel name for a voice channel.
    QString title() const;
    std::vector<qv::Json> participants() const;

    void setCurrentUser(std::optional<qint64> userId);
    std::optional<qint64> currentUserId() const { return _currentUserId; }
    void beginIncomingPolling();
    void stopIncomingPolling();
    bool incomingPollingActive() const;
    // Tears the active session down locally, then tells the server when asked (404 ignored).
    QCoro::Task<void> leave(bool notifyServer = true);
    // Reads "call-preferences.json" from `folder`, each key by its own rule; a missing or damaged file keeps
    // the defaults of what it could not give. Never fails.
    QCoro::Task<void> initializePreferences(QString folder);

    // The call preferences.
    bool noiseSuppression() const { return _noiseSuppression; }
    bool enhancedNoiseSuppression() const { return _enhancedNoiseSuppression; }
    bool echoCancellation() const { return _echoCancellation; }
    bool autoGain() const { return _autoGain; }
    double voiceSensitivity() const { return _voiceSensitivity; }
    const QString& microphoneId() const { return _microphoneId; }
    const QString& cameraId() const { return _cameraId; }
    const QString& speakerId() const { return _speakerId; }
    // "eco", "standard" or "high".
    const QString& videoQuality() const { return _videoQuality; }
    bool forceRelayForTest() const { return _forceRelayForTest; }
    bool pushToTalkEnabled() const { return _pushToTalkEnabled; }
    // "space", "control" or "alt".
    const QString& pushToTalkKey() const { return _pushToTalkKey; }
    // Stored text forms of the shortcuts (see CallShortcut::parse).
    const QString& muteShortcut() const { return _muteShortcut; }
    const QString& deafenShortcut() const { return _deafenShortcut; }
    double soundboardVolume() const { return _soundboardVolume; }
    const std::map<qint64, double>& memberSoundboardVolumes() const { return _memberSoundboardVolumes; }
    double soundboardVolumeFor(qint64 memberId) const;
    // The last queued write of the preference file, none before the first.
    const std::optional<qv::SharedFuture<void>>& preferencesWrite() const { return _preferencesWrite; }

    void updateAudioProcessing(const AudioProcessingUpdate& update);
    // A key other than "space", "control" or "alt" is ignored; the rest still applies.
    QCoro::Task<void> updatePushToTalk(std::optional<bool> enabled, std::optional<QString> key = std::nullopt);
    // Only "eco", "standard" and "high"; anything else changes nothing.
    void selectVideoQuality(const QString& quality);
    // Empty = the system default device.
    void selectDevices(std::optional<QString> microphoneId, std::optional<QString> cameraId);
    void setForceRelayForTest(bool value);
    // The received-soundboard volume: of every sender, or of one member when `userId` is given.
    QCoro::Task<void> setSoundboardVolume(double volume, std::optional<qint64> userId = std::nullopt);
    // Stores both shortcuts in their encoded form; an absent one keeps its current value. Throws
    // CallException when one is not a recognised key, is reserved, or both are the same.
    QCoro::Task<void> updateMediaShortcuts(std::optional<QString> mute, std::optional<QString> deafen);

    // True while the call-settings shortcut field waits for a key: the global keys are off meanwhile.
    bool capturingShortcut() const { return _capturingShortcut; }
    void setCapturingShortcut(bool capturing);

    // The push-to-talk key went down (true) or up (false); only with push-to-talk on and a call active.
    void setPushToTalkPressed(bool pressed);
    // Only with a call active and a captured stream; the channel's moderation may keep the microphone shut.
    QCoro::Task<void> toggleMute();
    // Only with a call active and not deafened by the channel's moderation.
    QCoro::Task<void> toggleDeafen();
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Soundboard: plays one of the member's own sounds for the call (throws CallException, or the failure
    // of a send); received "soundboard" and "voice_entrance" signals; the channel join's entrance sound.
    QCoro::Task<void> playSoundboardSound(qv::Json sound);
    void handleSoundboardSignal(qint64 senderId, const qv::Json& signal);
    void playEntrance(const qv::Json& value);
    // True while a clip sent by that member (for the own id: an own clip) plays.
    bool isPlayingSoundboard(qint64 memberId) const;
    CallSoundboard& soundboard() { return *_soundboard; }
    // Moves whenever the session ends or another one starts.
    quint64 callGeneration() const { return _callGeneration; }
    // The players of soundboard clips and entrance sounds (the platform's unless set).
    void setSoundboardPlayers(qv::media::AudioPlayerFactory players);
    // The ids (> 0) of the accepted participants of `call`, the member's own excluded.
    std::set<qint64> acceptedRemoteParticipantIds(const qv::Json& call) const;

signals:
    void changed();

protected:
    // The call engine's own steps set the active session and the captured stream through these.
    void setSession(std::optional<qv::Json> call, bool voiceMode);
    void setLocalStream(std::shared_ptr<CallLocalStream> stream);

private:
    QCoro::Task<void> pollIncoming();
    // Rings for a ringing incoming call, silences the ringtone otherwise.
    void _ringFor(const std::optional<qv::Json>& call);
    SoundService& sounds();
    // Listeners hear nothing after dispose.
    void notify();
    void _applyPushToTalkState();
    QCoro::Task<void> _syncMediaState();
    qv::SharedFuture<void> _persistPreferences();
    QCoro::Task<void> _writePreferences();
    qv::Json preferencesDocument() const;
    void readPreferences(const qv::Json& document);

    CallServer _server;
    qv::Clock& _clock;
    qv::prefs::AppSupportFolder* _folder;
    SoundService* _sounds;
    std::shared_ptr<CallLocalStream> _localStream;
    std::unique_ptr<qv::Timer> _incomingTimer;
    std::optional<qv::Json> _call;
    std::optional<qv::Json> _incomingCall;
    std::set<qint64> _dismissedCallIds;
    std::optional<qint64> _currentUserId;
    std::optional<QString> _errorText;
    bool _busy = false;
    bool _selfMuted = false;
    bool _selfDeafened = false;
    bool _cameraEnabled = false;
    bool _screenSharing = false;
    bool _pushToTalkPressed = false;
    bool _capturingShortcut = false;
    bool _voiceMode = false;

    bool _noiseSuppression = true;
    bool _enhancedNoiseSuppression = true;
    bool _echoCancellation = true;
    bool _autoGain = true;
    double _voiceSensitivity = 0.008;
    QString _microphoneId;
    QString _cameraId;
    QString _speakerId;
    QString _videoQuality = QStringLiteral("standard");
    bool _forceRelayForTest = false;
    bool _pushToTalkEnabled = false;
    QString _pushToTalkKey = QStringLiteral("space");
    QString _muteShortcut = QStringLiteral("m");
    QString _deafenShortcut = QStringLiteral("d");
    double _soundboardVolume = 1.0;
    std::map<qint64, double> _memberSoundboardVolumes;
    qv::SerialQueue _preferenceWrites;
    std::optional<qv::SharedFuture<void>> _preferencesWrite;

    std::unique_ptr<CallSoundboard> _soundboard;
    quint64 _callGeneration = 0;

    bool _disposed = false;
    bool _polling = false;
};
