// The sessions of the call engine: placing, answering and joining, the state poll, the local close, the
// incoming-call watch, the ICE configuration and the conference and voice moderation.
#include "services/calls/call_manager.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/qv_room.h"
#include "services/api/api_units.h"
#include "services/api/qv_api_exception.h"
#include "services/calls/call_soundboard.h"
#include "services/sounds/sound_service.h"

#include <algorithm>

using qv::Json;
using qv::webrtc::MediaStream;

namespace {

const QString alreadyInCall = QStringLiteral(QV_TR_KEY("Un appel est déjà en cours."));

// A value that is not a text reads as empty, so comparing a malformed status fails quietly instead
// of throwing.
QString textOf(const Json& value)
{
    return value.is_string() ? qv::toQString(value) : QString();
}

// Gives null without a call, for a value that is no object and for a missing key, so the
// properties below can be read at any time.
Json valueOf(const std::optional<Json>& map, const char* key)
{
    return map && map->is_object() ? map->value(key, Json()) : Json();
}

// An exception_ptr cannot be asked for its type, so the failure is thrown again here and caught by
// kind. A failure that is not a QvApiException has no status and gives false.
bool isStatus(std::exception_ptr failure, int status)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.statusCode() == status;
    } catch (...) {
        return false;
    }
}

// Picks out CallAlreadyClosed, which the state poll drops instead of showing it as an error.
bool isClosed(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CallAlreadyClosed&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Every URL text of one ICE server entry ("urls" as a list or a single text).
QStringList urlsOf(const Json& server)
{
    QStringList urls;
    const Json value = server.is_object() ? server.value("urls", Json()) : Json();
    if (value.is_array()) {
        for (const Json& url : value) {
            if (url.is_string())
                urls << qv::toQString(url);
        }
    } else if (value.is_string()) {
        urls << qv::toQString(value);
    }
    return urls;
}

// Schemes are compared in lower case. Both prefixes are needed: "turns:" does not start with
// "turn:".
bool isTurnUrl(const QString& url)
{
    const QString lower = url.toLower();
    return lower.startsWith(QLatin1String("turn:")) || lower.startsWith(QLatin1String("turns:"));
}

// The peer configuration when the server gives no ICE server: one public STUN server, never relay-only.
Json fallbackConfiguration()
{
    Json server = Json::object();
    server["urls"] = "stun:stun.l.google.com:19302";
    Json configuration = Json::object();
    configuration["iceServers"] = Json::array({server});
    configuration["iceTransportPolicy"] = "all";
    return configuration;
}

// A member whose "media_generation" differs between two participant lists (members only in one do not count).
bool participantMediaMoved(const Json& before, const Json& after)
{
    // Members are matched by id: user 7 at generation 2 before and 3 after gives true, while a
    // user who just joined or left changes nothing.
    std::map<qint64, qint64> generations;
    for (const Json& entry : qv::api::maps(before.value("participants", Json())))
        generations[qvInt(entry.value("user_id", Json()))] = qvInt(entry.value("media_generation", Json()));
    for (const Json& entry : qv::api::maps(after.value("participants", Json()))) {
        const auto it = generations.find(qvInt(entry.value("user_id", Json())));
        if (it != generations.end() && it->second != qvInt(entry.value("media_generation", Json())))
            return true;
    }
    return false;
}

} // namespace

// The pointer is taken by value, so the connection lives until its close has ended, even when the
// tables have already forgotten it.
QCoro::Task<void> CallManager::_closePeer(PeerPtr peer)
{
    if (!peer)
        co_return;
    // The handlers go before the close, so that events raised while closing do not reach a manager
    // that no longer lists this connection.
    peer->onIceCandidate = nullptr;
    peer->onConnectionState = nullptr;
    peer->onTrack = nullptr;
    try {
        co_await peer->close();
    } catch (...) {
        // A connection that fails to close is released all the same.
    }
}

// ---- Read-only properties ----

bool CallManager::waiting() const
{
    return textOf(valueOf(_call, "status")) == QLatin1String("ringing");
}

bool CallManager::microphoneUnavailable() const
{
    if (!_voiceMode || !_call)
        return false;
    // One of these flags is enough. They come from the server, so the user cannot lift them here;
    // a private call ignores them.
    for (const char* key : {"forced_muted", "server_muted", "forced_deafened", "server_deafened", "is_inactive"}) {
        if (qvBool(valueOf(_call, key)))
            return true;
    }
    return false;
}

bool CallManager::serverDeafened() const
{
    return _voiceMode && (qvBool(valueOf(_call, "forced_deafened")) || qvBool(valueOf(_call, "server_deafened")));
}

QString CallManager::title() const
{
    const AppLanguage& language = AppLanguage::current();
    if (!_voiceMode)
        return language.text(QStringLiteral(QV_TR_KEY("Appel Quorvane")));
    const Json name = valueOf(_call, "name");
    const QString channel = name.is_string() ? qv::toQString(name) : language.text(QStringLiteral(QV_TR_KEY("Salon")));
    const QString key = inConference() ? QStringLiteral(QV_TR_KEY("Conférence · {name}"))
                                       : QStringLiteral(QV_TR_KEY("Vocal · {name}"));
    return language.text(key, {{QStringLiteral("name"), channel}});
}

std::vector<Json> CallManager::participants() const
{
    return qv::api::maps(valueOf(_call, "participants"));
}

std::vector<Json> CallManager::screenViewers() const
{
    return qv::api::maps(valueOf(_call, "screen_viewers"));
}

std::vector<Json> CallManager::voiceMessages() const
{
    return qv::api::maps(valueOf(_call, "messages"));
}

QString CallManager::mediaType() const
{
    const Json type = valueOf(_call, "media_type");
    return type.is_string() ? qv::toQString(type) : QStringLiteral("audio");
}

bool CallManager::inConference() const
{
    return _voiceMode && textOf(valueOf(_call, "channel_kind")) == QLatin1String("conference");
}

