/*
 * Keeps the member's call settings and microphone and deafen switches, and connects the soundboard
 * to the call. Settings travel as one JSON document: readPreferences and preferencesDocument are
 * its two directions, and initializePreferences uses both to merge the file with changes made
 * while it was being read. A setter for a stored setting changes its field first, then queues a
 * write of the whole document and announces the change through notify(). Coroutines that touch the
 * manager after a wait take a StaleGuard beforehand, because the manager may be destroyed
 * meanwhile.
 */
#include "services/calls/call_manager.h"

#include "core/log.h"
#include "core/stale_guard.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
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

// The base class is initialised before _key, so the key is still whole when it is translated and
// is moved only afterwards. The what() text stays in the language current at construction.
CallException::CallException(QString key)
    : std::runtime_error(AppLanguage::current().text(key).toStdString()), _key(std::move(key))
{
}

// Translates again on each call, so the text follows a language change made after the throw,
// unlike what().
QString CallException::message() const
{
    return AppLanguage::current().text(_key);
}

namespace {

// The accepted values, both from the file and from selectVideoQuality; anything else leaves the
// current quality as it is.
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

CallManager::CallManager(ApiUnits* api, std::shared_ptr<qv::webrtc::WebRtcFacility> webrtc, qv::Clock& clock,
                         qv::prefs::AppSupportFolder* folder, SoundService* sounds, QObject* parent)
    : QObject(parent), _apiUnits(api), _webrtc(std::move(webrtc)), _clock(clock), _folder(folder), _sounds(sounds)
{
    _statsGate = std::make_unique<CallStatsRequestGate>(_clock);
    // Built at once because the methods that forward to _soundboard dereference it without a null
    // check.
    setSoundboardPlayers(qv::media::systemAudioPlayers());
}

// Replaces the whole soundboard with one using the given players. The host's callbacks read the
// manager's fields when called, not now, so the soundboard sees the call, volumes and deafen state
// of that moment.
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
    host.sendSignal = [this](qint64 recipient, Json signal) { return _sendSignal(recipient, std::move(signal)); };
    host.soundboardVolume = [this] { return _soundboardVolume; };
    host.soundboardVolumeFor = [this](qint64 member) { return soundboardVolumeFor(member); };
    host.mediaBase = [this] { return _mediaBase ? _mediaBase() : QUrl(); };
    host.notify = [this] { notify(); };
    // Goes through a QPointer and does nothing once the manager is gone. The sound is started
    // detached, so the soundboard does not wait for it.
    host.playSound = [self](QvSound sound) {
        if (self)
            qv::startDetached(self->sounds().play(sound));
    };
    // The old soundboard is silenced before the assignment below destroys it.
    if (_soundboard)
        _soundboard->stopAll();
    _soundboard = std::make_unique<CallSoundboard>(std::move(host), _clock, std::move(players));
}

// Ids of the other members who accepted the call. With current user 3 and participants 3 accepted,
// 7 accepted and 9 in another status, the result is {7}. A call without a participants array gives
// an empty set, and a repeated id appears once.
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

CallManager::~CallManager()
{
    // A start or a reading still waiting holds these connections in a coroutine that will never resume once
    // the engine is gone: they are stopped now, or they would keep running (and tear down at process exit).
    for (const auto& monitor : {std::exchange(_startingMonitor, nullptr), std::exchange(_localMonitor, nullptr)}) {
        // A destructor cannot co_await, so the close runs detached. Both members were already
        // emptied by std::exchange.
        if (monitor)
            qv::startDetached(monitor->close());
    }
    for (auto& [member, peer] : _peers)
        qv::startDetached(disposeAudioPeer(peer));
}

