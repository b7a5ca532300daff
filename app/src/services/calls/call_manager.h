#pragma once
// The call engine: private calls and voice channels, their once-a-second state poll carrying the signals of
// the peer mesh, the incoming-call watch, conference and voice moderation, the member's own media switches
// and push-to-talk, and the call preferences and their file. Media and peer connections go through a
// `WebRtcFacility`; the server through the feature units of the server client.
#include "core/clock.h"
#include "core/json.h"
#include "core/serial_queue.h"
#include "models/qv_sound.h"
#include "core/shared_future.h"

#include "services/calls/call_levels.h"
#include "services/calls/call_negotiation.h"
#include "services/calls/call_quality.h"
#include "services/media/audio_player.h"
#include "services/webrtc/webrtc_facility.h"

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

// A call failure. It is made with a French key of the client's own (QV_TR_KEY) or with a sentence already in
// the member's language (a server's message passed on, which no table holds). `message` is the text in the
// interface language when read; `key` is the text as made, for the views that translate it when they show it
// and so follow a language change; `what` is in the language of the moment the failure was made.
class CallException : public std::runtime_error
{
public:
    explicit CallException(QString key);
    const QString& key() const { return _key; }
    QString message() const;

private:
    QString _key;
};

// Work of a session or of a member's peer that stopped being current while it waited; its callers drop it.
class CallAlreadyClosed : public std::runtime_error
{
public:
    CallAlreadyClosed() : std::runtime_error("Call already closed") {}
};

class SoundService;
class CallSoundboard;
struct ApiUnits;
class QvRoom;
namespace qv {
class StaleGuard;
}
namespace qv::prefs {
class AppSupportFolder;
}

// The ICE servers of one peer connection: one URL per entry, a URL repeated with the same credentials kept
// once, at most 8 entries with one of each kind (STUN, TURN over UDP, TCP and TLS) that was offered.
qv::Json windowsIceServers(const qv::Json& servers);

// The TURN check of the call settings: what the server's ICE configuration offers.
struct TurnDiagnostics
{
    bool configured = false;
    bool available = false;
    int count = 0;
    // The check's outcome in the interface language.
    QString label() const;
};

// The extra peer connection without ICE servers held from the first capture or device listing until the
// call ends (the native capture settings live on it). Closed once, never reused.
struct WindowsAudioEngine
{
    std::shared_ptr<qv::webrtc::PeerConnection> peer;
    bool closed = false;
    // Concurrent callers share one initialisation.
    std::optional<qv::SharedFuture<void>> initialization;

    QCoro::Task<void> initialize(qv::webrtc::WebRtcFacility& facility);
    QCoro::Task<void> close();

private:
    QCoro::Task<void> _initialize(qv::webrtc::WebRtcFacility& facility);
};