bool CallManager::conferenceListener() const
{
    if (!inConference())
        return false;
    for (const Json& entry : participants()) {
        // The own participant entry decides when it has the field, and only an exact true makes a
        // speaker.
        if (qvInt(entry.value("user_id", Json())) == _me() && entry.contains("is_speaker"))
            return entry.value("is_speaker", Json()) != Json(true);
    }
    // Without that entry the role is inferred: a forced mute that neither a server mute nor a
    // deafening explains is taken as the listener's role.
    return valueOf(_call, "forced_muted") == Json(true) && valueOf(_call, "server_muted") != Json(true)
        && !serverDeafened();
}

bool CallManager::speakerRequested() const
{
    const auto entries = participants();
    return std::any_of(entries.begin(), entries.end(), [this](const Json& entry) {
        return qvInt(entry.value("user_id", Json())) == _me() && entry.value("speaker_requested", Json()) == Json(true);
    });
}

bool CallManager::canModerateConference() const
{
    return inConference()
        && (qvBool(valueOf(_call, "can_moderate_conference")) || qvBool(valueOf(_call, "can_moderate")));
}

bool CallManager::canModerateVoice(const QString& key) const
{
    // Rights apply to a channel that belongs to a server; without a server id there are none,
    // whatever the permissions say.
    if (!_voiceMode || qvInt(valueOf(_call, "server_id")) < 1)
        return false;
    const Json permissions = valueOf(_call, "permissions");
    return permissions.is_object() && permissions.value(key.toStdString(), Json()) == Json(true);
}

QString CallManager::connectionLabel(qint64 memberId) const
{
    const auto it = _connectionLabels.find(memberId);
    return it == _connectionLabels.end() ? QString() : it->second;
}

CallManager::PeerPtr CallManager::peerOf(qint64 memberId) const
{
    const auto it = _peers.find(memberId);
    return it == _peers.end() ? nullptr : it->second;
}

QString CallManager::remoteStreamOf(qint64 memberId) const
{
    const auto it = _remoteRenderers.find(memberId);
    return it == _remoteRenderers.end() ? QString() : it->second;
}

double CallManager::remoteVolumeFor(qint64 memberId) const
{
    // A member without a setting of its own plays at 1.0.
    const auto it = _remoteVolumes.find(memberId);
    return it == _remoteVolumes.end() ? 1.0 : it->second;
}

qint64 CallManager::_sessionId() const
{
    return qvInt(valueOf(_call, "id"));
}

// Throws instead of handing out a null pointer, so inside an entry or a poll a missing API ends up
// in the same handling as a failed request.
ApiUnits& CallManager::_api() const
{
    if (!_apiUnits)
        throw QvApiException(QStringLiteral(QV_TR_KEY("Réponse du serveur invalide.")));
    return *_apiUnits;
}

// Ties work that waits to the present session: the guard goes stale when the call ends or its
// generation moves and, with a member given, when that member's connection is replaced. Test it
// after each co_await before touching members.
qv::StaleGuard CallManager::_guard(std::optional<qint64> member) const
{
    auto* self = const_cast<CallManager*>(this);
    qv::StaleGuard guard(self);
    guard.key([self] { return self->_callGeneration; }).require([self] { return self->_call.has_value(); });
    if (member) {
        const qint64 m = *member;
        guard.key([self, m] { return self->_peerGeneration(m); });
    }
    return guard;
}

// A member without an entry has generation 0. _releasePeers empties this table, so numbers can
// repeat; its callers raise _callGeneration first, which keeps older guards stale.
quint64 CallManager::_peerGeneration(qint64 member) const
{
    const auto it = _peerGenerations.find(member);
    return it == _peerGenerations.end() ? 0 : it->second;
}

const QString CallManager::unexplainedFailure =
    QStringLiteral(QV_TR_KEY("Impossible de préparer l’appel. Vérifiez les autorisations du micro et de la caméra."));

// Gives a message key for the user. The application's own exceptions carry their text; other
// failures are recognised by words in their description, and what matches nothing gets the general
// message.
QString CallManager::callError(std::exception_ptr failure)
{
    QString description;
    try {
        std::rethrow_exception(failure);
    } catch (const CallException& error) {
        return error.key();
    } catch (const QvApiException& error) {
        return error.message();
    } catch (const std::exception& error) {
        description = QString::fromUtf8(error.what()).toLower();
    } catch (...) {
    }
    // Tested before the permission words, so a description holding both kinds is reported as
    // unsupported.
    if (description.contains(QLatin1String("not supported")) || description.contains(QLatin1String("unsupported")))
        return QStringLiteral(QV_TR_KEY("Le partage d’écran n’est pas pris en charge par cet appareil ou cette version "
                                        "de l’application."));
    if (description.contains(QLatin1String("permission")) || description.contains(QLatin1String("not allowed")))
        return QStringLiteral(QV_TR_KEY("Autorisez le micro, la caméra ou le partage d’écran dans les réglages de "
                                        "votre appareil."));
    return unexplainedFailure;
}

// ---- Incoming-call watch ----

void CallManager::setCurrentUser(std::optional<qint64> userId)
{
    // Compared before the id is replaced. Another user must not inherit the former one's ringing
    // call or dismissals, while setting the same id again keeps both.
    if (userId.value_or(0) != _me()) {
        _clearIncoming(false);
        _dismissedCallIds.clear();
    }
    _currentUserId = userId;
}

void CallManager::beginIncomingPolling()
{
    if (_disposed)
        return;
    if (_incomingTimer)
        _incomingTimer->stop();
    _incomingPollingEnabled = true;
    // Also drops the mark of a poll still under way, so the immediate poll at the end is not
    // turned away.
    _clearIncoming(false);
    _dismissedCallIds.clear();
    if (!_incomingTimer) {
        _incomingTimer = _clock.createTimer();
        // Connected once, when the timer is created; doing it at each start would multiply the
        // polls per tick.
        connect(_incomingTimer.get(), &qv::Timer::timeout, this, [this] { qv::startDetached(pollIncoming()); });
    }
    _incomingTimer->start(incomingPollMs, false);
    qv::startDetached(pollIncoming());
}

