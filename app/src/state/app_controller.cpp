#include "state/app_controller.h"

#include "core/detached_task.h"
#include "core/json.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "models/conversation_order.h"
#include "models/qv_readers.h"
#include "models/qv_sound.h"
#include "services/api/server_client.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>

using qv::Json;

const QString AppController::sessionRestoreNoticeMessage = QStringLiteral(
    "Connexion au serveur indisponible. Votre connexion enregistrée est conservée ; nouvelle tentative automatique.");
const QString AppController::sessionExpiredMessage = QStringLiteral("Votre session a expiré. Reconnectez-vous.");
const QString AppController::secondarySectionMessage =
    QStringLiteral("Une section secondaire n’a pas pu être actualisée. Réessayez.");
const QString AppController::passkeyInactiveMessage = QStringLiteral("Cette connexion n’est plus active.");
const QStringList AppController::messageFontFamilies = {
    QStringLiteral("system"),          QStringLiteral("Arial"),       QStringLiteral("Roboto"),
    QStringLiteral("Verdana"),         QStringLiteral("Trebuchet MS"), QStringLiteral("Georgia"),
    QStringLiteral("Times New Roman"), QStringLiteral("Courier New"), QStringLiteral("Comic Sans MS"),
};

QString toString(AppPhase phase)
{
    switch (phase) {
    case AppPhase::starting:
        return QStringLiteral("AppPhase.starting");
    case AppPhase::signedOut:
        return QStringLiteral("AppPhase.signedOut");
    case AppPhase::signedIn:
        return QStringLiteral("AppPhase.signedIn");
    }
    return {};
}

namespace {

// Delays before the next automatic restore, by the number of transient failures before this one.
constexpr std::array<qint64, 6> kRetrySchedule{2000, 4000, 8000, 16000, 30000, 60000};
constexpr qint64 kTooManyRequestsDelay = 60000;
constexpr int kMaxAlertsPerRefresh = 3;

bool isTransient(std::optional<int> status)
{
    return !status || *status == 408 || *status == 425 || *status == 429 || *status >= 500;
}

bool signsOut(std::optional<int> status)
{
    return status == 401 || status == 419;
}

void retire(std::unique_ptr<qv::Timer>& timer)
{
    if (!timer)
        return;
    timer->stop();
    QObject::disconnect(timer.get(), nullptr, nullptr, nullptr);
    timer.release()->deleteLater();
}

qint64 ms(std::chrono::milliseconds value)
{
    return static_cast<qint64>(value.count());
}

bool sameRoom(const QvRoom& a, const QvRoom& b)
{
    return a.id() == b.id() && a.type() == b.type();
}

} // namespace

AppController::AppController(std::unique_ptr<ControllerApi> api, AppControllerEnvironment environment, QObject* parent)
    : QObject(parent), _api(std::move(api)), _clock(environment.clock ? *environment.clock : qv::Clock::system()),
      _resourceSaving(environment.resourceSaving ? *environment.resourceSaving : ResourceSavingService::instance()),
      _streamerMode(environment.streamerMode ? *environment.streamerMode : StreamerModeService::instance()),
      _sound(environment.sound ? *environment.sound : SoundService::instance()),
      _notifications(environment.notifications ? *environment.notifications : NotificationService::instance()),
      _push(environment.push ? *environment.push : NativePushService::instance()),
      _folder(environment.folder ? *environment.folder : qv::prefs::AppSupportFolder::standard())
{
    ControllerApi* server = _api.get();
    CallServer callServer;
    callServer.incomingCalls = [server] { return server->incomingCalls(); };
    callServer.leaveCall = [server](qint64 id) { return server->leaveCall(id); };
    callServer.leaveVoiceChannel = [server](qint64 id) { return server->leaveVoiceChannel(id); };
    // The member's own media switches are reported through the server client itself.
    if (ServerClient* client = server->serverClient()) {
        CallsApi* calls = &client->calls;
        callServer.updateCallMediaState = [calls](qint64 id, CallMediaState state) {
            return calls->updateCallMediaState(id, state.muted, state.deafened, state.screenSharing,
                                               state.cameraEnabled);
        };
        callServer.updateVoiceMediaState = [calls](CallMediaState state) {
            return calls->updateVoiceMediaState(state.muted, state.deafened, state.screenSharing,
                                                state.cameraEnabled);
        };
    }
    callServer.statusOf = [](std::exception_ptr error) -> std::optional<int> {
        try {
            std::rethrow_exception(error);
        } catch (const QvApiException& failure) {
            return failure.statusCode();
        } catch (...) {
            return std::nullopt;
        }
    };
    _callManager = std::make_unique<CallManager>(std::move(callServer), _clock);
    connect(_callManager.get(), &CallManager::changed, this, &AppController::_onCallChanged);
    connect(&_resourceSaving, &ResourceSavingService::changed, this, &AppController::_onResourceSavingChanged);

    _messageComposer = std::make_unique<MessageComposerController>();
    connect(_messageComposer.get(), &MessageComposerController::changed, this, [this] {
        if (!_disposed)
            notify();
    });

    QPointer<AppController> self(this);
    _gameActivity = std::make_unique<GameActivityService>(
        [server](std::optional<QString> game, std::optional<QString> key, std::optional<qint64> steam) {
            return server->setGameActivity(std::move(game), std::move(key), steam);
        },
        [self]() -> std::optional<qint64> {
            if (!self || !self->_user)
                return std::nullopt;
            return self->_user->id();
        },
        [self] {
            return self && self->_phase == AppPhase::signedIn && !self->_signingOut && self->_user &&
                   self->_user->presenceStatus() != QLatin1String("invisible");
        },
        _clock, [folder = &_folder]() { return folder->path(); }, environment.gameDetector);
    connect(_gameActivity.get(), &GameActivityService::changed, this, &AppController::_onGameActivityChanged);
}

AppController::~AppController()
{
    dispose();
}

void AppController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    retire(_sessionRetryTimer);
    disconnect(_messageComposer.get(), nullptr, this, nullptr);
    _messageComposer->dispose();
    retire(_refreshTimer);
    retire(_callRefreshTimer);
    disconnect(&_resourceSaving, nullptr, this, nullptr);
    disconnect(_gameActivity.get(), nullptr, this, nullptr);
    _gameActivity->dispose();
    disconnect(_callManager.get(), nullptr, this, nullptr);
    _callManager->dispose();
}