// Releases a peer connection, ignoring its failure.
QCoro::Task<void> disposeAudioPeer(std::shared_ptr<qv::webrtc::PeerConnection> peer);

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
    using PeerPtr = std::shared_ptr<qv::webrtc::PeerConnection>;

    static constexpr qint64 incomingPollMs = 3000;
    static constexpr qint64 statePollMs = 1000;
    static constexpr int dismissedCallLimit = 64;
    // Candidates a member may send before its description: the first ones are kept, the rest dropped (a
    // connection gathers a few per network path).
    static constexpr std::size_t pendingCandidateLimit = 64;
    // A candidate's media line is an index into the description's few lines; a larger one is refused.
    static constexpr int mediaLineLimit = 1024;
    // A connection still not connected this long after it was made has not reached the member (no path
    // through the networks, a relay refused): it counts as failed rather than connecting for ever.
    static constexpr qint64 peerConnectLimitMs = 30000;
    // A connection that was up and is down this long is started again (by the member with the smaller id);
    // still not connected this long after that, it has failed.
    static constexpr qint64 peerRestartMs = 3000;
    // A first connection not up this long is started again once (within peerConnectLimitMs in all).
    static constexpr qint64 peerFirstConnectMs = 10000;
    static constexpr qint64 peerRecoveryLimitMs = 20000;
    // The call's error when a connection failed; it goes with the member, or with the call.
    static QString peerFailureText();

    static constexpr double minVoiceSensitivity = 0.003;
    static constexpr double maxVoiceSensitivity = 0.03;

    // `api`: the server client's feature units (none: every action fails); `webrtc`: capture and peer
    // connections (none: a session cannot be prepared); `folder`: where "call-preferences.json" is written
    // (the application-support folder when none); `sounds`: the application's sounds (none: the
    // application's own service).
    CallManager(ApiUnits* api, std::shared_ptr<qv::webrtc::WebRtcFacility> webrtc, qv::Clock& clock,
                qv::prefs::AppSupportFolder* folder = nullptr, SoundService* sounds = nullptr,
                QObject* parent = nullptr);
    ~CallManager() override;

    // The server's base address, against which sound paths resolve.
    void setMediaBase(std::function<QUrl()> mediaBase) { _mediaBase = std::move(mediaBase); }
    // Told the server's map of each call that starts ringing for the member (the desktop notification).
    void setIncomingCallAlert(std::function<void(const qv::Json& call)> alert) { _incomingAlert = std::move(alert); }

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
    // The own screen track exists and is enabled.
    bool screenSharing() const;
    // True while the current call's status is "ringing".
    bool waiting() const;
    // In a voice channel: muted, deafened or marked inactive by the channel's moderation.
    bool microphoneUnavailable() const;
    bool pushToTalkPressed() const { return _pushToTalkPressed; }
    // The last failure of the session: a French key of the client's own or a server's message already in the
    // member's language (see CallException); a view translates it when it shows it.
    const std::optional<QString>& errorText() const { return _errorText; }
    // True when the active session is a voice channel.
    bool voiceMode() const { return _voiceMode; }
    // "Appel Quorvane" for a call; "Conférence · " or "Vocal · " and the channel name for a voice channel; in the
    // interface language when read.
    QString title() const;
    std::vector<qv::Json> participants() const;
    std::vector<qv::Json> screenViewers() const;
    std::vector<qv::Json> voiceMessages() const;
    // "audio" or "video".
    QString mediaType() const;
    bool inConference() const;
    bool conferenceListener() const;
    bool speakerRequested() const;
    bool canModerateConference() const;
    // `key`: "can_mute_members", "can_deafen_members", "can_disconnect_members", "can_share_screen".
    bool canModerateVoice(const QString& key) const;
    // The French label of the connection with that member ("connecté", "connexion…"…), empty without one.
    QString connectionLabel(qint64 memberId) const;
    const std::map<qint64, QString>& connectionLabels() const { return _connectionLabels; }
    // The member's connection failed or did not connect in time.
    bool peerUnreached(qint64 memberId) const { return _unreachedPeers.count(memberId) > 0; }
    bool hasPeer(qint64 memberId) const { return _peers.count(memberId) > 0; }
    PeerPtr peerOf(qint64 memberId) const;
    // The stream id received from that member (camera and audio), empty without one.
    QString remoteStreamOf(qint64 memberId) const;
    bool hasRemoteVolume(qint64 memberId) const { return _remoteVolumes.count(memberId) > 0; }
    double remoteVolumeFor(qint64 memberId) const;
    const std::set<qint64>& acceptedMembers() const { return _acceptedMembers; }

    void setCurrentUser(std::optional<qint64> userId);
    std::optional<qint64> currentUserId() const { return _currentUserId; }
    void beginIncomingPolling();
    void stopIncomingPolling();
    bool incomingPollingActive() const;
    // The refused or answered incoming calls, oldest first.
    const std::vector<qint64>& dismissedCallIds() const { return _dismissedCallIds; }
    // Time left to ring for an incoming call, none when its creation time is unknown.
    std::optional<qint64> incomingLifetimeMs(const qv::Json& call) const;

    // Places a private call in `room` ("audio" or "video"); completes when the call is active.
    QCoro::Task<void> start(QvRoom room, QString mediaType, std::optional<qint64> expectedCallId = std::nullopt);
    // Answers the incoming call; its conversation id, none when there is nothing to answer.
    QCoro::Task<std::optional<qint64>> acceptIncoming();
    QCoro::Task<void> declineIncoming();
    // `channel`: the voice channel as the server lists it (a map with "id").
    QCoro::Task<void> joinVoiceChannel(qv::Json channel);
    // Tears the active session down locally, then tells the server when asked (404 ignored).
    QCoro::Task<void> leave(bool notifyServer = true);
    // One exchange with the server of the active session; failures end up in `errorText`.
    QCoro::Task<void> pollState();

    QCoro::Task<TurnDiagnostics> testTurnConfiguration();
    // The peer configuration handed to the facility for one new connection.
    QCoro::Task<qv::Json> peerConfiguration();

    QCoro::Task<void> requestToSpeak(bool requested);
    QCoro::Task<void> setConferenceSpeaker(qint64 userId, bool approved);
    QCoro::Task<void> moderateVoiceMember(qint64 userId, bool disconnect = false,
                                          std::optional<bool> serverMuted = std::nullopt,
                                          std::optional<bool> serverDeafened = std::nullopt);
    QCoro::Task<void> sendVoiceMessage(QString body);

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

    // The member-facing text of a failure of the engine: a key of the client's own (translated where shown)
    // or a server's message already in the member's language.
    static QString callError(std::exception_ptr failure);
    // The text of a failure that tells nothing more than that the call could not be prepared.
    static const QString unexplainedFailure;

    // ---- Own media: capture, devices, camera, remote volumes ----
    // The host's default capture device as {"deviceId", "label"} (either may be absent); without it the
    // first microphone listed is the default.
    void setDefaultAudioInput(std::function<QCoro::Task<qv::Json>()> query) { _defaultAudioInput = std::move(query); }
    // Every capture and playback device, for the call settings; the audio engine is held meanwhile.
    QCoro::Task<std::vector<qv::webrtc::MediaDevice>> availableDevices();
    // Plays the call through that output (empty = system default); throws QvApiException when it cannot.
    QCoro::Task<void> selectSpeaker(QString deviceId);
    // The opened microphone's name during a call, else "Nom du microphone indisponible".
    QString microphoneDeviceLabel() const;
    const QString& openedMicrophoneId() const { return _openedMicrophoneId; }
    bool audioEngineOpen() const { return _audioEngine != nullptr; }
    // The first press in a call without video captures the camera and renegotiates; later presses switch it.
    QCoro::Task<void> toggleCamera();
    // 0..1 for one remote member (not the own id); silent while deafened.
    QCoro::Task<void> setRemoteVolume(qint64 memberId, double volume);

    // ---- Screen sharing ----
    // Screens before windows, each kind by name in character-code order; sources without an id left out.
    QCoro::Task<std::vector<qv::webrtc::CaptureSource>> availableScreenShareSources();
    // Starts sharing `sourceId` (the first source without one); while sharing, switches to `sourceId`
    // without a signal, or stops without one.
    QCoro::Task<void> toggleScreenShare(std::optional<QString> sourceId = std::nullopt);
    bool screenSharingAllowed() const;
    bool screenVisibleFor(qint64 memberId) const { return !_hiddenScreens.count(memberId); }
    // Hides or shows that member's share and tells the server; a refusal undoes it.
    QCoro::Task<void> toggleScreenVisibility(qint64 memberId);

    // ---- Video renderers (call_video.cpp) ----
    // The member's camera: the own preview for the own id, else the video received from that member; none
    // without one.
    std::shared_ptr<qv::webrtc::VideoRenderer> videoRendererFor(qint64 memberId) const;
    // The member's screen share: the own preview for the own id; none without a share.
    std::shared_ptr<qv::webrtc::VideoRenderer> screenRendererFor(qint64 memberId) const;
    // A member's camera (or share) is showing only while its frames come in: a camera switched off keeps
    // its renderer, which then receives nothing. Watched at each level pass; the own previews always show.
    static constexpr qint64 videoIdleMs = 1000;
    bool videoArriving(qint64 memberId, bool screen = false) const;

    // ---- Call quality ----
    static constexpr qint64 qualitySpacingMs = 3000;
    static constexpr qint64 qualityFreshnessMs = 10000;
    CallQualitySnapshot quality() const;
    // The member's connection label, "connexion…" when none is known.
    QString peerTransportFor(qint64 memberId) const;

    // ---- Levels and speaking ----
    static constexpr qint64 levelRefreshMs = 220;
    static constexpr qint64 voiceActivityMs = 5000;
    // A member counts as speaking this long after its last loud reading.
    static constexpr qint64 speakingHoldMs = 650;
    static constexpr qint64 monitorStartLimitMs = 5000;
    // A native sample this old or older is not used.
    static constexpr qint64 staleSampleMs = 650;
    bool isSpeaking(qint64 memberId) const;
    // The own capture level 0..1 when it can be trusted (measured within 2 s, microphone open), else none.
    std::optional<double> diagnosticCaptureLevel() const;
    const std::optional<double>& captureLevel() const { return _captureLevel; }
    // Why the microphone cannot be measured, none when it can.
    const std::optional<QString>& meterError() const { return _meterError; }

