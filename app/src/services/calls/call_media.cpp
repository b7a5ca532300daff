// The member's own media in a call: capture and its fallbacks, the audio engine held while capturing or
// listing devices, the output device, the camera, the remote volumes, and screen sharing.
#include "services/calls/call_manager.h"

#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "models/qv_readers.h"
#include "services/api/api_units.h"
#include "services/api/qv_api_exception.h"
#include "services/sounds/sound_service.h"

#include <algorithm>

using qv::Json;
using qv::webrtc::CaptureSource;
using qv::webrtc::MediaDevice;
using qv::webrtc::MediaStream;
using qv::webrtc::MediaTrack;

namespace {

// Used in two places: by _validateOutgoingAudio for a stream that carries no audio track, and by
// _captureForCall when no input is listed and the failure explains nothing.
const QString noMicrophoneOpened =
    QStringLiteral(QV_TR_KEY("Aucun microphone WebRTC n’a été ouvert. Vérifiez le microphone dans les paramètres d’appel."));

// Keeps the order of the listing, which matters to _defaultMicrophone: its last resort is the
// first input.
std::vector<MediaDevice> mediaDevicesOfKind(const std::vector<MediaDevice>& devices, const char* kind)
{
    std::vector<MediaDevice> matching;
    for (const MediaDevice& device : devices) {
        if (device.kind == QLatin1String(kind))
            matching.push_back(device);
    }
    return matching;
}

bool mediaDeviceListed(const std::vector<MediaDevice>& devices, const QString& id)
{
    return std::any_of(devices.begin(), devices.end(), [&id](const MediaDevice& d) { return d.deviceId == id; });
}

// Lower case, only a-z and 0-9: accents, spaces and punctuation do not tell two names apart.
QString normalisedDeviceLabel(const QString& label)
{
    // A letter outside a-z is dropped, not turned into its base letter: "Écouteurs (USB-2)" gives
    // "couteursusb2". A label with no such letter or digit gives an empty string, which
    // _defaultMicrophone must not use as a match.
    QString kept;
    for (const QChar c : label.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            kept.append(c);
    }
    return kept;
}

// Control characters become spaces; trimmed and cut to 120 characters.
QString cleanedMicrophoneLabel(QString label)
{
    // Control characters are replaced before the trim, so those at either end are trimmed away
    // with the ordinary spaces.
    for (QChar& c : label) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return qv::cutCodePoints(label.trimmed(), 120);
}

// A null stream gives an empty list, so quality() can pass _localStream without a check. The
// shared pointers keep the tracks usable while a caller waits.
std::vector<std::shared_ptr<MediaTrack>> mediaTracksOfKind(const std::shared_ptr<MediaStream>& stream, const char* kind)
{
    std::vector<std::shared_ptr<MediaTrack>> matching;
    if (!stream)
        return matching;
    for (const auto& track : stream->tracks()) {
        if (track->kind() == QLatin1String(kind))
            matching.push_back(track);
    }
    return matching;
}

// Reads both the host's reply in _defaultMicrophone and a track's settings. Missing, null or
// non-object input gives an empty string; a value that is not a string is given as its JSON text,
// so the number 3 becomes "3".
QString textOfDeviceSetting(const Json& settings, const char* key)
{
    if (!settings.is_object())
        return {};
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null())
        return {};
    return it->is_string() ? qv::toQString(*it) : QString::fromStdString(it->dump());
}

// Built outside the coroutines: g++ 12 cannot keep string-literal initialisers in a coroutine frame.
Json audioEngineConfiguration()
{
    // The server list can be empty because the engine's connection is only created, held and
    // closed by WindowsAudioEngine, without any offer or answer.
    return Json{{"iceServers", Json::array()}, {"iceTransportPolicy", "all"}};
}

Json cameraOnlyConstraints(Json video)
{
    return Json{{"audio", false}, {"video", std::move(video)}};
}

Json anyMicrophoneConstraints()
{
    // The last attempt of _captureForCall: no device, no processing options and no camera, so that
    // as little as possible can make the capture fail.
    return Json{{"audio", true}, {"video", false}};
}

Json screenCaptureConstraints(const QString& sourceId)
{
    // The id is an "exact" constraint, a requirement and not a preference, so that another screen
    // or window is not captured in place of the chosen one. Audio is off: the share carries
    // picture only.
    return Json{{"video", {{"deviceId", {{"exact", qv::toStd(sourceId)}}}, {"mandatory", {{"frameRate", 24.0}}}, {"cursor", "always"}}},
                {"audio", false}};
}

Json screenShareSignal(const QString& streamId)
{
    return Json{{"type", "screen_share"}, {"stream_id", qv::toStd(streamId)}};
}

Json screenStopSignal()
{
    return Json{{"type", "screen_stop"}};
}

} // namespace

// ---- The audio engine ----

