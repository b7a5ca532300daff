#include "services/calls/call_manager.h"

#include "core/log.h"
#include "core/stale_guard.h"
#include "core/whole_match.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_shortcut.h"
#include "services/calls/call_soundboard.h"
#include "core/detached_task.h"
#include "services/sounds/sound_service.h"
#include "services/preferences/preference_file.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using qv::Json;

namespace {

const QStringList videoQualities{QStringLiteral("eco"), QStringLiteral("standard"), QStringLiteral("high")};
const QStringList pushToTalkKeys{QStringLiteral("space"), QStringLiteral("control"), QStringLiteral("alt")};

qv::prefs::PreferenceFileRules preferenceRules()
{
    qv::prefs::PreferenceFileRules rules;
    rules.fileName = QStringLiteral("call-preferences.json");
    rules.sizeCap = 1 << 20;
    return rules;
}

// A floating-point JSON number, so that 1.0 is written "1.0".
Json decimal(double value)
{
    return Json(static_cast<double>(value));
}

// Ends the reading where a shortcut has a type the file may not hold there.
struct StopReading {};

} // namespace

CallManager::CallManager(CallServer server, qv::Clock& clock, qv::prefs::AppSupportFolder* folder,
                         SoundService* sounds, QObject* parent)
    : QObject(parent), _server(std::move(server)), _clock(clock), _folder(folder), _sounds(sounds)
{
    setSoundboardPlayers(qv::media::systemAudioPlayers());
}

void CallManager::setSoundboardPlayers(qv::media::AudioPlayerFactory players)
{
    QPointer<CallManager> self(this);
    CallSoundboardHost host;
    host.active = [this] { return _call.has_value(); };
    host.waiting = [this] { return waiting(); };
    host.voiceMode = [this] { return _voiceMode; };
    host.deafened = [this] { return deafened(); };
    host.disposed = [this] { return _disposed; };
    host.currentUserId = [this] { return _currentUserId; };
    host.callGeneration = [this] { return _callGeneration; };
    host.acceptedRemoteMembers = [this] { return _call ? acceptedRemoteParticipantIds(*_call) : std::set<qint64>(); };
    if (_server.sendSignal) {
        host.sendSignal = [this](qint64 recipient, Json signal) -> QCoro::Task<void> {
            const qint64 session = _call ? qvInt(_call->value("id", Json())) : 0;
            return _server.sendSignal(session, _voiceMode, recipient, std::move(signal));
        };
    }
    host.soundboardVolume = [this] { return _soundboardVolume; };
    host.soundboardVolumeFor = [this](qint64 member) { return soundboardVolumeFor(member); };
    host.mediaBase = [this] { return _server.mediaBase ? _server.mediaBase() : QUrl(); };
    host.notify = [this] { notify(); };
    host.playSound = [self](QvSound sound) {
        if (self)
            qv::startDetached(self->sounds().play(sound));
    };
    if (_soundboard)
        _soundboard->stopAll();
    _soundboard = std::make_unique<CallSoundboard>(std::move(host), _clock, std::move(players));
}

std::set<qint64> CallManager::acceptedRemoteParticipantIds(const Json& call) const
{
    std::set<qint64> ids;
    const Json list = call.is_object() ? call.value("participants", Json()) : Json();
    if (!list.is_array())
        return ids;
    for (const Json& participant : list) {
        if (!participant.is_object() || participant.value("status", Json()) != "accepted")
            continue;
        const qint64 id = qvInt(participant.value("user_id", Json()));
        if (id > 0 && id != _currentUserId)
            ids.insert(id);
    }
    return ids;
}

QCoro::Task<void> CallManager::playSoundboardSound(Json sound)
{
    co_await _soundboard->playSoundboardSound(std::move(sound));
}

void CallManager::handleSoundboardSignal(qint64 senderId, const Json& signal)
{
    _soundboard->handleSignal(senderId, signal);
}

void CallManager::playEntrance(const Json& value)
{
    _soundboard->playEntrance(value);
}