// Loads the settings from the given folder; an empty path, an unreadable document or one that is
// not an object changes nothing. Suppose the quality was "standard", the file says "eco" and the
// member picks "high" during the reading: the first pass sets "eco", the comparison of the two
// snapshots finds the changed key, and the second pass puts "high" back.
QCoro::Task<void> CallManager::initializePreferences(QString folder)
{
    if (folder.isEmpty())
        co_return;
    qv::prefs::FixedFolder fixed(folder);
    qv::prefs::PreferenceFile file(preferenceRules(), fixed, _clock);
    const qv::StaleGuard alive(this);
    const Json beforeReading = preferencesDocument();
    const std::optional<Json> document = co_await file.readDocument();
    // The guard is tested first: once the manager is gone, none of its fields may be touched.
    if (!alive.stillCurrent() || !document || !document->is_object())
        co_return;
    // A setting changed while the file was being read keeps its new value, not the file's older one.
    const Json changedMeanwhile = preferencesDocument();
    bool stopped = false;
    try {
        readPreferences(*document);
    } catch (const StopReading&) {
        // Fields assigned before the unacceptable shortcut keep their new values; the ones read
        // after it stay as they were.
        stopped = true;
    }
    if (changedMeanwhile != beforeReading) {
        // Starts from the state after the file was applied, so that only the keys changed during
        // the reading are overridden.
        Json merged = preferencesDocument();
        for (auto it = changedMeanwhile.begin(); it != changedMeanwhile.end(); ++it) {
            if (beforeReading.value(it.key(), Json()) != *it)
                merged[it.key()] = *it;
        }
        // This pass cannot throw StopReading, since preferencesDocument writes both shortcuts as
        // strings. Member volumes are added to the map, not replaced: if the file gave member 5 a
        // volume and the member set one for 8 meanwhile, both remain.
        readPreferences(merged);
    }
    if (!stopped)
        notify();
}

// Applies a document field by field. For most keys a missing or wrongly typed value keeps the
// current one, but speaker_id falls back to empty and the two onlyTrue switches to false.
// Assignments take effect immediately, so a StopReading does not undo earlier ones.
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
    // Absent, null or unparsable text keeps the current shortcut; a value of another type ends the
    // whole reading.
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
    // Compared in encoded form, so two texts that parse to the same shortcut count as equal. One
    // key cannot serve both actions, hence both return to their defaults together.
    if (mute && deafen && mute->encoded() == deafen->encoded()) {
        _muteShortcut = QStringLiteral("m");
        _deafenShortcut = QStringLiteral("d");
    }
    // The finiteness test is needed because std::clamp passes NaN through unchanged.
    if (const Json* v = value("soundboard_volume"); v && v->is_number() && std::isfinite(v->get<double>()))
        _soundboardVolume = std::clamp(v->get<double>(), 0.0, 1.0);
    if (const Json* v = value("soundboard_member_volumes"); v && v->is_object()) {
        // Eighteen digits reach at most 999999999999999999, which fits a qint64, so toLongLong
        // cannot overflow. "0" matches the pattern and is dropped by the test for less than 1.
        static const QRegularExpression memberId = qv::wholeRegex(QStringLiteral("[0-9]{1,18}"));
        int examined = 0;
        // Rejected entries count towards the 100 too, since continue still runs ++examined; this
        // bounds the work on a large object.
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

// The keys must match those in readPreferences. A setting missing here would neither be saved nor
// be noticed by initializePreferences as changed during the reading.
Json CallManager::preferencesDocument() const
{
    Json volumes = Json::object();
    // JSON object keys are strings, so member 42 is written as "42" and parsed back by
    // readPreferences.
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

// Queues a write and returns a future that several callers may await. The document is built when
// the job starts, not here, so a job that starts late stores the settings of that moment; if the
// manager is gone by then, it writes nothing.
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
        // A failed write is logged and swallowed, so setters awaiting it still reach notify() and
        // the new value stays in memory.
        qCWarning(lcCall) << "call preferences not written";
    }
}

// A member without an entry of their own plays at 1.0, the top of the range.
double CallManager::soundboardVolumeFor(qint64 memberId) const
{
    const auto it = _memberSoundboardVolumes.find(memberId);
    return it == _memberSoundboardVolumes.end() ? 1.0 : it->second;
}

// Fields absent from the update keep their values. The write is not awaited, so listeners hear of
// the change without waiting for the disk.
void CallManager::updateAudioProcessing(const AudioProcessingUpdate& update)
{
    _noiseSuppression = update.noiseSuppression.value_or(_noiseSuppression);
    _enhancedNoiseSuppression = update.enhancedNoiseSuppression.value_or(_enhancedNoiseSuppression);
    _echoCancellation = update.echoCancellation.value_or(_echoCancellation);
    _autoGain = update.autoGain.value_or(_autoGain);
    _voiceSensitivity =
        std::clamp(update.voiceSensitivity.value_or(_voiceSensitivity), minVoiceSensitivity, maxVoiceSensitivity);
    (void)_persistPreferences();
    _configureNativeNoiseReduction();
    notify();
}