QCoro::Task<void> WindowsAudioEngine::initialize(qv::webrtc::WebRtcFacility& facility)
{
    // The first caller starts the work and later callers wait on the same future, so one engine
    // creates at most one connection. A failed future stays in place too, so a new attempt needs a
    // new engine; _ensureWindowsAudioEngine drops the failed one for that reason.
    if (!initialization)
        initialization = qv::SharedFuture<void>(_initialize(facility));
    co_await *initialization;
}

QCoro::Task<void> WindowsAudioEngine::_initialize(qv::webrtc::WebRtcFacility& facility)
{
    if (closed)
        throw std::logic_error("Audio engine closed");
    const auto created = co_await facility.createPeerConnection(audioEngineConfiguration());
    // close() may have run while the connection was being created. It found no peer to dispose of
    // then, so the new connection has to be disposed of here or nothing would close it.
    if (closed) {
        co_await disposeAudioPeer(created);
        throw std::logic_error("Audio engine closed");
    }
    peer = created;
}

QCoro::Task<void> WindowsAudioEngine::close()
{
    // Set before the peer is taken, so an _initialize still waiting sees it when it resumes. The
    // exchange leaves null behind, and a second close() has nothing left to do.
    closed = true;
    if (auto taken = std::exchange(peer, nullptr))
        co_await disposeAudioPeer(std::move(taken));
}

// Errors from closing are swallowed, so they cannot replace the failure a caller is about to
// report. The pointer is taken by value to keep the connection alive until close() has finished.
QCoro::Task<void> disposeAudioPeer(std::shared_ptr<qv::webrtc::PeerConnection> peer)
{
    if (!peer)
        co_return;
    try {
        co_await peer->close();
    } catch (...) {
    }
}

// Creates the engine on first use, waits until it is initialised and returns it. Both capturing
// and listing devices go through here first. Without a media stack it throws; if the
// initialisation fails, the engine is dropped and closed before the error goes on to the caller.
QCoro::Task<std::shared_ptr<WindowsAudioEngine>> CallManager::_ensureWindowsAudioEngine()
{
    if (!_webrtc)
        throw std::runtime_error("no media stack");
    if (!_audioEngine)
        _audioEngine = std::make_shared<WindowsAudioEngine>();
    // Local copies keep both objects alive during the wait, and let the failure branch see whether
    // _audioEngine has been replaced meanwhile.
    const std::shared_ptr<WindowsAudioEngine> engine = _audioEngine;
    const std::shared_ptr<qv::webrtc::WebRtcFacility> facility = _webrtc;
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    try {
        co_await engine->initialize(*facility);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is stored and the
        // clean-up that waits is done after the block. Other methods below use the same pattern.
        failure = std::current_exception();
    }
    if (failure) {
        // Another caller may already have put a new engine in place, and that one must not be
        // dropped for this one's failure.
        if (alive.stillCurrent() && _audioEngine == engine)
            _audioEngine.reset();
        co_await engine->close();
        std::rethrow_exception(failure);
    }
    // Done on each successful pass, even when the engine was ready before, so the native side gets
    // the present settings.
    if (alive.stillCurrent())
        _configureNativeNoiseReduction();
    co_return engine;
}

void CallManager::_configureNativeNoiseReduction()
{
    if (!_webrtc)
        return;
    // Enhanced reduction counts only while ordinary noise suppression is on as well; with
    // _noiseSuppression off, "enabled" is false whatever the other setting says.
    const Json arguments{{"enabled", _noiseSuppression && _enhancedNoiseSuppression}, {"threshold", _voiceSensitivity}};
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object, which is gone at the
    // end of this statement while the coroutine may still be waiting.
    qv::startQuietly(
        [](std::shared_ptr<qv::webrtc::WebRtcFacility> facility, Json arguments) -> QCoro::Task<void> {
            co_await facility->invokeMethod(QStringLiteral("configureCaptureNoiseReduction"), std::move(arguments));
        }(_webrtc, arguments),
        "capture noise reduction", lcCall());
}

QCoro::Task<void> CallManager::_closeWindowsAudioEngine()
{
    // The member is emptied before the wait, so an _ensureWindowsAudioEngine that runs during the
    // close creates a new engine and does not get the one being closed.
    if (auto engine = std::exchange(_audioEngine, nullptr))
        co_await engine->close();
}

// ---- Capture ----

Json CallManager::_audioConstraints(const QString& deviceId) const
{
    // Both high-pass keys follow the noise suppression setting; they have no setting of their own.
    Json constraints = Json::object();
    constraints["echoCancellation"] = _echoCancellation;
    constraints["noiseSuppression"] = _noiseSuppression;
    constraints["highpassFilter"] = _noiseSuppression;
    constraints["googHighpassFilter"] = _noiseSuppression;
    constraints["autoGainControl"] = _autoGain;
    // The device goes under "optional", as a preference. With an empty id the key is left out and
    // the media stack makes the choice.
    if (!deviceId.isEmpty())
        constraints["optional"] = Json::array({Json{{"sourceId", qv::toStd(deviceId)}}});
    return constraints;
}