bool CallManager::isPlayingSoundboard(qint64 memberId) const
{
    return _soundboard->isPlaying(memberId);
}

CallManager::~CallManager() = default;

bool CallManager::waiting() const
{
    return _call && _call->is_object() && _call->value("status", Json()) == "ringing";
}

bool CallManager::microphoneUnavailable() const
{
    if (!_voiceMode || !_call || !_call->is_object())
        return false;
    for (const char* key : {"forced_muted", "server_muted", "forced_deafened", "server_deafened", "is_inactive"}) {
        if (qvBool(_call->value(key, Json())))
            return true;
    }
    return false;
}

bool CallManager::serverDeafened() const
{
    if (!_voiceMode || !_call || !_call->is_object())
        return false;
    return qvBool(_call->value("forced_deafened", Json())) || qvBool(_call->value("server_deafened", Json()));
}

QString CallManager::title() const
{
    if (!_voiceMode)
        return QStringLiteral("Appel Quorvane");
    QString name = QStringLiteral("Salon");
    if (_call && _call->is_object()) {
        const Json value = _call->value("name", Json());
        if (value.is_string() && !qv::toQString(value).trimmed().isEmpty())
            name = qv::toQString(value);
    }
    const bool stage = _call && _call->is_object() && _call->value("channel_kind", Json()) == "stage";
    return (stage ? QStringLiteral("Conférence · ") : QStringLiteral("Vocal · ")) + name;
}

std::vector<Json> CallManager::participants() const
{
    std::vector<Json> out;
    if (!_call || !_call->is_object())
        return out;
    const Json list = _call->value("participants", Json());
    if (!list.is_array())
        return out;
    for (const Json& element : list) {
        if (element.is_object())
            out.push_back(element);
    }
    return out;
}

void CallManager::setCurrentUser(std::optional<qint64> userId)
{
    if (userId != _currentUserId) {
        _incomingCall.reset();
        _dismissedCallIds.clear();
    }
    _currentUserId = userId;
}

void CallManager::beginIncomingPolling()
{
    if (_disposed)
        return;
    _incomingCall.reset();
    _dismissedCallIds.clear();
    if (!_incomingTimer) {
        _incomingTimer = _clock.createTimer();
        connect(_incomingTimer.get(), &qv::Timer::timeout, this, [this] { (void)pollIncoming(); });
    }
    _incomingTimer->start(incomingPollMs, false);
    (void)pollIncoming();
}

void CallManager::stopIncomingPolling()
{
    if (_incomingTimer)
        _incomingTimer->stop();
    sounds().stopIncomingCallRingtone();
    const bool had = _incomingCall.has_value();
    _incomingCall.reset();
    _dismissedCallIds.clear();
    if (had && !_disposed)
        emit changed();
}

bool CallManager::incomingPollingActive() const
{
    return _incomingTimer && _incomingTimer->isActive();
}

QCoro::Task<void> CallManager::pollIncoming()
{
    if (_disposed || _polling || !_server.incomingCalls)
        co_return;
    const qv::StaleGuard alive(this);
    _polling = true;
    std::vector<Json> calls;
    try {
        calls = co_await _server.incomingCalls();
    } catch (...) {
        if (alive.stillCurrent())
            _polling = false;
        co_return;
    }
    if (!alive.stillCurrent())
        co_return;
    _polling = false;
    if (_disposed || !incomingPollingActive())
        co_return;
    std::optional<Json> next;
    for (const Json& candidate : calls) {
        const Json id = candidate.value("id", Json());
        if (id.is_number_integer() && _dismissedCallIds.count(id.get<qint64>()))
            continue;
        next = candidate;
        break;
    }
    _ringFor(next);
    if (next != _incomingCall) {
        _incomingCall = std::move(next);
        emit changed();
    }
}

SoundService& CallManager::sounds()
{
    return _sounds ? *_sounds : SoundService::instance();
}