QCoro::Task<void> CallManager::updatePushToTalk(std::optional<bool> enabled, std::optional<QString> key)
{
    if (enabled)
        _pushToTalkEnabled = *enabled;
    // An unknown key is ignored without an error, while the rest of the update still applies.
    if (key && pushToTalkKeys.contains(*key))
        _pushToTalkKey = *key;
    // Turning push-to-talk off while the key is held must clear the pressed state here, because
    // setPushToTalkPressed ignores the release once the feature is off.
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

// An absent argument keeps the device; an empty string is a value and is stored.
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
    // Must follow the assignment: the soundboard obtains volumes through host callbacks that read
    // these fields.
    _soundboard->applyVolumes(userId);
    const qv::SharedFuture<void> write = _persistPreferences();
    const qv::StaleGuard alive(this);
    co_await write;
    if (alive.stillCurrent())
        notify();
}

// An absent argument stands for the current shortcut, so the pair is checked as it would end up.
// With mute "m" and deafen "d", passing only mute "d" is refused, while passing both "d" and "m"
// swaps them. Both checks precede the assignments, so a refusal leaves both shortcuts unchanged;
// the exception reaches whoever awaits the task.
QCoro::Task<void> CallManager::updateMediaShortcuts(std::optional<QString> mute, std::optional<QString> deafen)
{
    const auto muteShortcut = CallShortcut::parse(mute.value_or(_muteShortcut));
    const auto deafenShortcut = CallShortcut::parse(deafen.value_or(_deafenShortcut));
    if (!muteShortcut || !deafenShortcut || muteShortcut->reserved() || deafenShortcut->reserved())
        throw CallException(QStringLiteral(QV_TR_KEY("Choisissez une touche reconnue ; Ctrl+K et Ctrl+R sont réservés.")));
    if (muteShortcut->encoded() == deafenShortcut->encoded())
        throw CallException(QStringLiteral(QV_TR_KEY("Choisissez deux touches différentes.")));
    _muteShortcut = muteShortcut->encoded();
    _deafenShortcut = deafenShortcut->encoded();
    const qv::SharedFuture<void> write = _persistPreferences();
    const qv::StaleGuard alive(this);
    co_await write;
    if (alive.stillCurrent())
        notify();
}

// A passing state of the interface, not written to the preferences.
void CallManager::setCapturingShortcut(bool capturing)
{
    if (capturing == _capturingShortcut)
        return;
    _capturingShortcut = capturing;
    notify();
}

void CallManager::setPushToTalkPressed(bool pressed)
{
    // Repeats of the same state, such as a held key's auto-repeat, stop here, so each real change
    // is reported once.
    if (!_pushToTalkEnabled || !_call || pressed == _pushToTalkPressed)
        return;
    _pushToTalkPressed = pressed;
    _applyPushToTalkState();
    // A QCoro task starts at once and keeps running after its Task object is dropped, so the
    // report goes out without delaying the key handling.
    auto report = _syncMediaState();
    Q_UNUSED(report);
    notify();
}

QCoro::Task<void> CallManager::toggleMute()
{
    if (!_localStream || !_call)
        co_return;
    // With no usable microphone the mute choice is left alone; only the track state is reapplied
    // and listeners refreshed.
    if (microphoneUnavailable()) {
        _applyPushToTalkState();
        notify();
        co_return;
    }
    _selfMuted = !_selfMuted;
    _applyPushToTalkState();
    // Listeners are told before the wait, so the switch shows at once; the sound comes after the
    // media state has been synchronised.
    notify();
    const qv::StaleGuard alive(this);
    co_await _syncMediaState();
    if (alive.stillCurrent() && _sounds)
        co_await _sounds->play(QvSound::mute);
}

// Does nothing while the server keeps the member deafened, so the member's own choice cannot
// change under it.
QCoro::Task<void> CallManager::toggleDeafen()
{
    if (!_call || serverDeafened())
        co_return;
    _selfDeafened = !_selfDeafened;
    // Sounds already playing are stopped when the member becomes deafened; lifting it does not
    // restart them.
    if (deafened())
        _soundboard->stopAll();
    _applyPushToTalkState();
    _applyAllRemoteVolumes();
    notify();
    const qv::StaleGuard alive(this);
    co_await _syncMediaState();
    if (alive.stillCurrent() && _sounds)
        co_await _sounds->play(QvSound::deafen);
}

// The single gate for changed(): after disposal, coroutines that finish late no longer signal
// listeners.
void CallManager::notify()
{
    if (!_disposed)
        emit changed();
}

// Falls back to the shared instance when no service was passed to the constructor.
SoundService& CallManager::sounds()
{
    return _sounds ? *_sounds : SoundService::instance();
}