Json CallManager::_videoConstraints() const
{
    // Any quality other than "eco" and "high", an unknown value included, gives 1280 by 720 at 30
    // frames per second.
    Json constraints = Json::object();
    if (_videoQuality == QLatin1String("eco"))
        constraints = Json{{"width", 640}, {"height", 360}, {"frameRate", 20}};
    else if (_videoQuality == QLatin1String("high"))
        constraints = Json{{"width", 1920}, {"height", 1080}, {"frameRate", 30}};
    else
        constraints = Json{{"width", 1280}, {"height", 720}, {"frameRate", 30}};
    // Has to come after the branches above, since each of them assigns a whole new object and
    // would erase this key.
    if (!_cameraId.isEmpty())
        constraints["optional"] = Json::array({Json{{"sourceId", qv::toStd(_cameraId)}}});
    return constraints;
}

// Picks a listed input in this order: the host's answer by id, the host's answer by label, the
// input marked as system default, the first one. The list must not be empty; _captureForCall
// checks that before each call.
QCoro::Task<QString> CallManager::_defaultMicrophone(std::vector<MediaDevice> inputs)
{
    if (inputs.empty())
        throw std::logic_error("no audio input");
    if (_defaultAudioInput) {
        // Any failure of the host query or its reply is ignored, and the choice goes on with the
        // flags in the list.
        try {
            const Json reply = co_await _defaultAudioInput();
            const QString hostId = textOfDeviceSetting(reply, "deviceId");
            const QString hostLabel = normalisedDeviceLabel(textOfDeviceSetting(reply, "label"));
            // All inputs are tried by id before any is tried by label. Case is ignored in the
            // comparison, but the id returned is spelled as in the list, which is the form the
            // capture is asked for.
            if (!hostId.isEmpty()) {
                for (const MediaDevice& input : inputs) {
                    if (input.deviceId.toLower() == hostId.toLower())
                        co_return input.deviceId;
                }
            }
            // An empty label is skipped because it would equal every device whose own label
            // normalises to nothing.
            if (!hostLabel.isEmpty()) {
                for (const MediaDevice& input : inputs) {
                    if (normalisedDeviceLabel(input.label) == hostLabel)
                        co_return input.deviceId;
                }
            }
        } catch (...) {
        }
    }
    // No host answer (Linux): the facility's default input, the sound server's default source that is not a
    // monitor of the speakers; the first listed only when it cannot tell.
    for (const MediaDevice& input : inputs) {
        if (input.systemDefault)
            co_return input.deviceId;
    }
    co_return inputs.front().deviceId;
}

// Each capture attempt ends here. It refuses a stream without an audio track, enables the audio
// tracks, and records which microphone was opened and under what name. On success it returns the
// same stream.
QCoro::Task<std::shared_ptr<MediaStream>> CallManager::_validateOutgoingAudio(std::shared_ptr<MediaStream> stream,
                                                                             std::vector<MediaDevice> inputs)
{
    const auto audio = mediaTracksOfKind(stream, "audio");
    if (audio.empty()) {
        // The refused stream may still hold a camera track, so it is stopped before the throw; the
        // caller never receives it.
        co_await _stopStream(stream);
        throw CallException(noMicrophoneOpened);
    }
    for (const auto& track : audio)
        track->setEnabled(true);
    // Cleared first: if reading the track fails below, the label of an earlier capture does not
    // remain and microphoneDeviceLabel() gives its "unavailable" text.
    _microphoneLabel.clear();
    QString opened;
    try {
        opened = textOfDeviceSetting(audio.front()->settings(), "deviceId");
        // The track's own label is only a fallback; when the opened id is in the list, the listed
        // name takes its place.
        QString label = audio.front()->label();
        if (!opened.isEmpty()) {
            for (const MediaDevice& input : inputs) {
                if (input.deviceId == opened) {
                    label = input.label;
                    break;
                }
            }
        }
        _microphoneLabel = cleanedMicrophoneLabel(label);
    } catch (...) {
    }
    // Assigned outside the try, so that an unreadable setting also replaces the id of the earlier
    // capture, with an empty one.
    _openedMicrophoneId = opened;
    co_return stream;
}

// Wraps _captureForCall so that a failed capture does not leave the audio engine held. The
// original exception is passed on after the clean-up.
QCoro::Task<std::shared_ptr<MediaStream>> CallManager::_getMedia(QString mediaType)
{
    (void)_api(); // without a server nothing is captured
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    try {
        co_return co_await _captureForCall(mediaType);
    } catch (...) {
        failure = std::current_exception();
    }
    // With a local stream present a capture is still in use, and it needs the engine, so the
    // engine stays open.
    if (alive.stillCurrent() && !_localStream)
        co_await _closeWindowsAudioEngine();
    std::rethrow_exception(failure);
}