void CallManager::_ringFor(const std::optional<Json>& call)
{
    if (!call || !call->is_object() || call->value("status", Json("ringing")) != "ringing") {
        sounds().stopIncomingCallRingtone();
        return;
    }
    // The ring time left: 90 s after the call was created, when the server tells when that was.
    std::optional<qint64> remaining;
    const Json created = call->value("created_at", Json());
    if (created.is_string()) {
        const QDateTime at = QDateTime::fromString(qv::toQString(created), Qt::ISODate);
        if (at.isValid())
            remaining = 90'000 - at.msecsTo(_clock.nowUtc());
    }
    sounds().startIncomingCallRingtone(qvInt(call->value("id", Json())), remaining);
}

QCoro::Task<void> CallManager::leave(bool notifyServer)
{
    if (!_call)
        co_return;
    const Json call = *_call;
    const bool voice = _voiceMode;
    setSession(std::nullopt, false);
    if (!notifyServer)
        co_return;
    const Json idValue = call.value("id", Json());
    const qint64 id = idValue.is_number_integer() ? idValue.get<qint64>() : 0;
    try {
        if (voice && _server.leaveVoiceChannel)
            co_await _server.leaveVoiceChannel(id);
        else if (!voice && _server.leaveCall)
            co_await _server.leaveCall(id);
    } catch (...) {
        const auto error = std::current_exception();
        if (_server.statusOf && _server.statusOf(error) == 404)
            co_return;
        throw;
    }
}

QCoro::Task<void> CallManager::initializePreferences(QString folder)
{
    if (folder.isEmpty())
        co_return;
    qv::prefs::FixedFolder fixed(folder);
    qv::prefs::PreferenceFile file(preferenceRules(), fixed, _clock);
    const qv::StaleGuard alive(this);
    const std::optional<Json> document = co_await file.readDocument();
    if (!alive.stillCurrent() || !document || !document->is_object())
        co_return;
    try {
        readPreferences(*document);
    } catch (const StopReading&) {
        co_return;
    }
    notify();
}

void CallManager::readPreferences(const Json& document)
{
    const auto value = [&document](const char* key) -> const Json* {
        const auto it = document.find(key);
        return it == document.end() ? nullptr : &*it;
    };
    const auto readBool = [&](const char* key, bool& field) {
        if (const Json* v = value(key); v && v->is_boolean())
            field = v->get<bool>();
    };
    const auto readText = [&](const char* key, QString& field) {
        if (const Json* v = value(key); v && v->is_string())
            field = qv::toQString(*v);
    };
    const auto readChoice = [&](const char* key, const QStringList& choices, QString& field) {
        if (const Json* v = value(key); v && v->is_string() && choices.contains(qv::toQString(*v)))
            field = qv::toQString(*v);
    };
    const auto onlyTrue = [&](const char* key) {
        const Json* v = value(key);
        return v && v->is_boolean() && v->get<bool>();
    };
    const auto readShortcut = [&](const char* key, QString& field) {
        const Json* v = value(key);
        if (!v || v->is_null())
            return;
        if (!v->is_string())
            throw StopReading{};
        const QString text = qv::toQString(*v);
        if (CallShortcut::parse(text))
            field = text;
    };

    readBool("noise_suppression", _noiseSuppression);
    readBool("enhanced_noise_suppression", _enhancedNoiseSuppression);
    readBool("echo_cancellation", _echoCancellation);
    readBool("auto_gain", _autoGain);
    if (const Json* v = value("voice_sensitivity"); v && v->is_number())
        _voiceSensitivity = std::clamp(v->get<double>(), minVoiceSensitivity, maxVoiceSensitivity);
    readText("microphone_id", _microphoneId);
    readText("camera_id", _cameraId);
    const Json* speaker = value("speaker_id");
    _speakerId = speaker && speaker->is_string() ? qv::toQString(*speaker) : QString();
    readChoice("video_quality", videoQualities, _videoQuality);
    _forceRelayForTest = onlyTrue("force_relay_for_test");
    _pushToTalkEnabled = onlyTrue("push_to_talk_enabled");
    readChoice("push_to_talk_key", pushToTalkKeys, _pushToTalkKey);
    readShortcut("mute_shortcut", _muteShortcut);
    readShortcut("deafen_shortcut", _deafenShortcut);
    const auto mute = CallShortcut::parse(_muteShortcut);
    const auto deafen = CallShortcut::parse(_deafenShortcut);
    if (mute && deafen && mute->encoded() == deafen->encoded()) {
        _muteShortcut = QStringLiteral("m");
        _deafenShortcut = QStringLiteral("d");
    }
    if (const Json* v = value("soundboard_volume"); v && v->is_number() && std::isfinite(v->get<double>()))
        _soundboardVolume = std::clamp(v->get<double>(), 0.0, 1.0);
    if (const Json* v = value("soundboard_member_volumes"); v && v->is_object()) {
        static const QRegularExpression memberId = qv::wholeRegex(QStringLiteral("[0-9]{1,18}"));
        int examined = 0;
        for (auto it = v->begin(); it != v->end() && examined < 100; ++it, ++examined) {
            const QString key = QString::fromStdString(it.key());
            if (!qv::wholeMatch(memberId, key) || key.toLongLong() < 1)
                continue;
            if (!it->is_number() || !std::isfinite(it->get<double>()))
                continue;
            _memberSoundboardVolumes[key.toLongLong()] = std::clamp(it->get<double>(), 0.0, 1.0);
        }
    }
}