void CallManager::stopIncomingPolling()
{
    if (_incomingTimer)
        _incomingTimer->stop();
    _incomingPollingEnabled = false;
    _clearIncoming(false);
    _dismissedCallIds.clear();
}

bool CallManager::incomingPollingActive() const
{
    return _incomingPollingEnabled && _incomingTimer && _incomingTimer->isActive();
}

void CallManager::_clearIncoming(bool dismiss)
{
    if (dismiss && _incomingCall) {
        const qint64 id = qvInt(_incomingCall->value("id", Json()));
        // A dismissed id is listed once. Beyond the limit the oldest goes, which keeps the list
        // short over a long session.
        if (std::find(_dismissedCallIds.begin(), _dismissedCallIds.end(), id) == _dismissedCallIds.end())
            _dismissedCallIds.push_back(id);
        if (int(_dismissedCallIds.size()) > dismissedCallLimit)
            _dismissedCallIds.erase(_dismissedCallIds.begin());
    }
    // The new generation makes a poll under way stale, so its late reply cannot bring the cleared
    // call back. Dropping its mark lets a new poll start without waiting for it.
    ++_incomingGeneration;
    _incomingPollInFlight.reset();
    _incomingCall.reset();
    sounds().stopIncomingCallRingtone();
}

QCoro::Task<void> CallManager::pollIncoming()
{
    // A call in progress or being entered silences the watch, and one request runs at a time.
    if (_disposed || !_incomingPollingEnabled || _me() <= 0 || _call || _busy || _incomingPollInFlight)
        co_return;
    const quint64 generation = _incomingGeneration;
    const qint64 user = _me();
    // The mark holds the generation rather than a plain flag, so an outdated poll ending late does
    // not clear the mark of a newer one.
    _incomingPollInFlight = generation;
    qv::StaleGuard guard(this);
    guard.require([this] { return !_disposed && _incomingPollingEnabled && !_call && !_busy; })
        .key([this] { return _incomingGeneration; })
        .key([this] { return _me(); });
    try {
        const qv::api::MapList calls = co_await _api().calls.incomingCalls();
        if (guard.stillCurrent() && user == _me()) {
            std::optional<Json> chosen;
            // The first call with a valid id that was not dismissed is taken. With 4 dismissed, a
            // reply listing 4 then 6 rings for 6.
            for (const Json& call : calls) {
                const qint64 id = qvInt(call.value("id", Json()));
                if (id >= 1 && std::find(_dismissedCallIds.begin(), _dismissedCallIds.end(), id) == _dismissedCallIds.end()) {
                    chosen = call;
                    break;
                }
            }
            // The ringtone is refreshed at each poll with the time left, but the alert and the
            // notification come only when the call's id changes.
            const qint64 before = qvInt(valueOf(_incomingCall, "id"));
            _incomingCall = chosen;
            _ringFor(chosen);
            if (qvInt(valueOf(chosen, "id")) != before) {
                if (chosen && _incomingAlert)
                    _incomingAlert(*chosen);
                notify();
            }
        }
    } catch (...) {
        // The next tick asks again.
    }
    // Cleared even when the reply was not used, provided the mark is still this poll's own; left
    // set, it would turn later polls away.
    if (guard.owner() && _incomingPollInFlight == generation)
        _incomingPollInFlight.reset();
}

// The time a call may still ring, counted as 90 s from its creation. It is absent for a call that
// is not ringing or has no readable time, and negative once the 90 s are over.
std::optional<qint64> CallManager::incomingLifetimeMs(const Json& call) const
{
    if (!call.is_object() || call.value("status", Json()) != "ringing" || !call.value("created_at", Json()).is_string())
        return std::nullopt;
    QString text = qv::toQString(call.value("created_at", Json()));
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text[blank] = QLatin1Char('T');
    static const QRegularExpression offset = qv::wholeRegex(QStringLiteral(".*[+-][0-9]{2}:[0-9]{2}"));
    // A text with neither "Z" nor an offset such as "+02:00" is taken as UTC. Without the added
    // "Z", Qt would read it as local time and shift the lifetime by the zone's offset.
    if (!text.endsWith(QLatin1Char('Z')) && !qv::wholeMatch(offset, text))
        text += QLatin1Char('Z');
    const QDateTime created = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!created.isValid())
        return std::nullopt;
    // A call created 30 s ago gives 60,000 ms, one created 100 s ago gives -10,000.
    return created.toMSecsSinceEpoch() + 90'000 - _clock.nowUtc().toMSecsSinceEpoch();
}

void CallManager::_ringFor(const std::optional<Json>& call)
{
    if (!call)
        sounds().stopIncomingCallRingtone();
    else
        sounds().startIncomingCallRingtone(qvInt(call->value("id", Json())), incomingLifetimeMs(*call));
}

QCoro::Task<void> CallManager::declineIncoming()
{
    if (!_incomingCall)
        co_return;
    // Read first, because the next line drops the call. The dismissal comes before the request, so
    // the ringing stops at once and this call does not ring again even when the server cannot be
    // told.
    const qint64 id = qvInt(_incomingCall->value("id", Json()));
    _clearIncoming(true);
    notify();
    const qv::StaleGuard alive(this);
    try {
        co_await _api().calls.declineCall(id);
    } catch (...) {
        if (alive.stillCurrent())
            notify();
        throw;
    }
    if (alive.stillCurrent())
        notify();
}

// ---- Entering and leaving a session ----