void AppController::notify()
{
    // The models follow the lists before anyone hears of the change, so both agree when read.
    _publicRoomModel.setRooms(_publicRooms);
    _privateRoomModel.setRooms(_privateRooms);
    _messageModel.setMessages(_messages);
    emit changed();
}

void AppController::setUser(std::optional<QvUser> user)
{
    _user = std::move(user);
    ++_userRevision;
}

AppController::Currency AppController::currency() const
{
    return Currency{_userRevision, _api->sessionGeneration()};
}

bool AppController::stillCurrent(const Currency& taken) const
{
    return !_disposed && !_signingOut && _userRevision == taken.userRevision &&
           _api->sessionGeneration() == taken.generation;
}

std::optional<QString> AppController::activeMessageScope() const
{
    if (!_currentRoom || !_user)
        return std::nullopt;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(_user->id())
        .arg(_api->sessionGeneration())
        .arg(_currentRoom->type())
        .arg(_currentRoom->id());
}

bool AppController::isOpenRoom(const QvRoom& room) const
{
    return _currentRoom && sameRoom(*_currentRoom, room);
}

bool AppController::resourceSavingEnabled() const
{
    return _resourceSaving.enabled();
}

QCoro::Task<void> AppController::setResourceSavingEnabled(bool enabled)
{
    return _resourceSaving.setEnabled(enabled);
}

bool AppController::backgroundResourceSavingActive() const
{
    return _resourceSaving.enabled() && !_resourceSaving.appVisible();
}

bool AppController::hasLocalGameActivityControl() const
{
    return _user && _gameActivityOwnerId == _user->id() && _localGameActivitySeen &&
           (_gameActivity->detectionEnabled() || _gameActivity->holdsLocalActivity());
}

MessageComposerController& AppController::composer()
{
    std::optional<qint64> account;
    if (!_signingOut && _user)
        account = _user->id();
    _messageComposer->setAccount(account);
    return *_messageComposer;
}

qint64 AppController::refreshTimerPeriodMs() const
{
    return _refreshTimer && _refreshTimer->isActive() ? _refreshTimerPeriodMs : 0;
}

qint64 AppController::callRefreshTimerPeriodMs() const
{
    return _callRefreshTimer && _callRefreshTimer->isActive() ? _callRefreshTimerPeriodMs : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Listeners

void AppController::_onCallChanged()
{
    const CallManager& call = *_callManager;
    CallSnapshot snapshot;
    snapshot.call = call.call() ? static_cast<const void*>(&*call.call()) : nullptr;
    snapshot.incoming = call.incomingCall();
    snapshot.active = call.call().has_value();
    snapshot.busy = call.busy();
    snapshot.muted = call.muted();
    snapshot.deafened = call.deafened();
    snapshot.camera = call.cameraEnabled();
    snapshot.screenSharing = call.screenSharing();
    snapshot.waiting = call.waiting();
    snapshot.microphoneUnavailable = call.microphoneUnavailable();
    snapshot.error = call.errorText();
    if (_lastCallSnapshot == snapshot)
        return;
    _lastCallSnapshot = std::move(snapshot);
    notify();
}

void AppController::_onResourceSavingChanged()
{
    if (_disposed)
        return;
    if (_refreshTimersStarted)
        _startRefreshTimer();
    notify();
}

// ---------------------------------------------------------------------------------------------------------
// Session restore

QCoro::Task<void> AppController::bootstrap()
{
    if (_disposed || _signingOut)
        co_return;
    if (!_bootstrapFuture) {
        auto run = [](QPointer<AppController> self) -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                co_await self->_restoreSessionAtStartup();
            } catch (...) {
                failure = std::current_exception();
            }
            if (self)
                self->_bootstrapFuture.reset();
            if (failure)
                std::rethrow_exception(failure);
        };
        qv::SharedFuture<void> future(run(QPointer<AppController>(this)));
        if (future.isReady()) {
            co_await future;
            co_return;
        }
        _bootstrapFuture = future;
    }
    const qv::SharedFuture<void> running = *_bootstrapFuture;
    co_await running;
}