Json CallManager::preferencesDocument() const
{
    Json volumes = Json::object();
    for (const auto& [member, volume] : _memberSoundboardVolumes)
        volumes[std::to_string(member)] = decimal(volume);
    Json document = Json::object();
    document["noise_suppression"] = _noiseSuppression;
    document["enhanced_noise_suppression"] = _enhancedNoiseSuppression;
    document["echo_cancellation"] = _echoCancellation;
    document["auto_gain"] = _autoGain;
    document["voice_sensitivity"] = decimal(_voiceSensitivity);
    document["microphone_id"] = qv::toStd(_microphoneId);
    document["camera_id"] = qv::toStd(_cameraId);
    document["speaker_id"] = qv::toStd(_speakerId);
    document["video_quality"] = qv::toStd(_videoQuality);
    document["force_relay_for_test"] = _forceRelayForTest;
    document["push_to_talk_enabled"] = _pushToTalkEnabled;
    document["push_to_talk_key"] = qv::toStd(_pushToTalkKey);
    document["mute_shortcut"] = qv::toStd(_muteShortcut);
    document["deafen_shortcut"] = qv::toStd(_deafenShortcut);
    document["soundboard_volume"] = decimal(_soundboardVolume);
    document["soundboard_member_volumes"] = std::move(volumes);
    return document;
}

qv::SharedFuture<void> CallManager::_persistPreferences()
{
    const qv::StaleGuard alive(this);
    auto job = [alive, this]() -> QCoro::Task<void> {
        if (alive.stillCurrent())
            co_await _writePreferences();
    };
    qv::SharedFuture<void> write(_preferenceWrites.run(job));
    _preferencesWrite = write;
    return write;
}

QCoro::Task<void> CallManager::_writePreferences()
{
    // Everything this object holds is read before the first wait: it may be gone afterwards.
    const Json document = preferencesDocument();
    qv::prefs::AppSupportFolder& folder = _folder ? *_folder : qv::prefs::AppSupportFolder::standard();
    qv::prefs::PreferenceFile file(preferenceRules(), folder, _clock);
    try {
        co_await file.write(document);
    } catch (...) {
        qCWarning(lcCall) << "call preferences not written";
    }
}

double CallManager::soundboardVolumeFor(qint64 memberId) const
{
    const auto it = _memberSoundboardVolumes.find(memberId);
    return it == _memberSoundboardVolumes.end() ? 1.0 : it->second;
}