// Tries up to three captures, each less demanding: the chosen microphone, then the default one,
// then any microphone without options. For an audio call whose microphone A is unplugged after the
// listing, A fails, the default is tried, and the plain request comes last. A video call stops
// after the second.
QCoro::Task<std::shared_ptr<MediaStream>> CallManager::_captureForCall(QString mediaType)
{
    co_await _ensureWindowsAudioEngine();
    const std::shared_ptr<qv::webrtc::WebRtcFacility> facility = _webrtc;
    const std::vector<MediaDevice> devices = co_await facility->enumerateDevices();
    const std::vector<MediaDevice> inputs = mediaDevicesOfKind(devices, "audioinput");
    // A saved microphone that is no longer listed is forgotten, so that the default is chosen
    // below. The camera gets the same treatment further down.
    if (!_microphoneId.isEmpty() && !mediaDeviceListed(inputs, _microphoneId))
        _microphoneId.clear();
    QString chosen = _microphoneId;
    if (chosen.isEmpty() && !inputs.empty())
        chosen = co_await _defaultMicrophone(inputs);
    if (!_cameraId.isEmpty() && !mediaDeviceListed(mediaDevicesOfKind(devices, "videoinput"), _cameraId))
        _cameraId.clear();
    // If the device cannot be selected, the id is cleared and the first attempt goes out without a
    // preferred source, while the second still asks for the default.
    if (!chosen.isEmpty()) {
        try {
            co_await facility->selectAudioInput(chosen);
        } catch (...) {
            chosen.clear();
        }
    }
    const bool video = mediaType == QLatin1String("video");
    // Kept in a named variable because the coroutine reads its captures after each wait; the
    // lambda object has to outlive the call. _videoConstraints() is read at each attempt.
    const auto attempt = [this, facility, video, inputs](Json audio) -> QCoro::Task<std::shared_ptr<MediaStream>> {
        const Json constraints{{"audio", std::move(audio)}, {"video", video ? _videoConstraints() : Json(false)}};
        auto stream = co_await facility->getUserMedia(constraints);
        co_return co_await _validateOutgoingAudio(std::move(stream), inputs);
    };
    try {
        co_return co_await attempt(_audioConstraints(chosen));
    } catch (...) {
        // No microphone is listed (no audio device, or no sound server to list one): a failure that says no
        // more than that the capture did not start tells the member that no microphone opened, not to check
        // their permissions.
        if (inputs.empty()) {
            const std::exception_ptr failure = std::current_exception();
            if (callError(failure) == unexplainedFailure)
                throw CallException(noMicrophoneOpened);
            std::rethrow_exception(failure);
        }
    }
    // The inputs are known not to be empty here, because the handler above throws in that case.
    // The default is asked for again, so this may repeat the same device when it was already the
    // chosen one.
    try {
        const QString fallback = co_await _defaultMicrophone(inputs);
        co_return co_await attempt(_audioConstraints(fallback));
    } catch (...) {
        // The last request has no camera. A video call therefore reports its failure here and does
        // not turn into an audio call unnoticed.
        if (video)
            throw;
    }
    auto stream = co_await facility->getUserMedia(anyMicrophoneConstraints());
    co_return co_await _validateOutgoingAudio(std::move(stream), inputs);
}

// Stops the tracks, which releases the devices behind them. A null stream is accepted, so callers
// need no check.
QCoro::Task<void> CallManager::_stopStream(std::shared_ptr<MediaStream> stream)
{
    if (!stream)
        co_return;
    for (const auto& track : mediaTracksOfKind(stream, "audio"))
        track->stop();
    for (const auto& track : mediaTracksOfKind(stream, "video"))
        track->stop();
}

QString CallManager::microphoneDeviceLabel() const
{
    // Outside a call the stored label may belong to an earlier capture, so it is not shown.
    if (_call && !_microphoneLabel.isEmpty())
        return _microphoneLabel;
    return QStringLiteral(QV_TR_KEY("Nom du microphone indisponible"));
}

// ---- Devices ----