QCoro::Task<void> CallManager::start(QvRoom room, QString mediaType, std::optional<qint64> expectedCallId)
{
    // The refusals come before _beginEntry, so they leave the busy flag, the error text and a
    // ringing call as they were.
    if (_call || _busy)
        throw CallException(alreadyInCall);
    if (room.type() != QLatin1String("private"))
        throw CallException(QStringLiteral(QV_TR_KEY("Les appels sont disponibles dans les discussions privées.")));
    // From here the entry is open: _endEntry has to follow on success and on failure, or `_busy`
    // would stay set and block the polls and later entries.
    _beginEntry();
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    try {
        // The capture opens before the server is asked, so a refused microphone does not place a
        // call.
        const std::shared_ptr<MediaStream> stream = co_await _getMedia(mediaType);
        Json call = co_await _replyOrStop(stream, _api().calls.startCall(room.id(), mediaType, expectedCallId));
        // The reply can be a call in which this user is still being rung; it is then accepted with
        // the same capture.
        if (textOf(call.value("participant_status", Json())) == QLatin1String("ringing"))
            call = co_await _replyOrStop(stream, _api().calls.acceptCall(qvInt(call.value("id", Json()))));
        if (_stillEntering(alive, stream))
            _activate(std::move(call), stream, false);
    } catch (...) {
        // Kept for after the block, so that _endEntry closes the entry in one place for both
        // outcomes.
        failure = std::current_exception();
    }
    if (alive.stillCurrent())
        _endEntry(failure);
}

void CallManager::_beginEntry()
{
    // Dismisses the ringing call as well as silencing it. A caller that still needs it must copy
    // it beforehand, as acceptIncoming does.
    _clearIncoming(true);
    _busy = true;
    _errorText.reset();
    notify();
}

// Until _activate takes the stream, the entry is responsible for it: when the session can no
// longer begin, the capture is stopped here. `alive` is tested first because `_disposed` cannot be
// read once the manager is gone.
bool CallManager::_stillEntering(const qv::StaleGuard& alive, const std::shared_ptr<MediaStream>& stream)
{
    if (alive.stillCurrent() && !_disposed)
        return true;
    stream->stop();
    return false;
}

// Throws when given a failure, so it has to be a caller's last step besides returning its result.
// `_busy` is cleared first, so whoever reacts to the notification or the exception can start
// again.
void CallManager::_endEntry(std::exception_ptr failure)
{
    _busy = false;
    if (failure) {
        // Own media: no call holds the capture, so the audio engine goes with it.
        if (!_call && !_localStream)
            qv::startDetached(_closeWindowsAudioEngine());
        const QString message = callError(failure);
        _errorText = message;
        notify();
        throw CallException(message);
    }
    notify();
}

// No call owns the stream while the request runs, so a failed request has to stop it, or the
// microphone would stay open. The failure then goes on to the caller.
QCoro::Task<Json> CallManager::_replyOrStop(std::shared_ptr<MediaStream> stream, QCoro::Task<Json> request)
{
    try {
        co_return co_await std::move(request);
    } catch (...) {
        stream->stop();
        throw;
    }
}