signals:
    void changed();

private:
    struct PendingPeer
    {
        quint64 token = 0;
        qv::SharedFuture<PeerPtr> creation;
    };
    qint64 _me() const { return _currentUserId.value_or(0); }
    qint64 _sessionId() const;
    ApiUnits& _api() const;
    // Stale work stops here: the owner, the session generation and an existing session; with a member,
    // also that member's peer generation.
    qv::StaleGuard _guard(std::optional<qint64> member = std::nullopt) const;
    quint64 _peerGeneration(qint64 member) const;

    // Sessions. An entry point begins (busy, no error, told), keeps its capture only while still wanted, and
    // ends (not busy, the failure's text shown and thrown as a CallException).
    void _beginEntry();
    bool _stillEntering(const qv::StaleGuard& alive, const std::shared_ptr<qv::webrtc::MediaStream>& stream);
    void _endEntry(std::exception_ptr failure);
    // The reply of `request`; its failure stops the captured stream first.
    static QCoro::Task<qv::Json> _replyOrStop(std::shared_ptr<qv::webrtc::MediaStream> stream, QCoro::Task<qv::Json> request);
    void _clearIncoming(bool dismiss);
    // Own media (call_media.cpp).
    QCoro::Task<std::shared_ptr<qv::webrtc::MediaStream>> _getMedia(QString mediaType);
    QCoro::Task<std::shared_ptr<qv::webrtc::MediaStream>> _captureForCall(QString mediaType);
    QCoro::Task<QString> _defaultMicrophone(std::vector<qv::webrtc::MediaDevice> inputs);
    QCoro::Task<std::shared_ptr<qv::webrtc::MediaStream>> _validateOutgoingAudio(
        std::shared_ptr<qv::webrtc::MediaStream> stream, std::vector<qv::webrtc::MediaDevice> inputs);
    qv::Json _audioConstraints(const QString& deviceId) const;
    qv::Json _videoConstraints() const;
    QCoro::Task<std::shared_ptr<WindowsAudioEngine>> _ensureWindowsAudioEngine();
    void _configureNativeNoiseReduction();
    QCoro::Task<void> _closeWindowsAudioEngine();
    QCoro::Task<void> _stopStream(std::shared_ptr<qv::webrtc::MediaStream> stream);
    QCoro::Task<void> _selectPreferredAudioOutput();
    void _applyRemoteVolume(qint64 memberId);
    // Main renderers first, each member once.
    void _applyAllRemoteVolumes();
    // Screen sharing (call_media.cpp).
    QCoro::Task<void> _stopScreenShare();
    QCoro::Task<void> _announceScreenShare(QString streamId);
    QCoro::Task<void> _announceScreenStop();
    QCoro::Task<void> _addScreenTrackToPeers(std::shared_ptr<qv::webrtc::MediaTrack> track,
                                             std::shared_ptr<qv::webrtc::MediaStream> stream);
    QCoro::Task<void> _replaceScreenShare(std::shared_ptr<qv::webrtc::MediaTrack> track,
                                          std::shared_ptr<qv::webrtc::MediaStream> stream);
    // The share ends with the session, without signals.
    void _dropScreenShare();
    // Call quality (call_media.cpp): one inspection, at most every 3 s; one member's sample.
    QCoro::Task<void> _inspectPeerTransports();
    QCoro::Task<void> _samplePeerQuality(qint64 member, PeerPtr peer, quint64 generation);
    void _resetCallQuality();
    // Levels (call_levels.cpp): the meters of a new session, one measuring pass, the voice activity report,
    // and what the local close clears.
    QCoro::Task<void> _startLevelMeasuring(quint64 generation);
    QCoro::Task<void> _startLocalMonitor(quint64 generation);
    QCoro::Task<void> _refreshSpeakerLevels();
    QCoro::Task<void> _recordVoiceActivityIfSpeaking();
    QCoro::Task<void> _stopLevelMeasuring();
    bool _microphoneLive() const;
    std::shared_ptr<qv::webrtc::MediaTrack> _firstAudioTrack() const;
    void _activate(qv::Json call, std::shared_ptr<qv::webrtc::MediaStream> stream, bool voice);
    QCoro::Task<void> _closeLocal();
    QCoro::Task<void> _resetPeersForVoiceMove(bool keepScreen, bool rewindCursor);
    QCoro::Task<void> _pollStateBody(quint64 generation, qint64 sessionId);
    void _startSessionTimers();
    void _stopSessionTimers();
    QCoro::Task<void> _playAndWait(QvSound sound);

    // Incoming watch.
    QCoro::Task<void> pollIncoming();
    // Rings for a ringing incoming call, silences the ringtone otherwise.
    void _ringFor(const std::optional<qv::Json>& call);

    // Signalling and the mesh.
    QCoro::Task<void> _sendSignal(qint64 member, qv::Json signal);
    QCoro::Task<PeerPtr> _peerFor(qint64 member);
    QCoro::Task<PeerPtr> _createPeerFor(qint64 member);
    void _installCallbacks(qint64 member, const PeerPtr& peer);
    QCoro::Task<void> _makeOffer(qint64 member);
    QCoro::Task<void> _handleSignal(qv::Json element);
    QCoro::Task<void> _applyDescription(qint64 sender, QString type, qv::webrtc::SessionDescription description);
    void _peerStateChanged(qint64 member, qv::webrtc::PeerState state);
    void _peerDisconnected(qint64 member);
    QCoro::Task<void> _restartPeer(qint64 member);
    void _renewPeer(qint64 member);
    qv::Timer& _recoveryTimer(qint64 member);
    void _recoverPeer(qint64 member, qint64 limitMs);
    void _offerWanted(qint64 member, bool stillSame);
    QCoro::Task<void> _flushCandidates(qint64 member, PeerPtr peer);
    void _configureConferenceTransceivers(const PeerPtr& peer);
    QCoro::Task<void> _renegotiateAll();
    void _removePeer(qint64 member);
    void _prunePeers();
    void _reportScreenViewing(qint64 sharer, bool viewing);
    void _releasePeers();
    static QCoro::Task<void> _closePeer(PeerPtr peer);

    SoundService& sounds();
    // Listeners hear nothing after dispose.
    void notify();
    void _applyPushToTalkState();
    QCoro::Task<void> _syncMediaState();
    qv::SharedFuture<void> _persistPreferences();
    QCoro::Task<void> _writePreferences();
    qv::Json preferencesDocument() const;
    void readPreferences(const qv::Json& document);

    ApiUnits* _apiUnits;
    std::shared_ptr<qv::webrtc::WebRtcFacility> _webrtc;
    std::function<QUrl()> _mediaBase;
    std::function<void(const qv::Json&)> _incomingAlert;
    qv::Clock& _clock;
    qv::prefs::AppSupportFolder* _folder;
    SoundService* _sounds;

    std::optional<qv::Json> _call;
    bool _voiceMode = false;
    std::optional<qint64> _currentUserId;
    bool _busy = false;
    std::optional<QString> _errorText;
    quint64 _callGeneration = 0;
    std::optional<quint64> _pollInFlight;
    qint64 _signalCursor = 0;

    std::optional<qv::Json> _incomingCall;
    quint64 _incomingGeneration = 0;
    std::optional<quint64> _incomingPollInFlight;
    bool _incomingPollingEnabled = true;
    std::vector<qint64> _dismissedCallIds;
    std::unique_ptr<qv::Timer> _incomingTimer;

    std::set<qint64> _acceptedMembers;
    std::map<qint64, PeerPtr> _peers;
    std::map<qint64, PendingPeer> _pendingPeers;
    quint64 _creationTokens = 0;
    std::map<qint64, quint64> _peerGenerations;
    std::map<qint64, std::vector<qv::webrtc::IceCandidate>> _pendingCandidates;
    std::set<qint64> _remoteDescriptionApplied;
    std::set<qint64> _offersInFlight;
    // Per connection: where its exchange of descriptions stands, the ICE session of the last remote
    // description, and a count of remote offers applied (an own offer being made stops when it moves).
    std::map<qint64, qv::calls::Signaling> _signaling;
    std::map<qint64, QString> _remoteIceSessions;
    std::map<qint64, quint64> _offerEpochs;
    // Offers asked for while an exchange was under way.
    std::set<qint64> _offersWanted;
    // Connections that were up once, those being started again after they went down, and the timers of
    // their recovery.
    std::set<qint64> _connectedPeers;
    std::set<qint64> _restartingPeers;
    // Connections that were up and went down (their label stays "déconnecté" while they are started again).
    std::set<qint64> _lostPeers;
    std::map<qint64, std::unique_ptr<qv::Timer>> _recoveryTimers;
    std::map<qint64, QString> _remoteScreenStreams;
    // The stream shown for each member (camera and audio), and for each member's screen.
    std::map<qint64, QString> _remoteRenderers;
    std::map<qint64, QString> _remoteScreenRenderers;
    std::set<qint64> _hiddenScreens;
    std::map<qint64, double> _remoteVolumes;
    std::map<qint64, QString> _connectionLabels;
    // The members whose connection failed or did not connect in time (peerConnectLimitMs), and the timer
    // of each connection still waiting to connect.
    std::set<qint64> _unreachedPeers;
    std::map<qint64, std::unique_ptr<qv::Timer>> _connectTimers;
    void _peerUnreached(qint64 member);
    // Received video (call_video.cpp): by member and share flag, the frames counted at the last pass, when
    // the count last moved, and whether frames are coming in.
    struct VideoWatch
    {
        std::weak_ptr<qv::webrtc::VideoRenderer> renderer;
        quint64 frames = 0;
        qint64 movedAtMs = 0;
        bool arriving = false;
    };
    std::map<std::pair<qint64, bool>, VideoWatch> _videoWatch;
    void _watchArrivingVideo();

    std::unique_ptr<qv::Timer> _pollTimer;
    std::shared_ptr<qv::webrtc::MediaStream> _localStream;
    QString _openedMicrophoneId;
    // Own media (call_media.cpp).
    QString _microphoneLabel;
    std::shared_ptr<WindowsAudioEngine> _audioEngine;
    int _deviceListings = 0;
    std::function<QCoro::Task<qv::Json>()> _defaultAudioInput;
    std::shared_ptr<qv::webrtc::MediaStream> _screenStream;
    std::shared_ptr<qv::webrtc::MediaTrack> _screenTrack;
    std::map<qint64, qv::webrtc::RtpSender> _screenSenders;
    CallQualityTracker _qualityTracker;
    std::unique_ptr<CallStatsRequestGate> _statsGate;
    std::optional<quint64> _qualityInspectionInFlight;
    std::optional<qint64> _lastQualityInspection;
    // Levels and speaking.
    std::unique_ptr<qv::Timer> _levelTimer;
    std::unique_ptr<qv::Timer> _voiceActivityTimer;
    std::optional<quint64> _levelRefreshInFlight;
    std::map<qint64, qint64> _speakingUntil;
    AudioActivityMeter _activityMeter;
    std::shared_ptr<NativeAudioMeter> _nativeMeter;
    std::shared_ptr<LocalAudioMonitor> _localMonitor;
    // The monitor while it starts: the call's end (or the engine's) closes it at once, so its connections
    // stop even when the start never resumes.
    std::shared_ptr<LocalAudioMonitor> _startingMonitor;
    std::optional<double> _captureLevel;
    std::optional<qint64> _captureLevelTime;
    std::optional<QString> _meterError;

    bool _selfMuted = false;
    bool _selfDeafened = false;
    bool _cameraEnabled = false;
    bool _pushToTalkPressed = false;
    bool _capturingShortcut = false;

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

    bool _disposed = false;
};