QCoro::Task<std::vector<MediaDevice>> CallManager::availableDevices()
{
    // Counts the listings under way, since they share one engine. It must go down again on success
    // and on failure, which is why errors are stored and not thrown at once.
    ++_deviceListings;
    const qv::StaleGuard alive(this);
    std::shared_ptr<WindowsAudioEngine> engine;
    std::vector<MediaDevice> devices;
    std::exception_ptr failure;
    try {
        engine = co_await _ensureWindowsAudioEngine();
        devices = co_await _webrtc->enumerateDevices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.stillCurrent()) {
        // The postfix decrement compares the old value. With two listings overlapping, the first
        // to finish sees 2 and leaves the engine open; the second sees 1 and may close it.
        const bool last = _deviceListings-- == 1;
        // The engine stays open when a call exists or is being set up, and when _audioEngine is no
        // longer the one this listing used.
        if (last && !_busy && !_call && engine && engine == _audioEngine)
            co_await _closeWindowsAudioEngine();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return devices;
}

// Applies the saved speaker, and falls back to an empty id if that fails. No error gets out, and
// _speakerId keeps the member's choice even when the fallback is in use.
QCoro::Task<void> CallManager::_selectPreferredAudioOutput()
{
    if (_speakerId.isEmpty() || !_webrtc)
        co_return;
    const auto facility = _webrtc;
    bool selected = true;
    try {
        co_await facility->selectAudioOutput(_speakerId);
    } catch (...) {
        selected = false;
    }
    if (selected)
        co_return;
    try {
        co_await facility->selectAudioOutput(QString());
    } catch (...) {
    }
}

// Unlike _selectPreferredAudioOutput this is a direct choice by the member, so a failure is
// reported. _speakerId changes only after the switch has worked, and a refused device is therefore
// never saved.
QCoro::Task<void> CallManager::selectSpeaker(QString deviceId)
{
    try {
        if (!_webrtc)
            throw std::runtime_error("no media stack");
        co_await _webrtc->selectAudioOutput(deviceId);
    } catch (...) {
        throw QvApiException(
            QStringLiteral(QV_TR_KEY("Impossible de sélectionner cette sortie audio. Vérifiez que l’appareil est connecté.")), 0);
    }
    _speakerId = deviceId;
    const qv::SharedFuture<void> write = _persistPreferences();
    const qv::StaleGuard alive(this);
    co_await write;
    if (alive.stillCurrent())
        notify();
}

// ---- Camera and remote volumes ----

QCoro::Task<void> CallManager::toggleCamera()
{
    // The first use in a call captures a camera and adds its track to each peer. Later uses find
    // that track in the local stream and only enable or disable it.
    if (conferenceListener() || !_localStream || !_call)
        co_return;
    const qv::StaleGuard alive(this);
    const auto stream = _localStream;
    if (mediaTracksOfKind(stream, "video").empty()) {
        std::exception_ptr failure;
        try {
            const auto capture = co_await _webrtc->getUserMedia(cameraOnlyConstraints(_videoConstraints()));
            const auto video = mediaTracksOfKind(capture, "video");
            if (video.empty()) {
                co_await _stopStream(capture);
                throw CallException(QStringLiteral(QV_TR_KEY("Aucune webcam n’a été détectée.")));
            }
            // Opening the camera can take a while. If the local stream was replaced or dropped
            // meanwhile, the new track belongs to nothing and must be stopped, or the camera would
            // stay on.
            if (!alive.stillCurrent() || _localStream != stream) {
                video.front()->stop();
                co_return;
            }
            // Once the track is in the stream, the next toggle takes the short path below and does
            // not capture again.
            stream->addTrack(video.front());
            const std::map<qint64, PeerPtr> peers = _peers; // named: the loop waits, and peers may change meanwhile
            for (const auto& [member, peer] : peers)
                co_await peer->addTrack(video.front(), stream);
            _cameraEnabled = true;
            // A track added to an existing connection reaches the other side only after a new
            // offer and answer.
            co_await _renegotiateAll();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const QString message = callError(failure);
            if (alive.stillCurrent()) {
                _errorText = message;
                notify();
            }
            throw CallException(message);
        }
        if (!alive.stillCurrent())
            co_return;
        notify();
        co_await _syncMediaState();
        if (alive.stillCurrent())
            co_await sounds().play(QvSound::cameraOn);
        co_return;
    }
    // The track is disabled, not removed, so the connections need no new negotiation and the
    // camera can come back at once.
    _cameraEnabled = !_cameraEnabled;
    for (const auto& track : mediaTracksOfKind(stream, "video"))
        track->setEnabled(_cameraEnabled);
    notify();
    // Copied before the wait: another toggle may change the member meanwhile, and the sound has to
    // fit this one.
    const bool on = _cameraEnabled;
    co_await _syncMediaState();
    if (alive.stillCurrent())
        co_await sounds().play(on ? QvSound::cameraOn : QvSound::cameraOff);
}

QCoro::Task<void> CallManager::setRemoteVolume(qint64 memberId, double volume)
{
    // NaN is refused here because std::clamp would let it through, every comparison with it being
    // false. Other values are brought into range: 1.7 is stored as 1.0.
    if (memberId < 1 || memberId == _me() || std::isnan(volume))
        co_return;
    _remoteVolumes[memberId] = std::clamp(volume, 0.0, 1.0);
    _applyRemoteVolume(memberId);
    notify();
}

void CallManager::_applyRemoteVolume(qint64 memberId)
{
    // Deafening sends 0 but leaves the stored volume alone, so applying the volumes again
    // afterwards restores what the member had set.
    const double effective = deafened() ? 0.0 : remoteVolumeFor(memberId);
    const PeerPtr peer = peerOf(memberId);
    if (!peer)
        return;
    for (const auto* renderers : {&_remoteRenderers, &_remoteScreenRenderers}) {
        if (const auto it = renderers->find(memberId); it != renderers->end())
            peer->setRemoteVolume(it->second, effective);
    }
}

void CallManager::_applyAllRemoteVolumes()
{
    // Ids are gathered without duplicates because _applyRemoteVolume already covers both maps; a
    // member with two renderers is handled once.
    std::vector<qint64> members;
    for (const auto* renderers : {&_remoteRenderers, &_remoteScreenRenderers}) {
        for (const auto& entry : *renderers) {
            if (std::find(members.begin(), members.end(), entry.first) == members.end())
                members.push_back(entry.first);
        }
    }
    for (qint64 member : members)
        _applyRemoteVolume(member);
}

// ---- Call quality ----

void CallManager::_resetCallQuality()
{
    // With the last inspection time cleared, the spacing check in _inspectPeerTransports no longer
    // holds back the next inspection.
    _qualityTracker.clear();
    _qualityInspectionInFlight.reset();
    _lastQualityInspection.reset();
}

QString CallManager::peerTransportFor(qint64 memberId) const
{
    const QString label = connectionLabel(memberId);
    return label.isEmpty() ? QStringLiteral(QV_TR_KEY("connexion…")) : label;
}

CallQualitySnapshot CallManager::quality() const
{
    CallQualityTracker::SnapshotInputs inputs;
    inputs.hasAudioTrack = !mediaTracksOfKind(_localStream, "audio").empty();
    // Before any inspection this is false, the same as when the last one is too old.
    inputs.recentInspection =
        _lastQualityInspection && _clock.monotonicMs() - *_lastQualityInspection < qualityFreshnessMs;
    inputs.microphoneUnavailable = microphoneUnavailable();
    // Three separate causes count as muted: the member's own mute, no usable microphone, and
    // push-to-talk switched on while the key is up.
    inputs.mutedForSending = _selfMuted || microphoneUnavailable() || (_pushToTalkEnabled && !_pushToTalkPressed);
    inputs.peerCount = int(_peers.size());
    return _qualityTracker.snapshot(inputs);
}

QCoro::Task<void> CallManager::_inspectPeerTransports()
{
    const qint64 now = _clock.monotonicMs();
    // An inspection in flight blocks another only within the same call generation; one left over
    // from an earlier call does not hold up the new call.
    if (!_call || _disposed || _qualityInspectionInFlight == _callGeneration
        || (_lastQualityInspection && now - *_lastQualityInspection < qualitySpacingMs))
        co_return;
    const quint64 generation = _callGeneration;
    _qualityInspectionInFlight = generation;
    // Taken at the start, so the spacing runs from one start to the next, however long the replies
    // take.
    _lastQualityInspection = now;
    std::set<qint64> members;
    for (const auto& entry : _peers)
        members.insert(entry.first);
    _qualityTracker.retainPeers(members);
    // Every member at once (tasks start eagerly), then wait for all.
    std::vector<QCoro::Task<void>> samples;
    const std::map<qint64, PeerPtr> peers = _peers;
    for (const auto& [member, peer] : peers)
        samples.push_back(_samplePeerQuality(member, peer, generation));
    const qv::StaleGuard alive(this);
    for (auto& sample : samples)
        co_await std::move(sample);
    if (!alive.stillCurrent())
        co_return;
    // The waits may have outlasted the call, so listeners are told only if it is still the same
    // one.
    if (_callGeneration == generation && _call && !_disposed)
        notify();
    // The mark is removed only if it is still this inspection's own; a later call may have set
    // another.
    if (_qualityInspectionInFlight == generation)
        _qualityInspectionInFlight.reset();
}

QCoro::Task<void> CallManager::_samplePeerQuality(qint64 member, PeerPtr peer, quint64 generation)
{
    const qint64 started = _clock.monotonicMs();
    const qv::StaleGuard alive(this);
    // Has to be asked again after each wait: the call may have ended, another may have begun, or
    // the member may have a new connection. A result from the old connection must not be credited
    // to the new one.
    const auto unchanged = [&] {
        return alive.stillCurrent() && _callGeneration == generation && _call && !_disposed && peerOf(member) == peer;
    };
    bool failed = false;
    try {
        const std::function<QCoro::Task<Json>()> request = [peer] { return peer->stats(); };
        const Json stats = co_await _statsGate->sample(peer, request);
        if (!unchanged())
            co_return;
        // A reply slower than the spacing between inspections is too old to grade, so the member
        // counts as unavailable for this round.
        if (_clock.monotonicMs() - started > qualitySpacingMs) {
            _qualityTracker.unavailable(member);
            co_return;
        }
        // Indexed by the numeric value of the peer's state, so the order must match that
        // enumeration, and a state added there needs an entry here.
        static const char* states[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
        // A connection that never connected is graded as the failure it is, not as still connecting.
        const QString state = _unreachedPeers.count(member) ? QStringLiteral("failed") : QLatin1String(states[int(peer->state())]);
        std::vector<Json> reports;
        if (stats.is_array()) {
            for (const Json& report : stats) {
                if (report.is_object())
                    reports.push_back(report);
            }
        }
        const PeerCallQuality sample = _qualityTracker.addSample(member, reports, state);
        // The relay value is optional. While it is unknown, the label from an earlier sample
        // stays.
        if (state == QLatin1String("connected") && sample.relay)
            _connectionLabels[member] = *sample.relay ? QStringLiteral(QV_TR_KEY("connecté via TURN")) : QStringLiteral(QV_TR_KEY("connecté en direct"));
    } catch (...) {
        failed = true;
    }
    // A late failure from a replaced connection is ignored, so it cannot mark the new one as
    // unavailable.
    if (failed && unchanged())
        _qualityTracker.unavailable(member);
}

// ---- Screen sharing ----

bool CallManager::screenSharing() const
{
    // A track that is present but disabled does not count as sharing.
    return _screenTrack && _screenTrack->enabled();
}

// Conference listeners are refused before anything else. The permission is looked up only in voice
// mode with a call whose server_id is not 0; there, missing or malformed permissions mean no.
bool CallManager::screenSharingAllowed() const
{
    if (conferenceListener())
        return false;
    if (!_voiceMode || !_call)
        return true;
    if (qvInt(_call->value("server_id", Json())) == 0)
        return true;
    const Json permissions = _call->value("permissions", Json());
    return permissions.is_object() && qvBool(permissions.value("can_share_screen", Json()));
}

QCoro::Task<std::vector<CaptureSource>> CallManager::availableScreenShareSources()
{
    if (!_webrtc)
        throw std::runtime_error("no media stack");
    std::vector<CaptureSource> sources = co_await _webrtc->captureSources();
    // Screens come before windows, then names in order. This also sets the default:
    // toggleScreenShare without an id takes the first entry, which is a screen whenever one is
    // listed.
    std::stable_sort(sources.begin(), sources.end(), [](const CaptureSource& a, const CaptureSource& b) {
        if (a.screen != b.screen)
            return a.screen;
        return a.name < b.name; // character codes: upper case before lower case
    });
    std::erase_if(sources, [](const CaptureSource& source) { return source.id.isEmpty(); });
    co_return sources;
}

// Does one of three things: with a share running and no source given it stops the share, with a
// source given it swaps the picture, and with no share running it starts one. Failures are stored
// in _errorText and thrown as a CallException carrying the same text.
QCoro::Task<void> CallManager::toggleScreenShare(std::optional<QString> sourceId)
{
    if (!_call)
        co_return;
    const bool replacing = screenSharing();
    if (replacing && !sourceId) {
        co_await _stopScreenShare();
        co_return;
    }
    if (!screenSharingAllowed())
        throw CallException(QStringLiteral(QV_TR_KEY("Votre rôle ne permet pas le partage d’écran dans ce salon.")));
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    try {
        const std::vector<CaptureSource> sources = co_await availableScreenShareSources();
        // Without a requested id the first source matches. An id that has left the list since the
        // member chose it matches nothing and is reported.
        const auto chosen = std::find_if(sources.begin(), sources.end(), [&sourceId](const CaptureSource& source) {
            return !sourceId || source.id == *sourceId;
        });
        if (chosen == sources.end())
            throw CallException(QStringLiteral(QV_TR_KEY("La source sélectionnée n’est plus disponible.")));
        const Json constraints = screenCaptureConstraints(chosen->id);
        const auto stream = co_await _webrtc->getDisplayMedia(constraints);
        const auto video = mediaTracksOfKind(stream, "video");
        if (video.empty()) {
            co_await _stopStream(stream);
            throw CallException(QStringLiteral(QV_TR_KEY("Aucun écran n’a été sélectionné.")));
        }
        // The call can end while the capture is being opened; the new stream has no owner then and
        // is stopped here.
        if (!alive.stillCurrent() || !_call) {
            co_await _stopStream(stream);
            co_return;
        }
        if (replacing) {
            co_await _replaceScreenShare(video.front(), stream);
            co_return;
        }
        // Stored before the first wait, so that _stopScreenShare and _dropScreenShare can find and
        // stop the capture if they run during the steps below.
        _screenStream = stream;
        _screenTrack = video.front();
        // The stream id is sent before the track is added to the peers, so the signal that marks
        // it as a screen goes out ahead of the negotiation that brings the track.
        co_await _announceScreenShare(stream->id());
        co_await _addScreenTrackToPeers(video.front(), stream);
        co_await _syncMediaState();
        if (!alive.stillCurrent())
            co_return;
        notify();
        co_await sounds().play(QvSound::screenStart);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString message = callError(failure);
    if (alive.stillCurrent()) {
        _errorText = message;
        notify();
    }
    throw CallException(message);
}

QCoro::Task<void> CallManager::_announceScreenShare(QString streamId)
{
    const Json signal = screenShareSignal(streamId);
    const std::map<qint64, PeerPtr> peers = _peers; // named: the loop waits
    for (const auto& entry : peers)
        co_await _sendSignal(entry.first, signal);
}

QCoro::Task<void> CallManager::_announceScreenStop()
{
    const Json signal = screenStopSignal();
    const std::map<qint64, PeerPtr> peers = _peers; // named: the loop waits
    for (const auto& entry : peers)
        co_await _sendSignal(entry.first, signal);
}

QCoro::Task<void> CallManager::_addScreenTrackToPeers(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream)
{
    const std::map<qint64, PeerPtr> peers = _peers;
    // Each sender is kept by member, because swapping or removing the track later needs the very
    // sender that addTrack returned.
    for (const auto& [member, peer] : peers)
        _screenSenders[member] = co_await peer->addTrack(track, stream);
    if (!peers.empty())
        co_await _renegotiateAll();
}

// Swaps the picture on the existing senders. replaceTrack needs no new negotiation, and no signal
// is sent, so the other members keep the share they already have. Either every sender still
// connected gets the new track, or the old one is put back.
QCoro::Task<void> CallManager::_replaceScreenShare(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream)
{
    if (!_screenTrack || !_screenStream) {
        co_await _stopStream(stream);
        throw CallException(QStringLiteral(QV_TR_KEY("Le partage en cours n’est plus disponible.")));
    }
    const auto oldTrack = _screenTrack;
    const auto oldStream = _screenStream;
    std::vector<std::pair<PeerPtr, qv::webrtc::RtpSender>> switched;
    std::exception_ptr failure;
    try {
        const std::map<qint64, qv::webrtc::RtpSender> senders = _screenSenders; // named: the loop waits
        for (const auto& [member, sender] : senders) {
            const PeerPtr peer = peerOf(member);
            // A member who left since the share began has no connection to switch.
            if (!peer)
                continue;
            co_await peer->replaceTrack(sender, track);
            // Recorded only after the switch succeeded. If A and B have switched and C fails, B
            // and then A go back to the old track, and C needs nothing.
            switched.emplace_back(peer, sender);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Back to the old track, latest switch first, so every sender ends on the same track.
        for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
            try {
                co_await it->first->replaceTrack(it->second, oldTrack);
            } catch (...) {
            }
        }
        // The new capture never became the current share, so it is stopped here; _screenTrack and
        // _screenStream still hold the old one.
        co_await _stopStream(stream);
        std::rethrow_exception(failure);
    }
    _screenTrack = track;
    _screenStream = stream;
    notify();
    // The old capture is stopped last, once no sender depends on it, so the picture does not break
    // off during the swap.
    co_await _stopStream(oldStream);
}

QCoro::Task<void> CallManager::_stopScreenShare()
{
    if (!_screenStream)
        co_return;
    const qv::StaleGuard alive(this);
    // The stop is announced while the senders are still in place, before their tracks are removed.
    co_await _announceScreenStop();
    if (!alive.stillCurrent())
        co_return;
    const std::map<qint64, qv::webrtc::RtpSender> senders = _screenSenders; // named: the loop waits
    for (const auto& [member, sender] : senders) {
        if (const PeerPtr peer = peerOf(member))
            co_await peer->removeTrack(sender);
    }
    if (!alive.stillCurrent())
        co_return;
    _screenSenders.clear();
    _screenTrack.reset();
    // Emptied before the next wait, so a second _stopScreenShare arriving during the steps below
    // returns at its first check.
    const auto old = std::exchange(_screenStream, nullptr);
    co_await _stopStream(old);
    co_await _renegotiateAll();
    co_await _syncMediaState();
    if (!alive.stillCurrent())
        co_return;
    notify();
    co_await sounds().play(QvSound::screenStop);
}

// The immediate form of the stop: it waits for nothing, sends no signal and leaves the peers'
// senders as they are. It only forgets the share and stops the capture.
void CallManager::_dropScreenShare()
{
    _screenSenders.clear();
    _screenTrack.reset();
    if (const auto stream = std::exchange(_screenStream, nullptr))
        stream->stop();
}

QCoro::Task<void> CallManager::toggleScreenVisibility(qint64 memberId)
{
    if (memberId < 1 || memberId == _me())
        co_return;
    const auto flip = [this, memberId] {
        // erase returns how many entries it removed, so 0 means the screen was visible and is now
        // to be hidden.
        if (!_hiddenScreens.erase(memberId))
            _hiddenScreens.insert(memberId);
    };
    // The change shows at once and is undone below if the server refuses it. Without a session it
    // stays local and no request is made.
    flip();
    notify();
    const qint64 session = _sessionId();
    if (session < 1)
        co_return;
    // Read after the flip and before the wait. For a screen that was visible, the flip inserts the
    // id and the server is told false.
    const bool viewing = !_hiddenScreens.count(memberId);
    const qv::StaleGuard alive(this);
    std::exception_ptr refused;
    try {
        if (_voiceMode)
            co_await _api().calls.updateVoiceScreenViewing(session, memberId, viewing);
        else
            co_await _api().calls.updateCallScreenViewing(session, memberId, viewing);
    } catch (const QvApiException&) {
        refused = std::current_exception();
    }
    if (!refused)
        co_return;
    if (alive.stillCurrent()) {
        // A second flip undoes exactly this call's change. If another toggle came in between, its
        // effect is kept, which putting back a remembered value would not do.
        flip();
        notify();
    }
    std::rethrow_exception(refused);
}