QCoro::Task<std::optional<qint64>> CallManager::acceptIncoming()
{
    // Nothing to accept, or already in a call, is an empty result; another entry under way is an
    // error.
    if (!_incomingCall || _call)
        co_return std::nullopt;
    if (_busy)
        throw CallException(alreadyInCall);
    // A copy, since _beginEntry clears the incoming call.
    const Json incoming = *_incomingCall;
    _beginEntry();
    const Json type = incoming.value("media_type", Json());
    const QString mediaType = type.is_string() ? qv::toQString(type) : QStringLiteral("audio");
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    std::optional<qint64> conversation;
    try {
        const std::shared_ptr<MediaStream> stream = co_await _getMedia(mediaType);
        Json call = co_await _replyOrStop(stream, _api().calls.acceptCall(qvInt(incoming.value("id", Json()))));
        if (_stillEntering(alive, stream)) {
            conversation = qvInt(call.value("conversation_id", Json()));
            _activate(std::move(call), stream, false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.stillCurrent())
        co_return std::nullopt;
    // Throws on failure, so the conversation id is returned only when the call was accepted.
    _endEntry(failure);
    co_return conversation;
}

QCoro::Task<void> CallManager::joinVoiceChannel(Json channel)
{
    const qint64 channelId = qvInt(channel.is_object() ? channel.value("id", Json()) : Json());
    // Joining the channel one is already in does nothing. Another voice channel is left on the
    // way, but a private call has to be ended by the user first.
    if (_voiceMode && _call && _sessionId() == channelId)
        co_return;
    if (_call && !_voiceMode)
        throw CallException(QStringLiteral(QV_TR_KEY("Quittez l’appel ou le vocal en cours avant d’en rejoindre un autre.")));
    if (_busy)
        throw CallException(alreadyInCall);
    _beginEntry();
    const qv::StaleGuard alive(this);
    std::exception_ptr failure;
    try {
        if (_call && _voiceMode) {
            // Read before _closeLocal, which resets the call the id comes from.
            const qint64 previous = _sessionId();
            co_await _closeLocal();
            try {
                co_await _api().calls.leaveVoiceChannel(previous);
            } catch (const QvApiException& error) {
                // A 404 means the server no longer has the user in that channel, which is the
                // wanted result. Another failure stops the join, with the previous session already
                // closed on this side.
                if (error.statusCode() != 404)
                    throw;
            }
        }
        if (!alive.stillCurrent())
            co_return;
        const std::shared_ptr<MediaStream> stream = co_await _getMedia(QStringLiteral("audio"));
        Json joined = co_await _replyOrStop(stream, _api().calls.joinVoiceChannel(channelId));
        if (!_stillEntering(alive, stream))
            co_return;
        // Both values are read before `joined` is moved into the session. A missing "new_join"
        // counts as new; only an explicit false leaves the sound out.
        const Json entrance = joined.value("entrance_sound", Json());
        const bool newJoin = joined.value("new_join", Json()) != Json(false);
        _activate(std::move(joined), stream, true);
        _soundboard->playEntrance(entrance);
        // `_busy` stays set until the sound has ended, so the state poll does nothing in the
        // meantime.
        if (newJoin)
            co_await _playAndWait(QvSound::voiceJoin);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.stillCurrent())
        _endEntry(failure);
}

// A sound that fails is logged and forgotten: it must not stop a join or a leave.
QCoro::Task<void> CallManager::_playAndWait(QvSound sound)
{
    try {
        co_await sounds().play(sound);
    } catch (...) {
        qCDebug(lcCall) << "call sound not played";
    }
}

// The id and the mode are read first because _closeLocal resets them. The local side closes before
// the server is told, so the microphone and connections are released even when the request fails.
QCoro::Task<void> CallManager::leave(bool notifyServer)
{
    if (!_call)
        co_return;
    const qint64 id = _sessionId();
    const bool voice = _voiceMode;
    const qv::StaleGuard alive(this);
    if (voice) {
        co_await _playAndWait(QvSound::voiceLeave);
        if (!alive.stillCurrent())
            co_return;
    }
    co_await _closeLocal();
    if (!alive.stillCurrent() || !notifyServer)
        co_return;
    try {
        if (voice)
            co_await _api().calls.leaveVoiceChannel(id);
        else
            co_await _api().calls.leaveCall(id);
    } catch (const QvApiException& error) {
        // A 404 says that the session is already over on the server, so there is nothing left to
        // leave.
        if (error.statusCode() != 404)
            throw;
    }
}

void CallManager::_activate(Json call, std::shared_ptr<MediaStream> stream, bool voice)
{
    // Raised before the new state is set, so that work still waiting for an earlier session finds
    // its guard stale.
    ++_callGeneration;
    _soundboard->stopAll();
    _call = std::move(call);
    _localStream = std::move(stream);
    _voiceMode = voice;
    _acceptedMembers = acceptedRemoteParticipantIds(*_call);
    _soundboard->setAcceptedMembers(_acceptedMembers);
    // Starts from the reply's last signal, so the first poll asks for what comes after it.
    _signalCursor = qvInt(_call->value("last_signal_id", Json()));
    _selfMuted = false;
    _cameraEnabled = false;
    if (_localStream) {
        // Read from the tracks rather than from the requested media type: the camera is on when a
        // video track exists and is enabled.
        for (const auto& track : _localStream->tracks())
            _cameraEnabled = _cameraEnabled || (track->kind() == QLatin1String("video") && track->enabled());
    }
    _pushToTalkPressed = false;
    // Called after the flags above are reset, since it derives the track state from them; with
    // push-to-talk on, the microphone starts closed.
    _applyPushToTalkState();
    _resetCallQuality();
    qv::startDetached(_selectPreferredAudioOutput());
    _startSessionTimers();
    // Levels: the native meter, then the loopback monitor, then the 220 ms passes.
    qv::startDetached(_startLevelMeasuring(_callGeneration));
    notify();
    // The entry points hold `busy` meanwhile, so the first exchange comes with the first tick.
    qv::startDetached(pollState());
}

void CallManager::_startSessionTimers()
{
    // The timer and its connection are made once and reused by later sessions; only the interval
    // starts afresh.
    if (!_pollTimer) {
        _pollTimer = _clock.createTimer();
        connect(_pollTimer.get(), &qv::Timer::timeout, this, [this] {
            qv::startDetached(pollState());
            qv::startDetached(_inspectPeerTransports()); // call quality, spaced by itself
        });
    }
    _pollTimer->stop();
    _pollTimer->start(statePollMs, false);
}

void CallManager::_stopSessionTimers()
{
    if (_pollTimer)
        _pollTimer->stop();
}

// Forgets the connections without closing them. A caller must first copy `_peers`, close the
// copies afterwards, and raise `_callGeneration` so that waiting work does not fill these tables
// again.
void CallManager::_releasePeers()
{
    _peers.clear();
    _pendingPeers.clear();
    _peerGenerations.clear();
    _pendingCandidates.clear();
    _remoteDescriptionApplied.clear();
    _offersInFlight.clear();
    _acceptedMembers.clear();
    _remoteScreenStreams.clear();
    _connectionLabels.clear();
    _unreachedPeers.clear();
    _connectTimers.clear();
    _signaling.clear();
    _remoteIceSessions.clear();
    _offerEpochs.clear();
    _offersWanted.clear();
    _connectedPeers.clear();
    _restartingPeers.clear();
    _lostPeers.clear();
    for (auto& [member, timer] : _recoveryTimers) {
        timer->stop();
        // The timer is handed to the event loop for deletion, because this can be reached while
        // one of these timers is still delivering its timeout.
        timer.release()->deleteLater();
    }
    _recoveryTimers.clear();
    if (_errorText == peerFailureText())
        _errorText.reset(); // a failed connection's error ends with the connections
    _remoteRenderers.clear();
    _remoteScreenRenderers.clear();
    _videoWatch.clear();
}

// The session's state is reset before the first wait, so other code running during the closes
// already sees no call. What remains to be closed is held in local variables, out of reach of a
// session entered meanwhile.
QCoro::Task<void> CallManager::_closeLocal()
{
    _soundboard->stopAll();
    ++_callGeneration;
    _call.reset();
    _stopSessionTimers();
    // Starts at once (timers, speakers, meters forgotten); its closes are awaited below.
    QCoro::Task<void> levels = _stopLevelMeasuring();
    // Copied before _releasePeers empties the table; the shared pointers keep the connections
    // alive for the loop below.
    const std::map<qint64, PeerPtr> peers = _peers;
    _releasePeers();
    _hiddenScreens.clear();
    _remoteVolumes.clear();
    _dropScreenShare();
    if (const auto stream = std::exchange(_localStream, nullptr))
        stream->stop();
    _openedMicrophoneId.clear();
    // Own media: the label and the audio engine end with the call.
    _microphoneLabel.clear();
    _resetCallQuality();
    // Moved out of the member, so that an engine opened by a following session is not the one
    // closed here. It closes after the connections.
    const std::shared_ptr<WindowsAudioEngine> engine = std::exchange(_audioEngine, nullptr);
    _signalCursor = 0;
    _selfMuted = false;
    _selfDeafened = false;
    _cameraEnabled = false;
    _pushToTalkPressed = false;
    _voiceMode = false;
    const qv::StaleGuard alive(this);
    for (const auto& [member, peer] : peers)
        co_await _closePeer(peer);
    if (engine)
        co_await engine->close();
    co_await std::move(levels);
    if (alive.stillCurrent())
        notify();
}

// Drops the connections while the session, the microphone and the timers stay. The next poll finds
// no peers and makes the offers again. The screen share, hidden screens and volumes survive when
// `keepScreen` is set.
QCoro::Task<void> CallManager::_resetPeersForVoiceMove(bool keepScreen, bool rewindCursor)
{
    _soundboard->stopAll();
    ++_callGeneration;
    // The poll that led here belongs to the old generation; its mark goes so that it does not
    // count for the new one.
    _pollInFlight.reset();
    if (!keepScreen)
        _dropScreenShare();
    const std::map<qint64, PeerPtr> peers = _peers;
    _releasePeers();
    _screenSenders.clear();
    _resetCallQuality();
    _speakingUntil.clear();
    if (!keepScreen) {
        _hiddenScreens.clear();
        _remoteVolumes.clear();
    }
    // After a move to another channel the old cursor does not apply, so the next poll asks from 0.
    if (rewindCursor)
        _signalCursor = 0;
    const qv::StaleGuard alive(this);
    for (const auto& [member, peer] : peers)
        co_await _closePeer(peer);
    if (alive.stillCurrent())
        co_await _syncMediaState();
}

// ---- The state poll ----

QCoro::Task<void> CallManager::pollState()
{
    // A poll counts as running only for the present generation: one left over from an earlier
    // session does not hold up the new session's first poll.
    if (!_call || _busy || (_pollInFlight && *_pollInFlight == _callGeneration))
        co_return;
    const quint64 generation = _callGeneration;
    _pollInFlight = generation;
    const qv::StaleGuard alive(this);
    co_await _pollStateBody(generation, _sessionId());
    if (alive.stillCurrent() && _pollInFlight == generation)
        _pollInFlight.reset();
}

// Applies one reply in a fixed order: a move or media reset, then the roles and rights, then the
// signals, then own offers. The guard is tested after the waits along the way, because the session
// can end or change during each of them.
QCoro::Task<void> CallManager::_pollStateBody(quint64 generation, qint64 sessionId)
{
    const qv::StaleGuard current = _guard();
    std::exception_ptr failure;
    try {
        const bool voice = _voiceMode;
        Json state;
        if (voice)
            state = co_await _api().calls.voiceState(_signalCursor);
        else
            state = co_await _api().calls.callState(sessionId, _signalCursor);
        if (!current.stillCurrent() || _sessionId() != sessionId)
            co_return;
        // Both are computed from `_call`, so they have to be read before the reply replaces it for
        // the comparisons below to see a change.
        const bool wasListener = conferenceListener();
        const bool wasDeafened = deafened();
        const Json previous = *_call;
        // The voice request names no channel, so a reply with another id means the user was moved
        // to that channel.
        const bool moved = voice && qvInt(state.value("id", Json())) != sessionId;
        // A changed generation, the own one or that of a member in both lists, makes the existing
        // connections outdated.
        const bool mediaReset = voice
            && (qvInt(previous.value("media_generation", Json())) != qvInt(state.value("media_generation", Json()))
                || participantMediaMoved(previous, state));
        _call = state;
        if (inConference() && wasListener && !conferenceListener())
            _selfMuted = true; // a promoted listener starts muted
        // The reply's cursor is not taken on this path, so its signals are left unhandled and the
        // next poll asks for them again, once the old connections are gone.
        if (moved || mediaReset) {
            _applyPushToTalkState();
            if (deafened())
                _soundboard->stopAll();
            // A move drops the screen share and rewinds the cursor; a reset within the same
            // channel keeps both.
            co_await _resetPeersForVoiceMove(!moved, moved);
            notify();
            co_return;
        }
        // A listener may not send video: the track is disabled at once, and the server is told
        // without holding up the poll.
        if (conferenceListener() && _cameraEnabled) {
            _cameraEnabled = false;
            if (_localStream) {
                for (const auto& track : _localStream->tracks()) {
                    if (track->kind() == QLatin1String("video"))
                        track->setEnabled(false);
                }
            }
            qv::startDetached(_syncMediaState());
        }
        _applyPushToTalkState();
        if (deafened() != wasDeafened) {
            if (deafened())
                _soundboard->stopAll();
            _applyAllRemoteVolumes();
        }
        // Own screen share: a role that lost the right stops it.
        if (screenSharing() && !screenSharingAllowed()) {
            co_await _stopScreenShare();
            if (!current.stillCurrent())
                co_return;
        }
        if (inConference() && conferenceListener() != wasListener) {
            co_await _renegotiateAll();
            if (!current.stillCurrent())
                co_return;
        }
        // Advanced before the signals are handled, so a signal that fails is not asked for again.
        // Without a value in the reply the cursor stays where it was.
        _signalCursor = qvInt(state.value("last_signal_id", Json()), _signalCursor);
        if (voice) {
            _acceptedMembers = acceptedRemoteParticipantIds(state);
            _soundboard->syncParticipantSounds(_acceptedMembers);
        }
        const QString own = textOf(state.value("participant_status", Json()));
        const bool ended = !voice && textOf(state.value("status", Json())) == QLatin1String("ended");
        // An own status other than accepted or ringing, a missing one included, ends the session
        // here. The overall status counts for private calls only, since a voice channel does not
        // end that way.
        if ((own != QLatin1String("accepted") && own != QLatin1String("ringing")) || ended) {
            co_await _closeLocal();
            co_return;
        }
        for (const Json& element : qv::api::maps(state.value("signals", Json()))) {
            // Each signal has its own handler: one that fails sets the error text, and the
            // following ones are still applied.
            try {
                co_await _handleSignal(element);
            } catch (...) {
                const auto error = std::current_exception();
                if (current.stillCurrent() && !isClosed(error))
                    _errorText = callError(error);
            }
            if (!current.stillCurrent())
                co_return;
        }
        // A private call has to be active before offers are made, so nothing is offered while the
        // other side is still being rung.
        const bool offering = (voice || textOf(state.value("status", Json())) == QLatin1String("active"))
            && own == QLatin1String("accepted");
        if (offering) {
            // The list is a copy, so `_call` may change during the waits. With own id 5 and
            // members 3, 5 and 9, an offer goes to 9 only; 3 offers from its side. Connections
            // that exist or are being made are skipped.
            for (const Json& entry : participants()) {
                const qint64 member = qvInt(entry.value("user_id", Json()));
                // The member with the smaller id offers; the other answers.
                if (member == _me() || member <= _me() || entry.value("status", Json()) != "accepted"
                    || _peers.count(member) || _pendingPeers.count(member))
                    continue;
                co_await _makeOffer(member);
                if (!current.stillCurrent())
                    co_return;
            }
        }
        _prunePeers();
        notify();
    } catch (...) {
        // Handled after the block, because co_await is not allowed inside a catch handler.
        failure = std::current_exception();
    }
    // A failure that belongs to an ended or replaced session says nothing about the present one
    // and is dropped.
    if (!failure || !current.stillCurrent() || _callGeneration != generation || isClosed(failure))
        co_return;
    // The server no longer knows the session, so the local side closes. Other failures are shown
    // and leave the call up; the next tick tries again.
    if (isStatus(failure, 404)) {
        co_await _closeLocal();
        co_return;
    }
    _errorText = callError(failure);
    notify();
}

// ---- Disposal ----

void CallManager::dispose()
{
    // Calling it twice is harmless: the second call returns here.
    if (_disposed)
        return;
    _soundboard->stopEntranceSounds();
    // Set before the closes below, so an entry still waiting for its media or reply stops its
    // capture in _stillEntering instead of starting a session. The connections themselves close in
    // the background after this method has returned.
    _disposed = true;
    stopIncomingPolling();
    _stopSessionTimers();
    _soundboard->stopAll();
    _statsGate->dispose();
    qv::startDetached(_closeLocal());
}

// ---- ICE servers ----

Json windowsIceServers(const Json& servers)
{
    // Splits the servers into one entry per URL, drops repeats and keeps at most 8.
    std::vector<Json> result;
    std::set<QString> seen;
    // Stands for a missing value in the key. A dumped JSON value cannot start with this control
    // character, so an absent name stays distinct from an empty one.
    static const QString absent = QStringLiteral("\x01absent");
    for (const Json& server : qv::api::maps(servers)) {
        const Json username = server.value("username", Json());
        const Json credential = server.value("credential", Json());
        const QString user = username.is_null() ? absent : QString::fromStdString(username.dump());
        const QString secret = credential.is_null() ? absent : QString::fromStdString(credential.dump());
        for (const QString& url : urlsOf(server)) {
            if (url.isEmpty())
                continue;
            // The zero characters keep the parts apart: without them "ab" with "c" and "a" with
            // "bc" would give the same key. The same URL with other credentials is a separate
            // entry.
            const QString key = url + QChar(0) + user + QChar(0) + secret;
            if (!seen.insert(key).second)
                continue;
            // A copy keeps the credentials and other fields; only "urls" is narrowed to the one
            // text.
            Json entry = server;
            entry["urls"] = qv::toStd(url);
            result.push_back(std::move(entry));
        }
    }
    // A plain cut could lose a whole kind. With ten "turn:" entries without TCP followed by one
    // "turns:", the result is the first, the eleventh, then the second to the seventh.
    if (result.size() > 8) {
        const auto kindOf = [](const Json& entry) {
            const QString url = qv::toQString(entry.value("urls", Json())).toLower();
            if (url.startsWith(QLatin1String("stun:")) || url.startsWith(QLatin1String("stuns:")))
                return 0;
            // Tested before the transport, so "turns:" with "transport=tcp" is kind 1, not 2.
            if (url.startsWith(QLatin1String("turns:")))
                return 1;
            return url.contains(QLatin1String("transport=tcp")) ? 2 : 3;
        };
        // The first entry of each kind, in their order, then the others in theirs.
        std::vector<bool> picked(result.size(), false);
        std::set<int> kinds;
        std::vector<Json> kept;
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (kinds.insert(kindOf(result[i])).second) {
                picked[i] = true;
                kept.push_back(result[i]);
            }
        }
        for (std::size_t i = 0; i < result.size() && kept.size() < 8; ++i) {
            if (!picked[i])
                kept.push_back(result[i]);
        }
        result = std::move(kept);
    }
    Json list = Json::array();
    for (Json& entry : result)
        list.push_back(std::move(entry));
    return list;
}

QCoro::Task<Json> CallManager::peerConfiguration()
{
    // Read before the wait, so a change during the request does not affect this configuration.
    const bool relay = _forceRelayForTest;
    Json reply;
    try {
        // A failed request still allows a call, through the public STUN server; the same goes for
        // an empty list below. Failures of another type go on to the caller.
        reply = co_await _api().calls.webRtcConfig();
    } catch (const QvApiException&) {
        co_return fallbackConfiguration();
    }
    const qv::api::MapList servers = qv::api::maps(reply.is_object() ? reply.value("ice_servers", Json()) : Json());
    if (servers.empty())
        co_return fallbackConfiguration();
    bool hasTurn = false;
    for (const Json& server : servers) {
        for (const QString& url : urlsOf(server))
            hasTurn = hasTurn || isTurnUrl(url);
    }
    Json list = Json::array();
    for (const Json& server : servers)
        list.push_back(server);
    Json configuration = Json::object();
    configuration["iceServers"] = windowsIceServers(list);
    // Relay-only needs a TURN server: without one no usable candidate could be found, so the
    // policy stays "all" even when the relay is asked for.
    configuration["iceTransportPolicy"] = relay && hasTurn ? "relay" : "all";
    co_return configuration;
}

QCoro::Task<TurnDiagnostics> CallManager::testTurnConfiguration()
{
    // Unlike peerConfiguration, a failed request is passed on here, since the test has to show it.
    const Json reply = co_await _api().calls.webRtcConfig();
    TurnDiagnostics diagnostics;
    for (const Json& server : qv::api::maps(reply.value("ice_servers", Json()))) {
        // URLs are counted, not servers, and repeats are included: one entry with a "turn:" and a
        // "turns:" URL counts as 2.
        for (const QString& url : urlsOf(server))
            diagnostics.count += isTurnUrl(url) ? 1 : 0;
    }
    diagnostics.configured = reply.value("configured", Json()) == Json(true);
    // The server's own word is not enough: at least one TURN URL has to be in the list.
    diagnostics.available = reply.value("available", Json()) == Json(true) && diagnostics.count > 0;
    co_return diagnostics;
}

QString TurnDiagnostics::label() const
{
    const AppLanguage& language = AppLanguage::current();
    if (!configured)
        return language.text(QStringLiteral(QV_TR_KEY("TURN n’est pas configuré sur le serveur.")));
    if (!available)
        return language.text(QStringLiteral(QV_TR_KEY("TURN est configuré mais aucun relais n’est disponible.")));
    // The singular serves for 1; testTurnConfiguration does not report 0 as available, so that
    // count ends in the branch above.
    const QString key = count >= 2 ? QStringLiteral(QV_TR_KEY("{count} relais TURN prêts."))
                                   : QStringLiteral(QV_TR_KEY("{count} relais TURN prêt."));
    return language.text(key, {{QStringLiteral("count"), count}});
}

// ---- Conference stage and voice moderation ----

QCoro::Task<void> CallManager::requestToSpeak(bool requested)
{
    if (!inConference())
        co_return;
    const qv::StaleGuard alive(this);
    co_await _api().calls.requestToSpeak(requested);
    // Nothing is changed locally: the immediate poll brings the state as the server now has it,
    // without waiting for the next tick.
    if (alive.stillCurrent())
        co_await pollState();
}

QCoro::Task<void> CallManager::setConferenceSpeaker(qint64 userId, bool approved)
{
    // Without the right the request is silently left out, whereas moderateVoiceMember reports the
    // refusal.
    if (!canModerateConference())
        co_return;
    const qv::StaleGuard alive(this);
    co_await _api().calls.setConferenceSpeaker(userId, approved);
    if (alive.stillCurrent())
        co_await pollState();
}

QCoro::Task<void> CallManager::moderateVoiceMember(qint64 userId, bool disconnect, std::optional<bool> serverMuted,
                                                   std::optional<bool> serverDeafened)
{
    if (!_voiceMode || !_call || userId == _me())
        co_return;
    // At least one action is needed, and each one asked for needs its own right. The options are
    // tested for presence, so lifting a mute (false) needs the same right as setting it. A mute
    // and a disconnection together are refused as a whole when one right is missing.
    const bool allowed = (disconnect || serverMuted || serverDeafened)
        && (!disconnect || canModerateVoice(QStringLiteral("can_disconnect_members")))
        && (!serverMuted || canModerateVoice(QStringLiteral("can_mute_members")))
        && (!serverDeafened || canModerateVoice(QStringLiteral("can_deafen_members")));
    if (!allowed)
        throw CallException(QStringLiteral(QV_TR_KEY("Vous ne disposez pas de cette permission.")));
    // The ids are taken before the request waits, since the session can change meanwhile.
    const qint64 serverId = qvInt(_call->value("server_id", Json()));
    const qint64 channelId = _sessionId();
    const qv::StaleGuard alive(this);
    co_await _api().calls.moderateVoiceMember(serverId, channelId, userId, disconnect, serverMuted, serverDeafened);
    if (alive.stillCurrent())
        co_await pollState();
}

QCoro::Task<void> CallManager::sendVoiceMessage(QString body)
{
    // A message of blanks only is dropped without an error.
    const QString trimmed = body.trimmed();
    if (!_voiceMode || !_call || trimmed.isEmpty())
        co_return;
    const qv::StaleGuard alive(this);
    co_await _api().messages.sendVoiceMessage(trimmed);
    if (alive.stillCurrent())
        co_await pollState();
}

// ---- Own media state ----

void CallManager::_applyPushToTalkState()
{
    if (!_localStream)
        return;
    const bool closed = _selfMuted || microphoneUnavailable() || _selfDeafened || serverDeafened();
    // A mute or deafening, own or from the server, outranks the key: the track stays closed even
    // while it is pressed. With none of them and push-to-talk on, it is open only while the key is
    // down.
    const bool open = !closed && (!_pushToTalkEnabled || _pushToTalkPressed);
    for (const auto& track : _localStream->tracks()) {
        // The track is disabled, not removed, so it stays on its connections and needs no new
        // negotiation. Call this method after changing a flag it reads.
        if (track->kind() == QLatin1String("audio"))
            track->setEnabled(open);
    }
}

QCoro::Task<void> CallManager::_syncMediaState()
{
    const qint64 id = _sessionId();
    // Without a session there is nobody to tell.
    if (id < 1)
        co_return;
    const bool voice = _voiceMode;
    const bool isMuted = muted();
    const bool isDeafened = deafened();
    const qv::StaleGuard alive(this);
    try {
        if (voice)
            co_await _api().calls.updateVoiceMediaState(isMuted, isDeafened, screenSharing(), _cameraEnabled);
        else
            co_await _api().calls.updateCallMediaState(id, isMuted, isDeafened, screenSharing(), _cameraEnabled);
    } catch (const QvApiException& failure) {
        // A refused update does not end the call: the message is shown while the local state stays
        // as set. Other kinds of failure go on to the caller.
        if (!alive.stillCurrent())
            co_return;
        _errorText = failure.message();
        notify();
    }
}