void CallManager::updateAudioProcessing(const AudioProcessingUpdate& update)
{
    _noiseSuppression = update.noiseSuppression.value_or(_noiseSuppression);
    _enhancedNoiseSuppression = update.enhancedNoiseSuppression.value_or(_enhancedNoiseSuppression);
    _echoCancellation = update.echoCancellation.value_or(_echoCancellation);
    _autoGain = update.autoGain.value_or(_autoGain);
    _voiceSensitivity =
        std::clamp(update.voiceSensitivity.value_or(_voiceSensitivity), minVoiceSensitivity, maxVoiceSensitivity);
    (void)_persistPreferences();
    notify();
}

QCoro::Task<void> CallManager::updatePushToTalk(std::optional<bool> enabled, std::optional<QString> key)
{
    if (enabled)
        _pushToTalkEnabled = *enabled;
    if (key && pushToTalkKeys.contains(*key))
        _pushToTalkKey = *key;
    if (!_pushToTalkEnabled)
        _pushToTalkPressed = false;
    _applyPushToTalkState();
    const qv::SharedFuture<void> write = _persistPreferences();
    const qv::StaleGuard alive(this);
    co_await write;
    if (alive.stillCurrent())
        notify();
}

void CallManager::selectVideoQuality(const QString& quality)
{
    if (!videoQualities.contains(quality))
        return;
    _videoQuality = quality;
    (void)_persistPreferences();
    notify();
}

void CallManager::selectDevices(std::optional<QString> microphoneId, std::optional<QString> cameraId)
{
    if (microphoneId)
        _microphoneId = *microphoneId;
    if (cameraId)
        _cameraId = *cameraId;
    (void)_persistPreferences();
    notify();
}

void CallManager::setForceRelayForTest(bool value)
{
    _forceRelayForTest = value;
    (void)_persistPreferences();
    notify();
}

QCoro::Task<void> CallManager::setSoundboardVolume(double volume, std::optional<qint64> userId)
{
    if (!std::isfinite(volume))
        co_return;
    volume = std::clamp(volume, 0.0, 1.0);
    if (userId)
        _memberSoundboardVolumes[*userId] = volume;
    else
        _soundboardVolume = volume;
    _soundboard->applyVolumes(userId);
    const qv::SharedFuture<void> write = _persistPreferences();
    const qv::StaleGuard alive(this);
    co_await write;
    if (alive.stillCurrent())
        notify();
}

QCoro::Task<void> CallManager::updateMediaShortcuts(std::optional<QString> mute, std::optional<QString> deafen)
{
    const auto muteShortcut = CallShortcut::parse(mute.value_or(_muteShortcut));
    const auto deafenShortcut = CallShortcut::parse(deafen.value_or(_deafenShortcut));
    if (!muteShortcut || !deafenShortcut || muteShortcut->reserved() || deafenShortcut->reserved())
        throw CallException(QStringLiteral("Choisissez une touche reconnue ; Ctrl+K et Ctrl+R sont réservés."));
    if (muteShortcut->encoded() == deafenShortcut->encoded())
        throw CallException(QStringLiteral("Choisissez deux touches différentes."));
    _muteShortcut = muteShortcut->encoded();
    _deafenShortcut = deafenShortcut->encoded();
    const qv::SharedFuture<void> write = _persistPreferences();
    const qv::StaleGuard alive(this);
    co_await write;
    if (alive.stillCurrent())
        notify();
}

void CallManager::setCapturingShortcut(bool capturing)
{
    if (capturing == _capturingShortcut)
        return;
    _capturingShortcut = capturing;
    notify();
}

void CallManager::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (_incomingTimer)
        _incomingTimer->stop();
    _incomingCall.reset();
    _dismissedCallIds.clear();
    _soundboard->stopEntranceSounds();
    _soundboard->stopAll();
}