QCoro::Task<void> AppController::_restoreSessionAtStartup()
{
    QPointer<AppController> self(this);
    const qint64 attempt = ++_sessionRestoreAttempt;
    const qint64 generation = _api->sessionGeneration();
    const auto current = [self, attempt, generation] {
        return self && !self->_disposed && !self->_signingOut && self->_sessionRestoreAttempt == attempt &&
               self->_api->sessionGeneration() == generation;
    };

    retire(_sessionRetryTimer);
    _sessionRestoring = true;
    _sessionRestoreNotice.reset();
    if (!_disposed)
        notify();

    std::exception_ptr otherFailure;
    std::optional<QvApiException> transientFailure;
    try {
        const std::optional<QvUser> restored = co_await _api->restoreSession();
        if (current()) {
            if (!restored) {
                const bool hadUser = _user.has_value();
                _handleError(QvApiException(sessionExpiredMessage, 401));
                // A start without a saved session shows no message.
                if (!hadUser)
                    _error.reset();
                _sessionRetryCount = 0;
            } else {
                setUser(*restored);
                _callManager->setCurrentUser(restored->id());
                co_await _restoreMessageDisplayPreferences();
                if (current()) {
                    co_await _restoreMessageDrafts();
                    if (current()) {
                        _sessionRetryCount = 0;
                        _phase = AppPhase::signedIn;
                        co_await refreshAll();
                        if (current() && _user) {
                            _callManager->beginIncomingPolling();
                            if (current() && _user) {
                                qv::startDetached(_push.syncForSession());
                                co_await _restoreGameActivity();
                            }
                        }
                    }
                }
            }
        }
    } catch (const QvApiException& failure) {
        if (current()) {
            _error = failure.message();
            if (isTransient(failure.statusCode())) {
                transientFailure = failure;
            } else {
                // The saved session is abandoned.
                _handleError(QvApiException(failure.message(), 401));
            }
        }
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (transientFailure) {
        // Waiting to reconnect keeps a saved session; a brand-new profile has none to keep, so it goes on to
        // the sign-in page as a start without a saved session does.
        const bool keptSession = _user || co_await _api->hasSavedSession();
        if (current()) {
            if (keptSession) {
                scheduleSessionRetry(attempt, transientFailure->statusCode());
            } else {
                _handleError(QvApiException(sessionExpiredMessage, 401));
                _error.reset();
                _sessionRetryCount = 0;
            }
        }
    }

    if (self && !_disposed && _sessionRestoreAttempt == attempt) {
        _sessionRestoring = false;
        _startRefreshTimer();
        notify();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

void AppController::scheduleSessionRetry(qint64 attempt, std::optional<int> status)
{
    _sessionRestoreNotice = sessionRestoreNoticeMessage;
    if (!_user)
        _phase = AppPhase::starting;
    const qint64 delay = status == 429
                             ? kTooManyRequestsDelay
                             : kRetrySchedule[static_cast<size_t>(std::min<int>(_sessionRetryCount, 5))];
    ++_sessionRetryCount;
    const qint64 generation = _api->sessionGeneration();
    retire(_sessionRetryTimer);
    _sessionRetryTimer = _clock.createTimer();
    connect(_sessionRetryTimer.get(), &qv::Timer::timeout, this, [this, attempt, generation] {
        retire(_sessionRetryTimer);
        if (!_disposed && !_signingOut && _sessionRestoreAttempt == attempt &&
            _api->sessionGeneration() == generation)
            qv::startDetached(bootstrap());
    });
    _sessionRetryTimer->start(delay, true);
}

void AppController::_cancelSessionRestore()
{
    ++_sessionRestoreAttempt;
    retire(_sessionRetryTimer);
    _sessionRetryCount = 0;
    _sessionRestoring = false;
    _sessionRestoreNotice.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Sign-in and sign-out

QCoro::Task<void> AppController::signedInSteps(QvUser user, bool restoreDrafts, bool extraNotify)
{
    QPointer<AppController> self(this);
    setUser(user);
    _callManager->setCurrentUser(user.id());
    co_await _restoreMessageDisplayPreferences();
    if (!self)
        co_return;
    if (restoreDrafts) {
        co_await _restoreMessageDrafts();
        if (!self)
            co_return;
    }
    _phase = AppPhase::signedIn;
    if (extraNotify)
        notify();
    co_await refreshAll();
    if (!self)
        co_return;
    _callManager->beginIncomingPolling();
    qv::startDetached(_push.syncForSession());
    co_await _restoreGameActivity();
}

// The frame the password, registration and browser sign-ins share: the server call, then the signed-in
// steps; a server error becomes the visible error text and is thrown again.
QCoro::Task<void> AppController::signInWith(std::function<QCoro::Task<QvUser>()> request, bool restoreDrafts)
{
    QPointer<AppController> self(this);
    _cancelSessionRestore();
    _error.reset();
    notify();
    try {
        const QvUser user = co_await request();
        if (!self)
            co_return;
        co_await signedInSteps(user, restoreDrafts, false);
    } catch (const QvApiException& failure) {
        if (self) {
            _error = failure.message();
            notify();
        }
        throw;
    } catch (...) {
        if (self)
            notify();
        throw;
    }
    if (self)
        notify();
}

QCoro::Task<void> AppController::login(QString email, QString password, bool remember)
{
    ControllerApi* api = _api.get();
    auto request = [api, email, password, remember] { return api->login(email, password, remember); };
    QCoro::Task<void> signIn = signInWith(request, true);
    co_await signIn;
}

QCoro::Task<void> AppController::registerAccount(QString username, QString email, QString password,
                                                 QString invitationCode)
{
    ControllerApi* api = _api.get();
    auto request = [api, username, email, password, invitationCode] {
        return api->registerAccount(username, email, password, invitationCode);
    };
    QCoro::Task<void> signIn = signInWith(request, false);
    co_await signIn;
}

QCoro::Task<void> AppController::loginWithPasskey(Json reply)
{
    QPointer<AppController> self(this);
    const Json userMap = reply.is_object() ? reply.value("user", Json()) : Json();
    if (_disposed || _phase != AppPhase::signedOut || !userMap.is_object() ||
        qvInt(userMap.value("id", Json())) < 1)
        throw QvApiException(passkeyInactiveMessage);
    _cancelSessionRestore();
    _api->acceptNativePasskeySession();
    _error.reset();
    const QvUser user = QvUser::fromJson(Json(userMap));
    co_await signedInSteps(user, true, true);
    if (self)
        notify();
}

QCoro::Task<void> AppController::loginWithDiscord(QString ticket, QString nonce, bool remember)
{
    ControllerApi* api = _api.get();
    auto request = [api, ticket, nonce, remember] { return api->completeNativeDiscordLogin(ticket, nonce, remember); };
    QCoro::Task<void> signIn = signInWith(request, false);
    co_await signIn;
}

void AppController::clearSignedInState()
{
    setUser(std::nullopt);
    _currentRoom.reset();
    _messages.clear();
    _messageViewVisible = true;
    _loadedMessageScope.reset();
    _typingMembers.clear();
    _knownMessageIds.clear();
    _publicRooms.clear();
    _privateRooms.clear();
    _groupCalls.clear();
    _groupCallsUpdatedAt.reset();
    _servers.clear();
    _serverWorkspacesEnabled = false;
    _contentAudiencesEnabled = false;
    _channelThemesEnabled = false;
    _serverManagementEnabled = false;
    _serverProfilesEnabled = false;
    _selectedServerId.reset();
    _voiceChannels.clear();
    _directory.clear();
    _serverPosts.clear();
    _gallery.clear();
    _advertisements.clear();
    _stories.clear();
    _communityEvents.clear();
    _communityTeams = Json::object();
    _phase = AppPhase::signedOut;
    // Refreshes still running for the account that is leaving end here for the controller: their replies
    // are dropped, and they must not hold up the first load of the next account.
    ++_refreshRun;
    _refreshing = false;
    _automaticRefreshRunning = false;
    if (_refreshCompleter)
        _refreshCompleter->setValue();
}

QCoro::Task<void> AppController::logout(bool accountDeleted)
{
    QPointer<AppController> self(this);
    _cancelSessionRestore();
    _signingOut = true;
    if (accountDeleted) {
        _accountDeletionPending = true;
        _phase = AppPhase::starting;
        setUser(std::nullopt);
        _api->invalidateSession();
        if (!_disposed)
            notify();
    }
    _messageComposer->setAccount(std::nullopt, true);

    std::exception_ptr failure;
    try {
        try {
            co_await _callManager->leave(!accountDeleted);
        } catch (...) {
        }
        if (self) {
            _callManager->stopIncomingPolling();
            co_await _gameActivity->stop(!accountDeleted);
        }
        if (self)
            co_await _push.unsubscribe();
        if (self) {
            if (accountDeleted) {
                co_await _api->clearLocalSession();
            } else {
                try {
                    co_await _api->logout();
                } catch (const QvApiException&) {
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        clearSignedInState();
        _signingOut = false;
        _accountDeletionPending = false;
        _refreshError.reset();
        if (!_disposed)
            notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QvUser>> AppController::refreshCurrentUser()
{
    QPointer<AppController> self(this);
    std::optional<QvUser> user;
    try {
        user = co_await _api->restoreSession();
    } catch (const QvApiException& failure) {
        if (self)
            _handleError(failure);
        throw;
    }
    if (!self)
        co_return user;
    setUser(user);
    if (!user) {
        _messageViewVisible = true;
        _loadedMessageScope.reset();
        _phase = AppPhase::signedOut;
        _callManager->stopIncomingPolling();
        qv::startDetached(_gameActivity->stop(true));
    }
    notify();
    co_return user;
}

// ---------------------------------------------------------------------------------------------------------
// Message display preferences

namespace {

// One file per account, no version key and no size cap; replaced through a sibling and a rename like every
// preference file, so a crash during a write never leaves half a document.
qv::prefs::PreferenceFile messageDisplayFile(qint64 userId, qv::prefs::AppSupportFolder& folder, qv::Clock& clock)
{
    qv::prefs::PreferenceFileRules rules;
    rules.fileName = QStringLiteral("message-display-%1.json").arg(userId);
    rules.sizeCap = std::numeric_limits<qint64>::max();
    return qv::prefs::PreferenceFile(std::move(rules), folder, clock);
}

} // namespace

QCoro::Task<void> AppController::_restoreMessageDisplayPreferences()
{
    if (!_user)
        co_return;
    // The file belongs to the account it was read for: another account signed in meanwhile takes nothing.
    qv::StaleGuard guard(this);
    guard.key([this] { return _user ? _user->id() : qint64(0); });
    qv::prefs::PreferenceFile file = messageDisplayFile(_user->id(), _folder, _clock);
    const std::optional<Json> document = co_await file.readDocument();
    if (!guard.stillCurrent() || !document || !document->is_object())
        co_return;
    const Json size = document->contains("font_size") ? (*document)["font_size"] : Json(14.0);
    const Json family = document->contains("font_family") ? (*document)["font_family"] : Json("system");
    if (!size.is_number() || !family.is_string())
        co_return;
    const double value = size.get<double>();
    if (!std::isfinite(value))
        co_return;
    _messageFontSize = std::clamp(value, 11.0, 22.0);
    const QString name = qv::toQString(family);
    _messageFontFamily = messageFontFamilies.contains(name) ? name : QStringLiteral("system");
}

QCoro::Task<void> AppController::setMessageDisplayPreferences(QString family, double size)
{
    _messageFontSize = std::isfinite(size) ? std::clamp(size, 11.0, 22.0) : 14.0;
    _messageFontFamily = messageFontFamilies.contains(family) ? family : QStringLiteral("system");
    notify();
    if (!_user)
        co_return;
    co_await writeMessageDisplayPreferences();
}

QCoro::Task<void> AppController::writeMessageDisplayPreferences()
{
    if (!_user)
        co_return;
    const Json document = {{"font_size", _messageFontSize}, {"font_family", qv::toStd(_messageFontFamily)}};
    qv::prefs::PreferenceFile file = messageDisplayFile(_user->id(), _folder, _clock);
    try {
        co_await file.write(document);
    } catch (...) {
        // A preference that cannot be written keeps its value for this session; the screen has nothing to show.
    }
}

// ---------------------------------------------------------------------------------------------------------
// Game activity and composer glue

QCoro::Task<void> AppController::_restoreGameActivity()
{
    _gameActivityOwnerId = _user ? std::optional<qint64>(_user->id()) : std::nullopt;
    _mirrorGameActivity.reset();
    _mirrorSteamAppId.reset();
    _mirrorArtworkKey.reset();
    _mirrorArtwork.reset();
    _localGameActivitySeen = false;
    co_await _gameActivity->restoreAndStart();
}

void AppController::_onGameActivityChanged()
{
    if (_disposed || !_user)
        return;
    if (_gameActivityOwnerId != _user->id()) {
        _gameActivityOwnerId = _user->id();
        _mirrorGameActivity.reset();
        _mirrorSteamAppId.reset();
        _mirrorArtworkKey.reset();
        _mirrorArtwork.reset();
        _localGameActivitySeen = false;
    }
    const auto& selected = _gameActivity->selectedApplication();
    const std::optional<GameActivityArtwork> current = _gameActivity->currentArtwork();
    const std::optional<QString> game = selected ? std::optional<QString>(selected->gameName) : std::nullopt;
    const bool artworkHasKey = current && current->artworkKey();
    std::optional<qint64> steam;
    if (!artworkHasKey)
        steam = selected && selected->steamAppId ? selected->steamAppId
                                                 : (current ? current->steamAppId() : std::nullopt);
    std::optional<QString> key = selected ? selected->artworkKey : std::nullopt;
    if (!key && current)
        key = current->artworkKey();
    std::optional<GameActivityArtwork> artwork = current;
    if (!artwork && _user->gameActivity() == game && _user->gameActivitySteamAppId() == steam &&
        _user->gameActivityArtworkKey() == key)
        artwork = _user->gameActivityArtwork();

    if (game)
        _localGameActivitySeen = true;
    const bool mirroredBefore = _mirrorGameActivity || _mirrorSteamAppId || _mirrorArtworkKey || _mirrorArtwork;
    if (!_localGameActivitySeen)
        return;
    if (!_gameActivity->detectionEnabled() && !_gameActivity->holdsLocalActivity() && !game && !mirroredBefore)
        return;
    if (game == _mirrorGameActivity && steam == _mirrorSteamAppId && key == _mirrorArtworkKey &&
        artwork == _mirrorArtwork && _user->gameActivity() == game && _user->gameActivitySteamAppId() == steam &&
        _user->gameActivityArtworkKey() == key && _user->gameActivityArtwork() == artwork)
        return;
    _mirrorGameActivity = game;
    _mirrorSteamAppId = steam;
    _mirrorArtworkKey = key;
    _mirrorArtwork = artwork;
    QvUser::Changes changes;
    changes.gameActivity = game;
    changes.gameActivitySteamAppId = steam ? std::optional<Json>(Json(*steam)) : std::nullopt;
    changes.gameActivityArtworkKey = key ? std::optional<Json>(Json(qv::toStd(*key))) : std::nullopt;
    changes.gameActivityArtwork = artwork;
    changes.clearGameActivityMetadata = !steam && !key;
    changes.clearGameActivity = !game;
    setUser(_user->copyWith(changes));
    notify();
}

QCoro::Task<void> AppController::_restoreMessageDrafts()
{
    co_await composer().initialize();
}

QCoro::Task<void> AppController::saveDraft(QvRoom room, QString text, std::optional<qint64> replyTo)
{
    return composer().saveText(std::move(room), std::move(text), replyTo);
}

QString AppController::draftFor(const QvRoom& room)
{
    return composer().textFor(room);
}

void AppController::_acknowledgeOwnSend(const QvRoom& room)
{
    if (_disposed || _signingOut || !_user)
        return;
    if (isOpenRoom(room)) {
        _ownSendScope = activeMessageScope();
        ++_ownSendRevision;
        notify();
    }
}

QCoro::Task<void> AppController::sendMessageWithMedia(QStringList files, std::optional<qint64> replyTo)
{
    if (!_currentRoom || files.isEmpty() || _sending)
        co_return;
    QPointer<AppController> self(this);
    const QvRoom room = *_currentRoom;
    const std::optional<QString> scope = activeMessageScope();
    _sending = true;
    notify();
    const QString key = roomKey(room);
    MessageComposerController& messageComposer = composer();
    messageComposer.deliveryNotice().begin(key);
    std::exception_ptr failure;
    try {
        try {
            // A voice note or a file: the given files go as attachments of a message without text.
            co_await _api->sendMessageWithMedia(room, QString(), files, QStringList(), replyTo, SendMediaOptions());
        } catch (...) {
            if (self)
                messageComposer.deliveryNotice().finish(key);
            throw;
        }
        if (self) {
            messageComposer.deliveryNotice().finish(key);
            if (activeMessageScope() == scope) {
                co_await refreshMessages();
                if (self && activeMessageScope() == scope)
                    _acknowledgeOwnSend(room);
            }
        }
    } catch (const QvApiException& error) {
        if (self)
            _handleError(error);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _sending = false;
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AppController::setTyping(bool typing)
{
    if (!_currentRoom)
        co_return;
    QPointer<AppController> self(this);
    const QvRoom room = *_currentRoom;
    try {
        co_await _api->setTyping(room, typing);
    } catch (const QvApiException& error) {
        if (self)
            _handleError(error);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Refresh loops

void AppController::_startRefreshTimer()
{
    if (_disposed)
        return;
    _refreshTimersStarted = true;
    const ResourceRefreshPolicy policy = _resourceSaving.polling();
    retire(_refreshTimer);
    _refreshTimer = _clock.createTimer();
    connect(_refreshTimer.get(), &qv::Timer::timeout, this, [this] { qv::startDetached(_runAutomaticRefresh()); });
    _refreshTimerPeriodMs = ms(policy.messagesPeriod);
    _refreshTimer->start(_refreshTimerPeriodMs, false);

    retire(_callRefreshTimer);
    _callRefreshTimer = _clock.createTimer();
    connect(_callRefreshTimer.get(), &qv::Timer::timeout, this, [this] {
        if (_disposed || _signingOut || _phase != AppPhase::signedIn)
            return;
        qv::startDetached(refreshVoiceChannels());
        qv::startDetached(refreshGroupCalls());
    });
    _callRefreshTimerPeriodMs = ms(policy.callsPeriod);
    _callRefreshTimer->start(_callRefreshTimerPeriodMs, false);
}

QCoro::Task<void> AppController::_runAutomaticRefresh()
{
    if (_disposed || _signingOut || _phase != AppPhase::signedIn || _refreshing || _automaticRefreshRunning)
        co_return;
    QPointer<AppController> self(this);
    _automaticRefreshRunning = true;
    const quint64 run = _refreshRun;
    const qint64 now = _clock.monotonicMs();
    const qint64 fullPeriod = ms(_resourceSaving.polling().fullRefreshPeriod);
    std::exception_ptr failure;
    try {
        if (_lastFullRefreshAt && now - *_lastFullRefreshAt < fullPeriod) {
            co_await refreshMessages(true);
        } else {
            _lastFullRefreshAt = now;
            co_await refreshAll();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && _refreshRun == run)
        _automaticRefreshRunning = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AppController::waitForRefresh()
{
    if (!_refreshCompleter)
        co_return;
    const qv::SharedFuture<void> completer = *_refreshCompleter;
    co_await completer;
}

template<class T>
QCoro::Task<T> AppController::_loadForRefresh(std::function<QCoro::Task<T>()> loader, T fallback,
                                              std::function<bool()> isCurrent)
{
    QPointer<AppController> self(this);
    const Currency taken = currency();
    std::optional<QvApiException> serverFailure;
    QString otherType;
    try {
        co_return co_await loader();
    } catch (const QvApiException& failure) {
        serverFailure = failure;
    } catch (const std::exception& failure) {
        otherType = QString::fromLatin1(typeid(failure).name());
    } catch (...) {
        otherType = QStringLiteral("unknown");
    }
    if (!self)
        co_return fallback;
    if (serverFailure) {
        if (stillCurrent(taken) && (!isCurrent || isCurrent()))
            _handleError(*serverFailure);
    } else {
        qCDebug(lcState).noquote() << QStringLiteral("Quorvane: chargement secondaire ") + otherType + QLatin1Char('\n');
        _handleError(QvApiException(secondarySectionMessage));
    }
    co_return fallback;
}

QCoro::Task<void> AppController::refreshAll()
{
    if (_disposed || _signingOut || !_user || _refreshing)
        co_return;
    QPointer<AppController> self(this);
    _refreshing = true;
    const quint64 run = _refreshRun;
    _refreshCompleter.emplace();
    const qint64 revision = _roomListRevision;
    _error.reset();
    _refreshError.reset();
    const Currency taken = currency();
    notify();

    std::exception_ptr otherFailure;
    try {
        bool toEnd = false;
        try {
            QvRoomLists lists = co_await _api->roomLists();
            if (!self || !stillCurrent(taken) || _roomListRevision != revision) {
                toEnd = true;
            } else {
                _publicRooms = std::move(lists.publicRooms);
                _privateRooms = sortPrivateConversations(lists.privateRooms);
                const QvServerWorkspace workspace = _api->workspace();
                _serverWorkspacesEnabled = workspace.enabled();
                _contentAudiencesEnabled = workspace.contentAudiences();
                _channelThemesEnabled = workspace.channelThemes();
                _serverManagementEnabled = workspace.management();
                _serverProfilesEnabled = workspace.profiles();
                if (workspace.enabled()) {
                    _applyServers(workspace.servers());
                } else {
                    _servers.clear();
                    _selectedServerId.reset();
                }
            }
        } catch (const QvApiException& failure) {
            if (!self || !stillCurrent(taken)) {
                toEnd = true;
            } else {
                _refreshError = failure.message();
                _handleError(failure);
            }
        }

        if (!toEnd && self && stillCurrent(taken)) {
            const std::optional<QvRoom> previous = _currentRoom;
            std::optional<QvRoom> next;
            std::vector<QvRoom> combined = _publicRooms;
            combined.insert(combined.end(), _privateRooms.begin(), _privateRooms.end());
            if (previous) {
                for (const QvRoom& room : combined) {
                    if (sameRoom(room, *previous)) {
                        next = room;
                        break;
                    }
                }
            }
            if (!next && !combined.empty())
                next = combined.front();
            _currentRoom = next;
            if (!previous || !next || !sameRoom(*previous, *next)) {
                _messages.clear();
                _typingMembers.clear();
            }
            notify();

            if (_currentRoom)
                co_await refreshMessages();
            if (self && stillCurrent(taken)) {
                qv::startDetached(refreshGroupCalls());
                co_await refreshSections(taken);
            }
        }
    } catch (const QvApiException& failure) {
        if (self && stillCurrent(taken))
            _handleError(failure);
    } catch (...) {
        otherFailure = std::current_exception();
    }

    if (self && _refreshRun == run) {
        _refreshing = false;
        if (_refreshCompleter)
            _refreshCompleter->setValue();
        if (!_disposed)
            notify();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

QCoro::Task<void> AppController::refreshSections(Currency taken)
{
    QPointer<AppController> self(this);
    ControllerApi* server = _api.get();
    const auto alive = [&] { return self && stillCurrent(taken); };

    std::function<QCoro::Task<MapList>()> voiceLoader = [server] { return server->voiceChannels(); };
    const MapList voice = co_await _loadForRefresh<MapList>(voiceLoader, _voiceChannels);
    if (!alive())
        co_return;
    _voiceChannels = voice;
    _mergeServerVoicePresence(voice);
    notify();

    std::function<QCoro::Task<MapList>()> directoryLoader = [server] { return server->directory(); };
    if (!co_await _refreshSection<MapList>(directoryLoader, &AppController::_directory, taken))
        co_return;
    notify();

    std::function<QCoro::Task<MapList>()> postsLoader = [server] { return server->serverPosts(); };
    if (!co_await _refreshSection<MapList>(postsLoader, &AppController::_serverPosts, taken))
        co_return;
    std::function<QCoro::Task<MapList>()> adsLoader = [server] { return server->advertisements(); };
    if (!co_await _refreshSection<MapList>(adsLoader, &AppController::_advertisements, taken))
        co_return;
    std::function<QCoro::Task<MapList>()> eventsLoader = [server] { return server->communityEvents(); };
    if (!co_await _refreshSection<MapList>(eventsLoader, &AppController::_communityEvents, taken))
        co_return;
    std::function<QCoro::Task<MapList>()> storiesLoader = [server] { return server->stories(); };
    if (!co_await _refreshSection<MapList>(storiesLoader, &AppController::_stories, taken))
        co_return;
    std::function<QCoro::Task<Json>()> teamsLoader = [server] { return server->communityTeams(); };
    if (!co_await _refreshSection<Json>(teamsLoader, &AppController::_communityTeams, taken))
        co_return;
    std::function<QCoro::Task<MapList>()> galleryLoader = [server] { return server->gallery(); };
    (void)co_await _refreshSection<MapList>(galleryLoader, &AppController::_gallery, taken);
}

template<class T>
QCoro::Task<bool> AppController::_refreshSection(std::function<QCoro::Task<T>()> loader, T AppController::*field,
                                                 Currency taken)
{
    QPointer<AppController> self(this);
    const T value = co_await _loadForRefresh<T>(loader, this->*field);
    if (!self || !stillCurrent(taken))
        co_return false;
    this->*field = value;
    co_return true;
}

QCoro::Task<void> AppController::refreshMessages(bool coalesce)
{
    if (_disposed || _signingOut || !_currentRoom || !_user || _currentRoom->isForum())
        co_return;
    const QvRoom room = *_currentRoom;
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(_api->sessionGeneration())
                            .arg(_user->id())
                            .arg(room.type())
                            .arg(room.id());
    if (coalesce) {
        const auto running = _messageRefreshes.find(key);
        if (running != _messageRefreshes.end()) {
            const qv::SharedFuture<void> shared = running->second.future;
            co_await shared;
            co_return;
        }
    }
    const qint64 sequence = ++_messageRefreshCounter;
    _messageRefreshSequences[key] = sequence;
    const quint64 token = ++_messageRefreshTokens;

    auto run = [](QPointer<AppController> self, QvRoom room, QString key, qint64 sequence,
                  quint64 token) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await self->_refreshRoomMessages(room, key, sequence);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            const auto entry = self->_messageRefreshes.find(key);
            if (entry != self->_messageRefreshes.end() && entry->second.token == token) {
                self->_messageRefreshes.erase(entry);
                self->_messageRefreshSequences.erase(key);
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    };
    const qv::SharedFuture<void> future(run(QPointer<AppController>(this), room, key, sequence, token));
    if (future.isReady()) {
        // Finished without waiting: nothing is in flight for this key any more.
        _messageRefreshes.erase(key);
        if (_messageRefreshSequences.count(key) && _messageRefreshSequences[key] == sequence)
            _messageRefreshSequences.erase(key);
    } else {
        _messageRefreshes[key] = MessageRefresh{token, future};
    }
    co_await future;
}

QCoro::Task<void> AppController::_refreshRoomMessages(QvRoom room, QString key, qint64 sequence)
{
    QPointer<AppController> self(this);
    const Currency taken = currency();
    std::function<bool()> current = [self, taken, key, sequence, room] {
        if (!self || !self->stillCurrent(taken))
            return false;
        const auto entry = self->_messageRefreshSequences.find(key);
        return entry != self->_messageRefreshSequences.end() && entry->second == sequence && self->isOpenRoom(room);
    };
    const auto notifyUnlessDisposed = [self] {
        if (self && !self->_disposed)
            self->notify();
    };
    try {
        const std::vector<QvMessage> list = co_await _api->messages(room);
        if (!current()) {
            notifyUnlessDisposed();
            co_return;
        }
        _messages = list;
        _loadedMessageScope = activeMessageScope();
        _markRoomRead(room, list);
        notify();

        try {
            co_await _notifyNewMessages(room, list, current);
        } catch (...) {
        }
        if (!current()) {
            notifyUnlessDisposed();
            co_return;
        }
        ControllerApi* server = _api.get();
        std::function<QCoro::Task<MapList>()> typingLoader = [server, room] { return server->typingMembers(room); };
        const MapList typing = co_await _loadForRefresh<MapList>(typingLoader, _typingMembers, current);
        if (current())
            _typingMembers = typing;
        notifyUnlessDisposed();
    } catch (const QvApiException& failure) {
        if (current())
            _handleError(failure);
        notifyUnlessDisposed();
    } catch (...) {
        notifyUnlessDisposed();
        throw;
    }
}

void AppController::_markRoomRead(const QvRoom& room, const std::vector<QvMessage>& list)
{
    if (!_foreground || !_messageViewVisible || _disposed || _signingOut || _phase != AppPhase::signedIn || !_user)
        return;
    qint64 lastId = 0;
    for (const QvMessage& message : list)
        lastId = std::max(lastId, message.id());
    if (lastId == 0)
        return;
    std::vector<QvRoom>& rooms = room.type() == QLatin1String("public") ? _publicRooms : _privateRooms;
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (sameRoom(rooms[i], room)) {
            if (rooms[i].unreadCount() != 0) {
                std::vector<QvRoom> copy = rooms;
                copy[i] = rooms[i].copyWith(0);
                rooms = std::move(copy);
            }
            break;
        }
    }
    if (isOpenRoom(room))
        _currentRoom = _currentRoom->copyWith(0);
    qv::startDetached(_api->markRoomRead(room, lastId));
}

QCoro::Task<void> AppController::_notifyNewMessages(QvRoom room, std::vector<QvMessage> list,
                                                    std::function<bool()> stillCurrent)
{
    if (!stillCurrent())
        co_return;
    QPointer<AppController> self(this);
    const QString knownKey = room.type() + QLatin1Char(':') + QString::number(room.id());
    std::set<qint64> ids;
    for (const QvMessage& message : list)
        ids.insert(message.id());
    const auto known = _knownMessageIds.find(knownKey);
    if (known == _knownMessageIds.end()) {
        // The first load of a room after sign-in never alerts.
        _knownMessageIds[knownKey] = std::move(ids);
        co_return;
    }
    const bool isPrivate = room.type() == QLatin1String("private");
    std::vector<QvMessage> fresh;
    for (const QvMessage& message : list) {
        if (message.own() || known->second.count(message.id()) || message.isCall())
            continue;
        if (isPrivate && message.isEmptyLegacyCall())
            continue;
        fresh.push_back(message);
    }
    known->second = std::move(ids);

    const auto muted = [this] { return _streamerMode.config().notificationsMuted(); };
    if (room.notificationsMuted() || muted())
        co_return;
    const QString mention = QLatin1Char('@') + (_user ? _user->username() : QString());
    const int count = std::min<int>(kMaxAlertsPerRefresh, static_cast<int>(fresh.size()));
    for (int i = 0; i < count; ++i) {
        const QvMessage& message = fresh[static_cast<size_t>(i)];
        if (!self || !stillCurrent() || muted())
            co_return;
        QvSound sound = QvSound::message;
        if (message.body().contains(mention))
            sound = QvSound::mention;
        else if (isPrivate)
            sound = QvSound::privateMessage;
        co_await _sound.play(sound);
        if (!self || !stillCurrent() || muted())
            co_return;
        co_await _notifications.showMessage(message.author(), message.body(), message.id(), room.name());
    }
}

QCoro::Task<void> AppController::refreshVoiceChannels()
{
    if (_disposed || _signingOut || _phase != AppPhase::signedIn || _voiceChannelsRefreshing)
        co_return;
    QPointer<AppController> self(this);
    const Currency taken = currency();
    const auto current = [&] { return self && stillCurrent(taken) && _phase == AppPhase::signedIn; };
    _voiceChannelsRefreshing = true;
    std::exception_ptr otherFailure;
    try {
        const MapList list = co_await _api->voiceChannels();
        if (current()) {
            _voiceChannels = list;
            _mergeServerVoicePresence(list);
            notify();
        }
    } catch (const QvApiException& failure) {
        if (current())
            _handleError(failure);
        if (self && !_disposed)
            notify();
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (self)
        _voiceChannelsRefreshing = false;
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

QCoro::Task<void> AppController::refreshGroupCalls()
{
    if (_disposed || _signingOut || _phase != AppPhase::signedIn || _groupCallsRefreshing)
        co_return;
    QPointer<AppController> self(this);
    const Currency taken = currency();
    const auto current = [&] { return self && stillCurrent(taken) && _phase == AppPhase::signedIn; };
    _groupCallsRefreshing = true;
    std::exception_ptr otherFailure;
    try {
        const std::map<qint64, GroupCallPresence> calls = co_await _api->groupCallPresence();
        if (current()) {
            std::set<qint64> groups;
            for (const QvRoom& room : _privateRooms) {
                if (room.isGroup())
                    groups.insert(room.id());
            }
            std::map<qint64, GroupCallPresence> kept;
            for (const auto& [conversationId, presence] : calls) {
                if (groups.count(conversationId))
                    kept.emplace(conversationId, presence);
            }
            _groupCalls = std::move(kept);
            _groupCallsUpdatedAt = _clock.nowUtc();
            notify();
        }
    } catch (const QvApiException& failure) {
        if (current() && signsOut(failure.statusCode()))
            _handleError(failure);
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (self)
        _groupCallsRefreshing = false;
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

void AppController::_mergeServerVoicePresence(const std::vector<Json>& reply)
{
    if (!_serverWorkspacesEnabled)
        return;
    std::map<qint64, Json> byId;
    for (const Json& channel : reply) {
        if (channel.is_object())
            byId.emplace(qvNullableInt(channel.value("id", Json())).value_or(0), channel);
    }
    std::vector<Json> merged;
    merged.reserve(_servers.size());
    for (const Json& server : _servers) {
        Json copy = server;
        Json channels = Json::array();
        const Json old = server.value("voice_channels", Json());
        if (old.is_array()) {
            for (const Json& entry : old) {
                if (!entry.is_object())
                    continue;
                Json channel = entry;
                const auto presence = byId.find(qvInt(entry.value("id", Json())));
                if (presence != byId.end()) {
                    for (const auto& [name, value] : presence->second.items())
                        channel[name] = value;
                }
                channel["server_id"] = server.value("id", Json());
                channels.push_back(std::move(channel));
            }
        }
        copy["voice_channels"] = std::move(channels);
        merged.push_back(std::move(copy));
    }
    _servers = std::move(merged);
    _voiceChannels = _serverVoiceChannels(_servers);
}

std::vector<Json> AppController::_serverVoiceChannels(const std::vector<Json>& servers)
{
    std::vector<Json> out;
    for (const Json& server : servers) {
        const Json channels = server.value("voice_channels", Json());
        if (!channels.is_array())
            continue;
        for (const Json& channel : channels) {
            if (!channel.is_object())
                continue;
            Json copy = channel;
            copy["server_id"] = server.value("id", Json());
            copy["server_name"] = server.value("name", Json());
            out.push_back(std::move(copy));
        }
    }
    return out;
}

std::vector<QvRoom> AppController::_serverTextRooms(const std::vector<Json>& servers)
{
    std::vector<QvRoom> out;
    for (const Json& server : servers) {
        const Json channels = server.value("text_channels", Json());
        if (!channels.is_array())
            continue;
        for (const Json& channel : channels) {
            if (!channel.is_object())
                continue;
            Json copy = channel;
            copy["server_id"] = server.value("id", Json());
            copy["server_name"] = server.value("name", Json());
            try {
                QvRoom room = QvRoom::fromJson(copy, QStringLiteral("public"));
                if (room.id() >= 1)
                    out.push_back(std::move(room));
            } catch (const std::exception&) {
                // A channel whose text fields have the wrong type is left out.
            }
        }
    }
    return out;
}

void AppController::_applyServers(const std::vector<Json>& servers)
{
    _servers.clear();
    for (const Json& server : servers) {
        if (server.is_object())
            _servers.push_back(server);
    }
    _publicRooms = _serverTextRooms(_servers);
    _voiceChannels = _serverVoiceChannels(_servers);
    const bool selectedExists = std::any_of(_servers.begin(), _servers.end(), [this](const Json& server) {
        return _selectedServerId && qvInt(server.value("id", Json())) == *_selectedServerId;
    });
    if (!selectedExists) {
        if (_servers.empty())
            _selectedServerId.reset();
        else
            _selectedServerId = qvInt(_servers.front().value("id", Json()));
    }
    if (_currentRoom && _currentRoom->type() == QLatin1String("public")) {
        const bool stillThere = std::any_of(_publicRooms.begin(), _publicRooms.end(),
                                            [this](const QvRoom& room) { return room.id() == _currentRoom->id(); });
        if (!stillThere) {
            _currentRoom.reset();
            _messages.clear();
            _typingMembers.clear();
        }
    }
}

QCoro::Task<void> AppController::selectServer(qint64 serverId)
{
    const bool known = std::any_of(_servers.begin(), _servers.end(), [serverId](const Json& server) {
        return qvInt(server.value("id", Json())) == serverId;
    });
    if (!known)
        co_return;
    _selectedServerId = serverId;
    if (_currentRoom && _currentRoom->serverId() == serverId) {
        notify();
        co_return;
    }
    for (const QvRoom& room : _publicRooms) {
        if (room.serverId() == serverId) {
            const QvRoom first = room;
            co_await selectRoom(first);
            co_return;
        }
    }
    _currentRoom.reset();
    _messages.clear();
    _typingMembers.clear();
    notify();
}

QCoro::Task<void> AppController::selectRoom(QvRoom room)
{
    ++_roomSelectionRevision;
    if (isOpenRoom(room)) {
        notify();
        co_return;
    }
    const std::optional<QvRoom> previous = _currentRoom;
    _currentRoom = room;
    if (room.serverId())
        _selectedServerId = room.serverId();
    _messages.clear();
    _loadedMessageScope.reset();
    _typingMembers.clear();
    notify();
    if (previous)
        qv::startDetached(_api->setTyping(*previous, false));
    co_await refreshMessages();
}

void AppController::showServerOverview()
{
    if (_disposed || _signingOut || !_currentRoom || _currentRoom->type() != QLatin1String("private"))
        return;
    const QvRoom left = *_currentRoom;
    _currentRoom.reset();
    _messages.clear();
    _typingMembers.clear();
    _loadedMessageScope.reset();
    qv::startDetached(_api->setTyping(left, false));
    notify();
}

void AppController::setForeground(bool visible)
{
    if (_disposed || (visible == _foreground && visible == _resourceSaving.appVisible()))
        return;
    _foreground = visible;
    if (visible)
        _lastFullRefreshAt.reset();
    if (visible && _messageViewVisible && _phase == AppPhase::signedIn && _user && _currentRoom &&
        activeMessageScope() == _loadedMessageScope)
        _markRoomRead(*_currentRoom, _messages);
    _resourceSaving.setAppVisible(visible);
    if (visible && _refreshTimersStarted)
        qv::startDetached(_runAutomaticRefresh());
}

void AppController::setMessageViewVisible(bool visible)
{
    if (_disposed || _signingOut || visible == _messageViewVisible)
        return;
    _messageViewVisible = visible;
    if (visible && _phase == AppPhase::signedIn && _user && _currentRoom &&
        activeMessageScope() == _loadedMessageScope) {
        _markRoomRead(*_currentRoom, _messages);
        notify();
    }
}

void AppController::_handleError(const QvApiException& error)
{
    if (_disposed || _signingOut)
        return;
    if (signsOut(error.statusCode())) {
        _api->invalidateSession();
        setUser(std::nullopt);
        qv::startDetached(_gameActivity->stop(true));
        _messageComposer->setAccount(std::nullopt, true);
        clearSignedInState();
        _callManager->stopIncomingPolling();
    }
    _error = error.message();
}