void CallManager::setSession(std::optional<Json> call, bool voiceMode)
{
    const bool wasActive = _call.has_value();
    const bool wasDeafened = deafened();
    const qint64 previousId = _call ? qvInt(_call->value("id", Json())) : 0;
    _call = std::move(call);
    _voiceMode = _call ? voiceMode : false;
    const bool sameSession = wasActive && _call && qvInt(_call->value("id", Json())) == previousId;
    if (!sameSession) {
        // The session ended or another one began: nothing of the previous one plays on.
        ++_callGeneration;
        _soundboard->stopAll();
        _soundboard->setAcceptedMembers(_call ? acceptedRemoteParticipantIds(*_call) : std::set<qint64>());
    } else {
        if (!wasDeafened && deafened())
            _soundboard->stopAll();
        if (_voiceMode)
            _soundboard->syncParticipantSounds(acceptedRemoteParticipantIds(*_call));
    }
    if (!_call) {
        // The local close: the switches start afresh with the next session.
        _selfMuted = false;
        _selfDeafened = false;
        _cameraEnabled = false;
        _pushToTalkPressed = false;
        _localStream.reset();
    } else if (!wasActive) {
        _selfMuted = false;
        _pushToTalkPressed = false;
    }
    _applyPushToTalkState();
    if (!_disposed)
        emit changed();
}

void CallManager::setLocalStream(std::shared_ptr<CallLocalStream> stream)
{
    _localStream = std::move(stream);
    _applyPushToTalkState();
}

void CallManager::_applyPushToTalkState()
{
    if (!_localStream)
        return;
    const bool closed = _selfMuted || microphoneUnavailable() || _selfDeafened || serverDeafened();
    _localStream->setAudioEnabled(!closed && (!_pushToTalkEnabled || _pushToTalkPressed));
}

QCoro::Task<void> CallManager::_syncMediaState()
{
    if (!_call || !_call->is_object())
        co_return;
    const qint64 id = qvInt(_call->value("id", Json()));
    if (id < 1)
        co_return;
    CallMediaState state;
    state.muted = muted();
    state.deafened = deafened();
    state.screenSharing = _screenSharing;
    state.cameraEnabled = _cameraEnabled;
    const qv::StaleGuard alive(this);
    try {
        if (_voiceMode && _server.updateVoiceMediaState) {
            QCoro::Task<void> report = _server.updateVoiceMediaState(state);
            co_await std::move(report);
        } else if (!_voiceMode && _server.updateCallMediaState) {
            QCoro::Task<void> report = _server.updateCallMediaState(id, state);
            co_await std::move(report);
        }
    } catch (const QvApiException& failure) {
        if (!alive.stillCurrent())
            co_return;
        _errorText = failure.message();
        notify();
    }
}

void CallManager::setPushToTalkPressed(bool pressed)
{
    if (!_pushToTalkEnabled || !_call || pressed == _pushToTalkPressed)
        return;
    _pushToTalkPressed = pressed;
    _applyPushToTalkState();
    auto report = _syncMediaState();
    Q_UNUSED(report);
    notify();
}

QCoro::Task<void> CallManager::toggleMute()
{
    if (!_localStream || !_call)
        co_return;
    if (microphoneUnavailable()) {
        _applyPushToTalkState();
        notify();
        co_return;
    }
    _selfMuted = !_selfMuted;
    _applyPushToTalkState();
    notify();
    const qv::StaleGuard alive(this);
    co_await _syncMediaState();
    if (alive.stillCurrent() && _sounds)
        co_await _sounds->play(QvSound::mute);
}

QCoro::Task<void> CallManager::toggleDeafen()
{
    if (!_call || serverDeafened())
        co_return;
    _selfDeafened = !_selfDeafened;
    if (_selfDeafened)
        _soundboard->stopAll();
    _applyPushToTalkState();
    notify();
    const qv::StaleGuard alive(this);
    co_await _syncMediaState();
    if (alive.stillCurrent() && _sounds)
        co_await _sounds->play(QvSound::deafen);
}

void CallManager::notify()
{
    if (!_disposed)
        emit changed();
}
