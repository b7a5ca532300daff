/*
 * Drives an account through the client: restoring a saved session, signing in and out, and
 * refreshing rooms, messages and calls while signed in. What belongs to the account lives in the
 * Session that setUser() creates and endSession() destroys; the getters read from it and answer
 * empty values without one. Coroutines take a StaleGuard before they wait and test it afterwards,
 * because the session or the controller may have gone meanwhile. Changes reach listeners through
 * notify(), which feeds the models, emits the property signals and then changed(). The phase
 * decides whether the two refresh timers run.
 */
#include "state/app_controller.h"

#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/json.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "models/conversation_order.h"
#include "models/qv_readers.h"
#include "models/qv_sound.h"
#include "services/api/server_client.h"
#include "state/game_activity_clients.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/preference_file.h"
#include "services/preferences/resource_saving_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/push/native_push_service.h"
#include "services/sounds/sound_service.h"
#include "state/operations/operation_units.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <typeinfo>

using qv::Json;

const QString AppController::sessionRestoreNoticeMessage = QStringLiteral(QV_TR_KEY(
    "Connexion au serveur indisponible. Votre connexion enregistrée est conservée ; nouvelle tentative automatique."));
const QString AppController::sessionExpiredMessage = QStringLiteral(QV_TR_KEY("Votre session a expiré. Reconnectez-vous."));
const QString AppController::secondarySectionMessage =
    QStringLiteral(QV_TR_KEY("Une section secondaire n’a pas pu être actualisée. Réessayez."));
const QString AppController::passkeyInactiveMessage = QStringLiteral(QV_TR_KEY("Cette connexion n’est plus active."));
const QStringList AppController::messageFontFamilies = {
    QStringLiteral("system"),          QStringLiteral("Arial"),       QStringLiteral("Roboto"),
    QStringLiteral("Verdana"),         QStringLiteral("Trebuchet MS"), QStringLiteral("Georgia"),
    QStringLiteral("Times New Roman"), QStringLiteral("Courier New"), QStringLiteral(QV_AS_WRITTEN("Comic Sans MS")),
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
// A 429 waits this full minute from the first failure on, instead of starting at the 2 seconds of
// the schedule above.
constexpr qint64 kTooManyRequestsDelay = 60000;

// A failure that carries no status counts as transient too. During a restore a 503 therefore
// schedules another attempt, while a 403 gives the saved session up.
bool isTransient(std::optional<int> status)
{
    return !status || *status == 408 || *status == 425 || *status == 429 || *status >= 500;
}

// An absent status equals neither number, so a failure without one shows its message and leaves
// the member signed in.
bool signsOut(std::optional<int> status)
{
    return status == 401 || status == 419;
}

// Accepts an empty pointer and leaves an empty one. Callers include a timer's own timeout handler,
// so the timer cannot be deleted on the spot: it is stopped, its connections are cut so that no
// later tick reaches the controller, and the event loop deletes it.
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

// Runs in the member initialiser list, so a missing client throws before the constructor body
// dereferences it.
std::unique_ptr<ServerClient> required(std::unique_ptr<ServerClient> server)
{
    if (!server)
        throw std::invalid_argument("AppController: the server client is missing");
    return server;
}

// What a signed-out controller shows: nothing.
template<class T>
const T& nothing()
{
    // One constant per type that lasts until the program ends, which lets the getters return a
    // reference even without a session.
    static const T value{};
    return value;
}

using qv::sameRoom;

// The composer's store of an account: its folder lives under the application-support folder.
QCoro::Task<std::shared_ptr<MessageComposerStore>> openComposerStore(qv::prefs::AppSupportFolder* folder,
                                                                      QString baseAddress, qint64 accountId,
                                                                      qv::Clock* clock)
{
    // The address is a by-value parameter and lives in the coroutine frame across this wait;
    // `folder` and `clock` are plain pointers and must stay valid until the store is open.
    const QString supportFolder = co_await folder->path();
    co_return co_await MessageComposerStore::open(supportFolder, baseAddress, accountId, clock);
}

} // namespace

// Builds the units in the order of their needs: the server client first, then the call engine, the
// composer and the game activity service, which receive pointers into it or callbacks into the
// controller. The operations come last, since they are given the controller itself.
AppController::AppController(std::unique_ptr<ServerClient> server, AppControllerEnvironment environment,
                             QObject* parent)
    : QObject(parent), _server(required(std::move(server))), _clock(environment.clock),
      _resourceSaving(environment.resourceSaving), _streamerMode(environment.streamerMode),
      _sound(environment.sound), _notifications(environment.notifications), _push(environment.push),
      _folder(environment.folder)
{
    // The call engine talks to the server through the server client's own units.
    ServerClient* client = _server.get();
    _callManager = std::make_unique<CallManager>(client, environment.webrtc, _clock, nullptr, &_sound);
    _callManager->setMediaBase([client] { return client->transport().baseUri(); });
    connect(_callManager.get(), &CallManager::changed, this, &AppController::_onCallChanged);
    connect(&_resourceSaving, &ResourceSavingService::changed, this, &AppController::_onResourceSavingChanged);

    _messageComposer = std::make_unique<MessageComposerController>(composerDependencies());
    connect(_messageComposer.get(), &MessageComposerController::changed, this, [this] {
        if (!_disposed)
            notify();
    });

    // The two callbacks below test this guard before they read a member, so a call that arrives
    // after the controller has gone answers nullopt or false and touches nothing.
    const qv::StaleGuard alive(this);
    _gameActivity = std::make_unique<GameActivityService>(
        qv::gameActivityPublisher(*_server),
        [alive, this]() -> std::optional<qint64> {
            // While a sign-out is under way the service already sees no account, although the
            // session object still exists until the sign-out has finished.
            if (!alive.stillCurrent() || !_session || _signingOut)
                return std::nullopt;
            return _session->member().id();
        },
        [alive, this] {
            return alive.stillCurrent() && _phase == AppPhase::signedIn && !_signingOut && _session &&
                   _session->member().presenceStatus() != QLatin1String("invisible");
        },
        _clock, [folder = &_folder]() { return folder->path(); }, environment.gameChannel,
        qv::gameArtworkClients(*_server));
    connect(_gameActivity.get(), &GameActivityService::changed, this, &AppController::_onGameActivityChanged);
    _operations = std::make_unique<qv::OperationUnits>(*this);
}

AppController::~AppController()
{
    dispose();
}

// The flag is raised before anything else, so callbacks set off by the teardown return early. The
// composer, the game activity service and the call engine are each disconnected before they are
// disposed, so their last changes notify nobody. A second call, such as the destructor's after an
// explicit one, returns at once.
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
    if (_listModelsInUse)
        feedListModels();
    // The list models and the message model are switched on separately by their first reader;
    // until then a change costs them nothing here.
    if (_messageModelInUse)
        _messageModel.setMessages(messages());
    publishProperties();
    emit changed();
}

void AppController::feedListModels()
{
    _publicRoomModel.setRooms(publicRooms());
    _privateRoomModel.setRooms(privateRooms());
    _serverTreeModel.setServers(servers());
    _memberListModel.setMembers(_session ? _session->workspace().selectedServerMembers() : std::vector<Json>());
}

void AppController::feedListModelsFromFirstRead()
{
    // std::exchange raises the flag and hands back its former value: the first read fills the
    // models at once, later reads rely on notify() having kept them up to date.
    if (!std::exchange(_listModelsInUse, true))
        feedListModels();
}

qv::MessageListModel* AppController::messageModel()
{
    if (!_messageModelInUse) {
        // Raised before the first fill, so each notify() from now on keeps the model in step with
        // the shown messages.
        _messageModelInUse = true;
        _messageModel.setMessages(messages());
    }
    return &_messageModel;
}

void AppController::publishProperties()
{
    // Each signal goes out after every value is up to date, so a listener reads a consistent state.
    std::vector<void (AppController::*)()> signalsToEmit;
    // Compares with the value last published, not with the last one assigned: `_sending` raised
    // and lowered between two notifications emits nothing.
    const auto follow = [&signalsToEmit](auto& published, const auto& value, void (AppController::*signal)()) {
        if (published == value)
            return;
        published = value;
        signalsToEmit.push_back(signal);
    };
    follow(_published.phase, _phase, &AppController::phaseChanged);
    follow(_published.sessionRestoring, _sessionRestoring, &AppController::sessionRestoringChanged);
    follow(_published.sessionRestoreNotice, sessionRestoreNoticeText(), &AppController::sessionRestoreNoticeChanged);
    follow(_published.error, errorText(), &AppController::errorChanged);
    follow(_published.refreshing, refreshing(), &AppController::refreshingChanged);
    follow(_published.accountDeletionPending, _accountDeletionPending, &AppController::accountDeletionPendingChanged);
    follow(_published.sending, _sending, &AppController::sendingChanged);
    follow(_published.messageFontSize, _messageFontSize, &AppController::messageFontSizeChanged);
    follow(_published.messageFontFamily, _messageFontFamily, &AppController::messageFontFamilyChanged);
    // The list is local and the published values are already stored, so a slot that calls notify()
    // again starts a nested pass of its own and does not repeat these signals.
    for (const auto signal : signalsToEmit)
        (this->*signal)();
}

// No user ends the session. The same member in the same server session only has the record
// updated, which keeps the rooms, messages and refresh state. Anything else starts an empty
// session: member 7 refreshed in generation 3 keeps everything, while member 7 signed in again at
// generation 4 starts afresh.
void AppController::setUser(std::optional<QvUser> user)
{
    if (!user) {
        endSession();
        return;
    }
    const qint64 generation = sessionGeneration();
    if (_session && _session->member().id() == user->id() && _session->generation() == generation) {
        _session->updateMember(std::move(*user));
        return;
    }
    endSession();
    _session = std::make_unique<qv::Session>(
        std::move(*user), generation, qv::SessionServices{*_server, _clock, *this, _sound, _notifications, _streamerMode, *_callManager});
}

void AppController::endSession()
{
    // Moved out first, so that code run by the session's destruction or by the waiters resumed
    // below already finds no session.
    std::unique_ptr<qv::Session> ending = std::move(_session);
    if (!ending)
        return;
    // Taken out before the session is destroyed and completed afterwards; without this, callers
    // suspended in waitForRefresh() would not be resumed, because the refresh itself no longer
    // touches an ended session.
    std::optional<qv::SharedFuture<void>> completer = std::move(ending->refreshCompleter);
    ending.reset();
    // Those waiting for the ended session's refresh go on; its replies are dropped by their guards.
    if (completer)
        completer->setValue();
}

qint64 AppController::sessionGeneration() const
{
    return _server->transport().sessionGeneration();
}

// The guard to take before waiting on the server for anything of the account. It holds while the
// session object exists, the controller is neither disposed nor signing out, and the transport is
// still at the generation stored in the session. A change of generation thus voids it even before
// the session object is replaced.
qv::StaleGuard AppController::currentGuard() const
{
    qv::StaleGuard guard(_session.get());
    if (!_session)
        return guard;
    const qint64 generation = _session->generation();
    const ApiTransport* transport = &_server->transport();
    // The owner is the session, which the controller owns: while it exists, so does the controller.
    guard.require([this] { return !_disposed && !_signingOut; }).require([transport, generation] {
        return transport->sessionGeneration() == generation;
    });
    return guard;
}

void AppController::reportSecondaryFailure()
{
    _handleError(QvApiException(secondarySectionMessage));
}

// Drops a member list that arrives after the sign-out or for a server the workspace does not know.
void AppController::setServerMembers(qint64 serverId, std::vector<Json> members)
{
    if (!_session || !_session->workspace().knows(serverId))
        return;
    _session->workspace().setMembers(serverId, std::move(members));
    notify();
}

// refreshAll() notes this count before it asks for the room lists and drops the reply if the count
// has moved, so a list read before a change cannot overwrite it. Code that changes the lists
// locally has to call this for that to work.
void AppController::bumpRoomListRevision()
{
    if (_session)
        ++_session->rooms().listRevision;
}

// Like the other getters that answer a reference, this one points into the session: the reference
// must not be kept across a co_await or a call that can end the session.
const std::optional<QvUser>& AppController::user() const
{
    return _session ? _session->memberRecord() : nothing<std::optional<QvUser>>();
}

// Signed out, every list is empty and every flag off.
const std::vector<QvRoom>& AppController::publicRooms() const
{
    return _session ? _session->rooms().publicRooms : nothing<std::vector<QvRoom>>();
}

const std::vector<QvRoom>& AppController::privateRooms() const
{
    return _session ? _session->rooms().privateRooms : nothing<std::vector<QvRoom>>();
}

const std::vector<QvRoom>& AppController::outsideRooms() const
{
    return _session ? _session->rooms().outsideRooms : nothing<std::vector<QvRoom>>();
}

const std::optional<QvRoom>& AppController::currentRoom() const
{
    return _session ? _session->rooms().currentRoom : nothing<std::optional<QvRoom>>();
}

qint64 AppController::roomSelectionRevision() const
{
    return _session ? _session->rooms().selectionRevision : qint64{};
}

const std::map<qint64, GroupCallPresence>& AppController::groupCalls() const
{
    return _session ? _session->rooms().groupCalls : nothing<std::map<qint64, GroupCallPresence>>();
}

const std::optional<QDateTime>& AppController::groupCallsUpdatedAt() const
{
    return _session ? _session->rooms().groupCallsUpdatedAt : nothing<std::optional<QDateTime>>();
}

const std::vector<QvMessage>& AppController::messages() const
{
    return _session ? _session->timeline().messages : nothing<std::vector<QvMessage>>();
}

const std::vector<Json>& AppController::typingMembers() const
{
    return _session ? _session->timeline().typingMembers : nothing<std::vector<Json>>();
}

const std::optional<QString>& AppController::ownSendScope() const
{
    return _session ? _session->timeline().ownSendScope : nothing<std::optional<QString>>();
}

const std::vector<Json>& AppController::voiceChannels() const
{
    return _session ? _session->workspace().voiceChannels : nothing<std::vector<Json>>();
}

const std::vector<Json>& AppController::servers() const
{
    return _session ? _session->workspace().servers : nothing<std::vector<Json>>();
}

bool AppController::serverWorkspacesEnabled() const
{
    return _session ? _session->workspace().workspacesEnabled : bool{};
}

bool AppController::contentAudiencesEnabled() const
{
    return _session ? _session->workspace().contentAudiencesEnabled : bool{};
}

bool AppController::channelThemesEnabled() const
{
    return _session ? _session->workspace().channelThemesEnabled : bool{};
}

bool AppController::serverManagementEnabled() const
{
    return _session ? _session->workspace().managementEnabled : bool{};
}

bool AppController::serverProfilesEnabled() const
{
    return _session ? _session->workspace().profilesEnabled : bool{};
}

std::optional<qint64> AppController::selectedServerId() const
{
    return _session ? _session->workspace().selectedServerId : std::optional<qint64>{};
}

const std::vector<Json>& AppController::directory() const
{
    return _session ? _session->community().directory : nothing<std::vector<Json>>();
}

const std::vector<Json>& AppController::serverPosts() const
{
    return _session ? _session->community().serverPosts : nothing<std::vector<Json>>();
}

const std::vector<Json>& AppController::advertisements() const
{
    return _session ? _session->community().advertisements : nothing<std::vector<Json>>();
}

const std::vector<Json>& AppController::communityEvents() const
{
    return _session ? _session->community().communityEvents : nothing<std::vector<Json>>();
}

const std::vector<Json>& AppController::stories() const
{
    return _session ? _session->community().stories : nothing<std::vector<Json>>();
}

const std::vector<Json>& AppController::gallery() const
{
    return _session ? _session->community().gallery : nothing<std::vector<Json>>();
}

const Json& AppController::communityTeams() const
{
    // Has its own empty value because callers are given a JSON object here even when signed out,
    // where nothing<Json>() would give a default-constructed value.
    static const Json none = Json::object();
    return _session ? _session->community().communityTeams : none;
}

std::optional<QString> AppController::activeMessageScope() const
{
    if (!_session || !_session->rooms().currentRoom)
        return std::nullopt;
    const QvRoom& room = *_session->rooms().currentRoom;
    // Gives for example "7:3:private:42" for member 7 in generation 3. The timeline's loadedScope
    // is compared with it to tell whether the messages held belong to the open room. The key in
    // refreshMessages() has its first two parts the other way round, so the two are not
    // interchangeable.
    return QStringLiteral("%1:%2:%3:%4")
        .arg(_session->member().id())
        .arg(sessionGeneration())
        .arg(room.type())
        .arg(room.id());
}

bool AppController::isOpenRoom(const QvRoom& room) const
{
    return _session && _session->rooms().isOpen(room);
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
    if (!_session)
        return false;
    const qv::GameActivityMirror& mirror = _session->gameMirror();
    // _restoreGameActivity() restarts the mirror with the member's id; a mirror that carries
    // another id answers false here even when the service is enabled.
    return mirror.ownerId == _session->member().id() && mirror.localSeen &&
           (_gameActivity->enabled() || _gameActivity->selectedApplication().has_value());
}

// Aligns the composer with the present account at each access, so a caller does not receive one
// still bound to an ended session. During a sign-out the account is empty although the session
// still exists.
MessageComposerController& AppController::composer()
{
    std::optional<qint64> account;
    if (!_signingOut && _session)
        account = _session->member().id();
    _messageComposer->setAccount(account);
    return *_messageComposer;
}

// The period of the running schedule, whether or not the timer is armed (it is only while signed in).
qint64 AppController::refreshTimerPeriodMs() const
{
    // Zero stands for no timer at all: before the first start and after dispose().
    return _refreshTimer ? _refreshTimerPeriodMs : 0;
}

qint64 AppController::callRefreshTimerPeriodMs() const
{
    return _callRefreshTimer ? _callRefreshTimerPeriodMs : 0;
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
    // A signal from the call engine that leaves these fields as they were stops here, which spares
    // the models and properties a full pass. A new field that the views show must be added to the
    // snapshot, or its changes go unheard.
    if (_lastCallSnapshot == snapshot)
        return;
    _lastCallSnapshot = std::move(snapshot);
    notify();
}

void AppController::_onResourceSavingChanged()
{
    if (_disposed)
        return;
    // New periods take effect only with new timers. Before the first restore has started them
    // there is nothing to replace, and the restore reads the policy itself when it does.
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
    // Callers that come while a restore is running share its future instead of starting a second
    // one.
    if (!_bootstrapFuture) {
        // The controller is a parameter and not a capture: parameters are kept in the coroutine
        // frame, while captures would be lost with the lambda object as soon as this block is
        // left.
        auto run = [](AppController* controller) -> QCoro::Task<void> {
            const qv::StaleGuard alive(controller);
            std::exception_ptr failure;
            try {
                co_await controller->_restoreSessionAtStartup();
            } catch (...) {
                // Held back until the stored future has been cleared; if the exception left from
                // here, later calls would keep awaiting the failed run.
                failure = std::current_exception();
            }
            if (alive.stillCurrent())
                controller->_bootstrapFuture.reset();
            if (failure)
                std::rethrow_exception(failure);
        };
        qv::SharedFuture<void> future(run(this));
        // A run that never suspended has already cleared `_bootstrapFuture`. Storing its finished
        // future now would leave it there for good, and no later call would start a restore.
        if (future.isReady()) {
            co_await future;
            co_return;
        }
        _bootstrapFuture = future;
    }
    // A copy, because the run clears the member while this caller may still be waiting on it.
    const qv::SharedFuture<void> running = *_bootstrapFuture;
    co_await running;
}

QCoro::Task<void> AppController::_restoreSessionAtStartup()
{
    // A newer attempt and _cancelSessionRestore() both raise the count, which makes the guards of
    // this attempt fail at their next test.
    const qint64 attempt = ++_sessionRestoreAttempt;
    const qint64 generation = sessionGeneration();
    // This attempt is still the latest; `current` also needs the same server session and no sign-out.
    qv::StaleGuard latest(this);
    latest.require([this, attempt] { return !_disposed && _sessionRestoreAttempt == attempt; });
    qv::StaleGuard current = latest;
    current.require([this, generation] { return !_signingOut && sessionGeneration() == generation; });

    retire(_sessionRetryTimer);
    _sessionRestoreNotice.reset();
    // The restore page says a saved session is being checked: a first attempt without a member and without a
    // saved session (a brand-new profile) goes on to the sign-in page without drawing it, and without asking
    // "me", which the server can only refuse without a session cookie. A retry follows a kept session and
    // shows it at once.
    std::optional<bool> savedSession;
    if (!_session && _sessionRetryCount == 0) {
        const bool saved = co_await _server->transport().hasSavedSession();
        if (!latest.stillCurrent())
            co_return;
        savedSession = saved;
    }
    // No value means that the question was not asked, as on a retry or with a session already
    // open, and counts as yes.
    _sessionRestoring = savedSession.value_or(true);
    if (!_disposed)
        notify();

    std::exception_ptr otherFailure;
    std::optional<QvApiException> transientFailure;
    try {
        std::optional<QvUser> restored;
        if (savedSession.value_or(true))
            restored = co_await _server->session.restoreSession();
        if (current.stillCurrent()) {
            if (!restored) {
                // Read before _handleError(), whose 401 branch ends the session; read afterwards
                // it would be false even for a member who was signed in.
                const bool hadUser = _session != nullptr;
                _handleError(QvApiException(sessionExpiredMessage, 401));
                // A start without a saved session shows no message.
                if (!hadUser)
                    _error.reset();
                _sessionRetryCount = 0;
            } else {
                // The session must exist before the preferences and drafts are read for it, and
                // both are in before the phase turns to signed in. The guard is tested after each
                // wait, since a sign-out or another sign-in in the meantime makes the remaining
                // steps wrong for the account.
                setUser(*restored);
                _callManager->setCurrentUser(restored->id());
                co_await _operations->profile.restoreMessageDisplayPreferences();
                if (current.stillCurrent()) {
                    co_await _restoreMessageDrafts();
                    if (current.stillCurrent()) {
                        _sessionRetryCount = 0;
                        _setPhase(AppPhase::signedIn);
                        co_await refreshAll();
                        if (current.stillCurrent() && _session) {
                            _callManager->beginIncomingPolling();
                            // Tested again although nothing was awaited, so that a session ended
                            // within beginIncomingPolling() does not go on to the push and game
                            // activity steps.
                            if (current.stillCurrent() && _session) {
                                qv::startDetached(_push.syncForSession(_server.get()));
                                co_await _restoreGameActivity();
                            }
                        }
                    }
                }
            }
        }
    } catch (const QvApiException& failure) {
        if (current.stillCurrent()) {
            _error = failure.message();
            if (isTransient(failure.statusCode())) {
                // Only recorded here: a co_await is not allowed inside a catch block, and deciding
                // on the retry may need to ask the transport for a saved session.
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
        bool keptSession = current.stillCurrent() && _session;
        // The answer obtained at the start is used when there is one; the transport is asked again
        // only without it, as after a failed retry.
        if (!keptSession && savedSession)
            keptSession = *savedSession;
        else if (!keptSession)
            keptSession = co_await _server->transport().hasSavedSession();
        if (current.stillCurrent()) {
            if (keptSession) {
                scheduleSessionRetry(attempt, transientFailure->statusCode());
            } else {
                // The 401 is there for its clean-up, which ends the session and moves to the
                // signed-out phase. The message is then removed, since a profile without a saved
                // session has nothing that could have expired.
                _handleError(QvApiException(sessionExpiredMessage, 401));
                _error.reset();
                _sessionRetryCount = 0;
            }
        }
    }

    // Tests `latest` and not `current`: if the generation moved during the attempt, the restoring
    // flag still has to come down. After a newer attempt or a sign-in it is theirs to handle, and
    // this run leaves it alone.
    if (latest.stillCurrent()) {
        _sessionRestoring = false;
        // Started whatever the outcome; _syncRefreshTimers() arms the timers only when the phase
        // is signed in.
        _startRefreshTimer();
        notify();
    }
    // Thrown only after the flag, the timers and the views have been settled, so an unexpected
    // failure does not leave the restore page up.
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

// Waits 2, 4, 8, 16 and 30 seconds, then 60 for each further failure: with two failures behind it
// the delay is 8000 ms and the count becomes 3, and from five on the index stays at 5. A session
// that is already open keeps its phase; without one the phase returns to starting.
void AppController::scheduleSessionRetry(qint64 attempt, std::optional<int> status)
{
    _sessionRestoreNotice = sessionRestoreNoticeMessage;
    if (!_session)
        _setPhase(AppPhase::starting);
    const qint64 delay = status == 429
                             ? kTooManyRequestsDelay
                             : kRetrySchedule[static_cast<size_t>(std::min<int>(_sessionRetryCount, 5))];
    ++_sessionRetryCount;
    const qint64 generation = sessionGeneration();
    retire(_sessionRetryTimer);
    _sessionRetryTimer = _clock.createTimer();
    connect(_sessionRetryTimer.get(), &qv::Timer::timeout, this, [this, attempt, generation] {
        // Works inside the timer's own handler because retire() leaves the deletion to the event
        // loop. The retry is then dropped if a sign-in, another attempt or a change of generation
        // came since it was armed.
        retire(_sessionRetryTimer);
        if (!_disposed && !_signingOut && _sessionRestoreAttempt == attempt &&
            sessionGeneration() == generation)
            qv::startDetached(bootstrap());
    });
    _sessionRetryTimer->start(delay, true);
}

// Raising the attempt number voids the guards of a restore still waiting for its reply, so a late
// answer cannot replace the member who is signing in now or bring back one who has signed out. The
// caller notifies.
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
    const qv::StaleGuard alive(this);
    // The session comes first because the preferences, the drafts and refreshAll() depend on it.
    // The phase follows them, and it has to precede refreshAll(), whose group call refresh and
    // read marks do nothing in another phase.
    setUser(user);
    _callManager->setCurrentUser(user.id());
    co_await _operations->profile.restoreMessageDisplayPreferences();
    if (!alive.stillCurrent())
        co_return;
    if (restoreDrafts) {
        co_await _restoreMessageDrafts();
        if (!alive.stillCurrent())
            co_return;
    }
    _setPhase(AppPhase::signedIn);
    if (extraNotify)
        notify();
    co_await refreshAll();
    if (!alive.stillCurrent())
        co_return;
    // Begins after the first full refresh, as in the restore. The push synchronisation next to it
    // is detached, so a slow one does not delay the end of the sign-in.
    _callManager->beginIncomingPolling();
    qv::startDetached(_push.syncForSession(_server.get()));
    co_await _restoreGameActivity();
}

// The frame the password, registration and browser sign-ins share: the server call, then the signed-in
// steps; a server error becomes the visible error text and is thrown again.
QCoro::Task<void> AppController::signInWith(std::function<QCoro::Task<QvUser>()> request, bool restoreDrafts)
{
    const qv::StaleGuard alive(this);
    // Done before the request leaves, so that a restore still under way cannot finish in the
    // middle of the sign-in.
    _cancelSessionRestore();
    _error.reset();
    notify();
    try {
        const QvUser user = co_await request();
        if (!alive.stillCurrent())
            co_return;
        co_await signedInSteps(user, restoreDrafts, false);
    } catch (const QvApiException& failure) {
        if (alive.stillCurrent()) {
            // Covers the signed-in steps as well as the request: the text is shown and the
            // exception still reaches the caller.
            _error = failure.message();
            notify();
        }
        throw;
    } catch (...) {
        if (alive.stillCurrent())
            notify();
        throw;
    }
    if (alive.stillCurrent())
        notify();
}

QCoro::Task<void> AppController::login(QString email, QString password, bool remember)
{
    SessionApi* api = &_server->session;
    // Captured by value: signInWith() keeps the function in its own frame, so these strings last
    // as long as the request needs them.
    auto request = [api, email, password, remember] { return api->login(email, password, remember); };
    QCoro::Task<void> signIn = signInWith(request, true);
    co_await signIn;
}

QCoro::Task<void> AppController::registerAccount(QString username, QString email, QString password,
                                                 QString invitationCode)
{
    SessionApi* api = &_server->session;
    auto request = [api, username, email, password, invitationCode] {
        return api->registerAccount(username, email, password, invitationCode);
    };
    // Drafts are not initialised on this path; composer() still binds the account whenever it is
    // next asked for.
    QCoro::Task<void> signIn = signInWith(request, false);
    co_await signIn;
}

QCoro::Task<void> AppController::loginWithPasskey(Json reply)
{
    const qv::StaleGuard alive(this);
    const Json userMap = reply.is_object() ? reply.value("user", Json()) : Json();
    // Taken only while signed out, so a reply that arrives after another sign-in cannot replace
    // that member. It must also hold a user object with an id of at least 1, and nothing has been
    // changed yet when it is refused.
    if (_disposed || _phase != AppPhase::signedOut || !userMap.is_object() ||
        qvInt(userMap.value("id", Json())) < 1)
        throw QvApiException(passkeyInactiveMessage);
    _cancelSessionRestore();
    // Comes before setUser(), which stamps the session with the generation of that moment; a
    // generation that changed afterwards would void the guards of the new session.
    _server->session.acceptNativePasskeySession();
    _error.reset();
    const QvUser user = QvUser::fromJson(Json(userMap));
    co_await signedInSteps(user, true, true);
    if (alive.stillCurrent())
        notify();
}

QCoro::Task<void> AppController::loginWithDiscord(QString ticket, QString nonce, bool remember)
{
    SessionApi* api = &_server->session;
    auto request = [api, ticket, nonce, remember] { return api->completeNativeDiscordLogin(ticket, nonce, remember); };
    QCoro::Task<void> signIn = signInWith(request, false);
    co_await signIn;
}

void AppController::clearSignedInState()
{
    // Everything of the account goes with its session; refreshes still running for it end here for the
    // controller: their replies are dropped, and they do not hold up the first load of the next account.
    endSession();
    _messageViewVisible = true;
    _setPhase(AppPhase::signedOut);
}

// An ordinary sign-out keeps the session until the call, game activity and push units have
// finished with it, and tells the server last. After an account deletion the member and the
// transport session are dropped at the start, the units are passed false, and only the local
// session is cleared at the end.
QCoro::Task<void> AppController::logout(bool accountDeleted)
{
    const qv::StaleGuard alive(this);
    _cancelSessionRestore();
    // From here on currentGuard() fails and _handleError() returns at once, so refreshes still
    // under way can neither change the state nor show an error over the sign-out.
    _signingOut = true;
    if (accountDeleted) {
        _accountDeletionPending = true;
        _setPhase(AppPhase::starting);
        setUser(std::nullopt);
        _server->transport().invalidateSession();
        if (!_disposed)
            notify();
    }
    _messageComposer->setAccount(std::nullopt, true);

    std::exception_ptr failure;
    try {
        // A call that cannot be left does not hold up the sign-out, so its failure is dropped. One
        // from the game activity or push step skips the steps after it, but is kept and thrown
        // again once the state has been cleared.
        try {
            co_await _callManager->leave(!accountDeleted);
        } catch (...) {
        }
        if (alive.stillCurrent()) {
            _callManager->stopIncomingPolling();
            co_await _gameActivity->stop(!accountDeleted);
        }
        if (alive.stillCurrent())
            co_await _push.unsubscribe(_server.get(), !accountDeleted);
        if (alive.stillCurrent()) {
            if (accountDeleted) {
                co_await _server->transport().clearLocalSession();
            } else {
                // An API failure of the server's logout is ignored: the member is signed out here
                // in either case.
                try {
                    co_await _server->session.logout();
                } catch (const QvApiException&) {
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure too. If `_signingOut` stayed raised, later restores and refreshes would
    // return without doing anything.
    if (alive.stillCurrent()) {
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
    const qv::StaleGuard alive(this);
    std::optional<QvUser> user;
    try {
        user = co_await _server->session.restoreSession();
    } catch (const QvApiException& failure) {
        // May already sign the member out, for a 401 or 419; the exception goes on to the caller
        // all the same.
        if (alive.stillCurrent())
            _handleError(failure);
        throw;
    }
    if (!alive.stillCurrent())
        co_return user;
    // For the same member this only renews the record. Without a user it ends the session, and the
    // block below brings the phase, the call polling and the game activity in line with that.
    setUser(user);
    if (!user) {
        _messageViewVisible = true;
        _setPhase(AppPhase::signedOut);
        _callManager->stopIncomingPolling();
        qv::startDetached(_gameActivity->stop(true));
    }
    notify();
    co_return user;
}

// ---------------------------------------------------------------------------------------------------------
// Game activity and composer glue

QCoro::Task<void> AppController::_restoreGameActivity()
{
    // The mirror is restarted before the service, so that changes signalled while the service
    // starts are followed for this member.
    if (_session)
        _session->gameMirror().restart(_session->member().id());
    co_await _gameActivity->restoreAndStart();
}

void AppController::_onGameActivityChanged()
{
    if (_disposed || !_session)
        return;
    // No value means there is nothing to apply. Otherwise the changes go into a copy of the
    // member's record, so the local activity shows without waiting for the server to return it.
    const std::optional<QvUser::Changes> changes = _session->gameMirror().follow(*_gameActivity, _session->member());
    if (!changes)
        return;
    _session->updateMember(_session->member().copyWith(*changes));
    notify();
}

QCoro::Task<void> AppController::_restoreMessageDrafts()
{
    co_await composer().initialize();
}

void AppController::_acknowledgeOwnSend(const QvRoom& room)
{
    if (_disposed || _signingOut || !_session)
        return;
    // A message sent to a room that was left meanwhile is not acknowledged. Two sends in a row to
    // the same room give the same scope, so the revision is what tells them apart.
    if (isOpenRoom(room)) {
        _session->timeline().ownSendScope = activeMessageScope();
        ++_ownSendRevision;
        notify();
    }
}

// Hands the composer functions instead of the controller. Those that capture `this` rely on
// dispose(), which disposes the composer while the controller still exists.
MessageComposerDependencies AppController::composerDependencies()
{
    MessageComposerDependencies dependencies;
    MessagesApi* messages = &_server->messages;
    const QString baseAddress = _server->transport().baseUri().toString();
    dependencies.sendMessageWithMedia = [messages](QvRoom room, QString body, QStringList attachments,
                                                   QStringList images, std::optional<qint64> replyTo,
                                                   SendMediaOptions options) {
        return messages->sendMessageWithMedia(std::move(room), std::move(body), std::move(attachments),
                                              std::move(images), replyTo, std::move(options));
    };
    // `_sending` is one flag for the whole controller: while a message is on its way a second
    // cannot start, whichever room it is for.
    dependencies.canStartSend = [this] { return !_disposed && !_signingOut && _session && !_sending; };
    dependencies.setSending = [this](bool sending) {
        if (_disposed)
            return;
        _sending = sending;
        notify();
    };
    dependencies.refreshMessages = [this] { return refreshMessages(false); };
    dependencies.handleError = [this](const QvApiException& error) { _handleError(error); };
    dependencies.acknowledgeOwnSend = [this](const QvRoom& room) { _acknowledgeOwnSend(room); };
    dependencies.isOpenRoom = [this](const QvRoom& room) { return isOpenRoom(room); };
    // Captures only what opening a store needs and not the controller, since the coroutine runs on
    // its own.
    dependencies.openStore = [folder = &_folder, baseAddress, clock = &_clock](qint64 accountId) {
        return openComposerStore(folder, baseAddress, accountId, clock);
    };
    dependencies.clock = &_clock;
    return dependencies;
}

// ---------------------------------------------------------------------------------------------------------
// Refresh loops

void AppController::_startRefreshTimer()
{
    if (_disposed)
        return;
    // Tells _onResourceSavingChanged() and setForeground() that a first restore has ended and that
    // there is a schedule to renew or to run ahead of.
    _refreshTimersStarted = true;
    const ResourceRefreshPolicy policy = _resourceSaving.polling();
    retire(_refreshTimer);
    _refreshTimer = _clock.createTimer();
    _refreshTimerPeriodMs = ms(policy.messagesPeriod);
    connect(_refreshTimer.get(), &qv::Timer::timeout, this, [this] {
        // The first wait after arming may be shorter than the period: repeat from here on.
        if (!_refreshTimer->isActive())
            _refreshTimer->start(_refreshTimerPeriodMs, false);
        qv::startDetached(_runAutomaticRefresh());
    });

    retire(_callRefreshTimer);
    _callRefreshTimer = _clock.createTimer();
    _callRefreshTimerPeriodMs = ms(policy.callsPeriod);
    connect(_callRefreshTimer.get(), &qv::Timer::timeout, this, [this] {
        if (!_callRefreshTimer->isActive())
            _callRefreshTimer->start(_callRefreshTimerPeriodMs, false);
        // The phase is tested at the tick as well, although leaving the signed-in phase stops the
        // timers: `_signingOut` is raised before the phase changes.
        if (_disposed || _signingOut || _phase != AppPhase::signedIn)
            return;
        qv::startDetached(refreshVoiceChannels());
        qv::startDetached(refreshGroupCalls());
    });
    _refreshTimersStartedAtMs = _clock.monotonicMs();
    // The new timers are not running yet. If the flag kept the true of the former ones,
    // _syncRefreshTimers() would find nothing to do and leave these idle.
    _refreshTimersArmed = false;
    _syncRefreshTimers();
}

// Phase and timers change together; assigning `_phase` directly would leave the timers running
// after a sign-out or idle after a sign-in. No listener is told here, so the caller has to notify.
void AppController::_setPhase(AppPhase phase)
{
    _phase = phase;
    _syncRefreshTimers();
}

void AppController::_syncRefreshTimers()
{
    // Both ticks do nothing outside a signed-in session. There the timers keep their schedule without
    // waking the process (nothing else runs at rest on the sign-in page); a session picks the schedule up
    // at its next tick, as if they had run all along.
    if (_disposed || !_refreshTimer || !_callRefreshTimer)
        return;
    const bool wanted = _phase == AppPhase::signedIn;
    if (wanted == _refreshTimersArmed)
        return;
    _refreshTimersArmed = wanted;
    if (!wanted) {
        _refreshTimer->stop();
        _callRefreshTimer->stop();
        return;
    }
    // Time since the schedule began, from which each timer works out its next tick. With a period
    // of 5000 ms and 12300 ms elapsed, 2300 ms of the current period are gone and the timer fires
    // once after 2700 ms; at exactly 10000 ms a full period remains and it repeats from the start.
    const qint64 elapsed = std::max<qint64>(0, _clock.monotonicMs() - _refreshTimersStartedAtMs);
    const auto arm = [elapsed](qv::Timer& timer, qint64 periodMs) {
        // At least 1, because the remainder by a period of zero on the next line would be
        // undefined.
        const qint64 period = std::max<qint64>(periodMs, 1);
        const qint64 remaining = period - elapsed % period;
        // A full period is the plain repeating timer; a shorter wait fires once and repeats from there.
        timer.start(remaining, remaining != period);
    };
    arm(*_refreshTimer, _refreshTimerPeriodMs);
    arm(*_callRefreshTimer, _callRefreshTimerPeriodMs);
}

QCoro::Task<void> AppController::_runAutomaticRefresh()
{
    // Stands back while a full refresh or an earlier automatic one is still running, so that slow
    // replies do not pile up tick after tick.
    if (_disposed || _signingOut || _phase != AppPhase::signedIn || !_session || _session->refreshing ||
        _session->automaticRefreshRunning)
        co_return;
    // The flag belongs to the session: a run of an ended session leaves the next one's alone.
    const qv::StaleGuard sessionAlive(_session.get());
    _session->automaticRefreshRunning = true;
    const qint64 now = _clock.monotonicMs();
    const qint64 fullPeriod = ms(_resourceSaving.polling().fullRefreshPeriod);
    std::exception_ptr failure;
    try {
        // With a full period of 60000 ms and the last full refresh at 10000, a tick at 65000 reads
        // only the open room's messages and one at 70000 reads everything. Without a recorded
        // time, as after setForeground(true), everything is read.
        if (_lastFullRefreshAt && now - *_lastFullRefreshAt < fullPeriod) {
            co_await refreshMessages(true);
        } else {
            // Noted before the wait: the period counts from the start of the refresh, and a failed
            // one is not repeated at the very next tick.
            _lastFullRefreshAt = now;
            co_await refreshAll();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (sessionAlive.stillCurrent())
        _session->automaticRefreshRunning = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AppController::waitForRefresh()
{
    if (!_session || !_session->refreshCompleter)
        co_return;
    // Copied because refreshAll() and endSession() take the completer out of the session before
    // they complete it.
    const qv::SharedFuture<void> completer = *_session->refreshCompleter;
    co_await completer;
}

// Reads the room lists, settles which room is open, reads its messages and then runs the session's
// further sections. A call made while one is running returns at once without waiting for it;
// waitForRefresh() is there for callers that need the end of it.
QCoro::Task<void> AppController::refreshAll()
{
    if (_disposed || _signingOut || !_session || _session->refreshing)
        co_return;
    // A plain pointer that dangles once the session has ended, so after each wait it is used only
    // behind a guard on that session.
    qv::Session* session = _session.get();
    session->refreshing = true;
    session->refreshCompleter.emplace();
    const qint64 revision = session->rooms().listRevision;
    _error.reset();
    _refreshError.reset();
    const qv::StaleGuard guard = currentGuard();
    // The run's own flags live in its session: once that session has ended, nothing of this run is kept.
    const qv::StaleGuard sessionAlive(session);
    notify();

    std::exception_ptr otherFailure;
    try {
        bool toEnd = false;
        try {
            QvRoomLists lists = co_await _server->rooms.roomLists();
            // A revision that moved means the lists were changed while they were being read; the
            // older reply is dropped and the rest of the run skipped.
            if (!guard.stillCurrent() || session->rooms().listRevision != revision) {
                toEnd = true;
            } else {
                session->takeRoomLists(std::move(lists.publicRooms), sortPrivateConversations(lists.privateRooms),
                                       _server->workspace());
            }
        } catch (const QvApiException& failure) {
            if (!guard.stillCurrent()) {
                toEnd = true;
            } else {
                // A failed reading does not end the run: the rooms already held serve the steps
                // below. If the failure signed the member out, the guard tested next stops it.
                _refreshError = failure.message();
                _handleError(failure);
            }
        }

        if (!toEnd && guard.stillCurrent()) {
            qv::RoomDirectoryStore& rooms = session->rooms();
            const std::optional<QvRoom> previous = rooms.currentRoom;
            const std::optional<QvRoom> next = rooms.repickedCurrentRoom();
            rooms.currentRoom = next;
            // The same room keeps its messages on screen even though the lists brought a new
            // record of it; a change, or no room before or after, clears them.
            if (!previous || !next || !sameRoom(*previous, *next))
                session->timeline().clearShown();
            notify();

            if (rooms.currentRoom)
                co_await refreshMessages();
            if (guard.stillCurrent()) {
                // Detached, so the sections below do not wait for the group calls.
                qv::startDetached(refreshGroupCalls());
                co_await session->scheduler().runAll(guard);
            }
        }
    } catch (const QvApiException& failure) {
        if (guard.stillCurrent())
            _handleError(failure);
    } catch (...) {
        otherFailure = std::current_exception();
    }

    if (sessionAlive.stillCurrent()) {
        // Lowered before the waiters are released, so that one of them can call refreshAll() again
        // without being turned away. The test above is on the session alone, because a sign-out in
        // progress voids `guard` while the session still has its flag to clear.
        session->refreshing = false;
        std::optional<qv::SharedFuture<void>> completer = std::move(session->refreshCompleter);
        session->refreshCompleter.reset();
        if (completer)
            completer->setValue();
        if (!_disposed)
            notify();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

QCoro::Task<void> AppController::refreshMessages(bool coalesce)
{
    // A forum room has no message list to refresh here and is left out along with the cases
    // without an open room.
    if (_disposed || _signingOut || !_session || !_session->rooms().currentRoom ||
        _session->rooms().currentRoom->isForum())
        co_return;
    qv::TimelineStore& timeline = _session->timeline();
    const QvRoom room = *_session->rooms().currentRoom;
    // Names the room within one server session, for example "3:7:private:42" for generation 3 and
    // member 7, so a reading from a former session is not taken for one of this session.
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(sessionGeneration())
                            .arg(_session->member().id())
                            .arg(room.type())
                            .arg(room.id());
    // Called with a sequence number, which _refreshRoomMessages() checks through isLatest() so
    // that an overtaken reply is dropped.
    qv::TimelineStore::Load load = [this, room, key](qint64 sequence) {
        return _refreshRoomMessages(room, key, sequence);
    };
    QCoro::Task<void> refresh = timeline.refresh(key, coalesce, qv::StaleGuard(_session.get()), load);
    co_await refresh;
}

QCoro::Task<void> AppController::_refreshRoomMessages(QvRoom room, QString key, qint64 sequence)
{
    const qv::StaleGuard guard = currentGuard();
    // Kept apart from `guard`: when the session has ended but the controller lives on, the
    // listeners can still be notified.
    const qv::StaleGuard alive(this);
    qv::Session* session = _session.get();
    // Still the latest refresh of the open room, in the same session.
    std::function<bool()> current = [guard, session, key, sequence, room] {
        // The guard must come first: once it fails, `session` may point to a destroyed object, and
        // && keeps the other two tests from reading it.
        return guard.stillCurrent() && session->timeline().isLatest(key, sequence) && session->rooms().isOpen(room);
    };
    const auto notifyUnlessDisposed = [alive, this] {
        if (alive.stillCurrent() && !_disposed)
            notify();
    };
    try {
        qv::TimelineStore& timeline = session->timeline();
        QCoro::Task<MessagesApi::RoomReading> read = _server->messages.roomRefresh(room, timeline.memoFor(key));
        MessagesApi::RoomReading reading = co_await read;
        if (!current()) {
            notifyUnlessDisposed();
            co_return;
        }
        // The messages read for this room before (those kept aside when it was left among them) are shown again: as
        // they were for a reply that is their body again, lending their records to a changed one.
        const bool readBefore = timeline.reshow(key);
        if (reading.unchanged && !readBefore) {
            // The records of the body read again went while it was asked for: the room is read whole once more.
            QCoro::Task<MessagesApi::RoomReading> again = _server->messages.roomRefresh(room, nullptr);
            reading = co_await again;
            if (!current()) {
                notifyUnlessDisposed();
                co_return;
            }
        }
        // The same reply as the last one changes nothing shown: nobody needs to hear of it.
        const std::optional<QString> scope = activeMessageScope();
        // Worked out before loadedScope is overwritten below. An unchanged reply is not enough by
        // itself: after a change of room the scopes differ, and the messages just put back still
        // have to be shown.
        const bool unchanged = reading.unchanged && timeline.loadedScope == scope;
        // An unchanged reply has nothing to take over, as reshow() has already put the records it
        // stands for back into the timeline.
        if (!reading.unchanged)
            MessagesApi::takeReading(timeline.messages, std::move(reading.messages));
        timeline.lastReading = std::move(reading.memo);
        timeline.lastReadingKey = key;
        timeline.loadedScope = scope;
        const QByteArray readingDigest = timeline.lastReading ? timeline.lastReading->digest : QByteArray();
        const bool unreadCleared = _markRoomRead(room, timeline.messages);
        // Compared at the end, so that an error set while the typing members load still leads to a
        // notification.
        const std::optional<QString> errorBefore = _error;
        if (!unchanged || unreadCleared)
            notify();

        try {
            const QString memberName = session->member().username();
            // Comes after the notification above because sounds and alerts are awaited and would
            // hold the messages back. A failure in them is dropped, so the typing members are
            // still loaded.
            co_await session->alerts().announce(guard, current, room, timeline.messages, memberName, readingDigest);
        } catch (...) {
        }
        if (!current()) {
            notifyUnlessDisposed();
            co_return;
        }
        RoomsApi* rooms = &_server->rooms;
        std::function<QCoro::Task<MapList>()> typingLoader = [rooms, room] { return rooms->typingMembers(room); };
        const MapList typing = co_await qv::loadSection<MapList>(guard, *this, typingLoader,
                                                                 session->timeline().typingMembers, current);
        bool typingChanged = false;
        if (current()) {
            // Compared before the assignment; an equal list lets the end of this method stay
            // silent.
            typingChanged = session->timeline().typingMembers != typing;
            session->timeline().typingMembers = typing;
        }
        // The listeners heard of the messages above (or had nothing to hear of them): the same typing members and no
        // new error leave every view as it is, and a room's opening is not laid out twice.
        const bool quiet = alive.stillCurrent() && current() && !typingChanged && _error == errorBefore;
        if (!quiet)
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

// Messages count as read only while the application is in front, the message view is shown and the
// member is signed in. Otherwise the unread state stays and the answer is false, which lets the
// refresh leave out a notification.
bool AppController::_markRoomRead(const QvRoom& room, const std::vector<QvMessage>& list)
{
    if (!_foreground || !_messageViewVisible || _disposed || _signingOut || _phase != AppPhase::signedIn ||
        !_session)
        return false;
    return _session->rooms().markRead(room, list);
}

QCoro::Task<void> AppController::refreshVoiceChannels()
{
    if (_disposed || _signingOut || _phase != AppPhase::signedIn || !_session)
        co_return;
    qv::StaleGuard current = currentGuard();
    // Added because a session can exist outside the signed-in phase, for instance while
    // signedInSteps() still restores the preferences.
    current.require([this] { return _phase == AppPhase::signedIn; });
    co_await _session->workspace().refreshVoiceChannels(current);
}

QCoro::Task<void> AppController::refreshGroupCalls()
{
    if (_disposed || _signingOut || _phase != AppPhase::signedIn || !_session)
        co_return;
    qv::StaleGuard current = currentGuard();
    current.require([this] { return _phase == AppPhase::signedIn; });
    co_await _session->rooms().refreshGroupCalls(current);
}

// Ignores a server the workspace does not know. Otherwise a room of that server which is already
// open stays, else the server's first channel is opened, and a server without one leaves no room
// open.
QCoro::Task<void> AppController::selectServer(qint64 serverId)
{
    if (!_session || !_session->workspace().knows(serverId))
        co_return;
    _session->workspace().selectedServerId = serverId;
    const std::optional<QvRoom>& open = _session->rooms().currentRoom;
    if (open && open->serverId() == serverId) {
        notify();
        co_return;
    }
    if (const std::optional<QvRoom> first = _session->rooms().firstChannelOf(serverId)) {
        co_await selectRoom(*first);
        co_return;
    }
    _session->closeRoom();
    notify();
}

QCoro::Task<void> AppController::selectRoom(QvRoom room)
{
    if (!_session)
        co_return;
    qv::RoomDirectoryStore& rooms = _session->rooms();
    // Raised even when the room is already open, so that choosing it again can still be noticed
    // through the revision.
    ++rooms.selectionRevision;
    if (rooms.isOpen(room)) {
        notify();
        co_return;
    }
    const std::optional<QvRoom> previous = _session->openRoom(room);
    // The room's messages are asked for before the views follow the selection, so the server reads them while the
    // interface lays the room out (the first room opened also makes the conversation view's parts, some 20 ms).
    QCoro::Task<void> messages = refreshMessages();
    notify();
    if (previous)
        rooms.stopTyping(*previous);
    // QCoro tasks start when they are created, so the request has been under way since before the
    // notification; this only waits for its end and passes its failure on.
    co_await messages;
}

// Leaves a private conversation only: an open server channel stays as it is.
void AppController::showServerOverview()
{
    if (_disposed || _signingOut || !_session || !_session->rooms().currentRoom ||
        _session->rooms().currentRoom->type() != QLatin1String("private"))
        return;
    // Copied before closeRoom() gives up the open room, because stopTyping() needs it afterwards.
    const QvRoom left = *_session->rooms().currentRoom;
    _session->closeRoom();
    _session->timeline().loadedScope.reset();
    _session->rooms().stopTyping(left);
    notify();
    // Back in the servers section, the selected server shows what a click on it shows (its first channel):
    // an empty room area beside a highlighted server would wait for the next full refresh, which opens the
    // first channel of any server, not necessarily this one.
    if (const std::optional<qint64> selected = selectedServerId();
        selected && _session->rooms().firstChannelOf(*selected))
        qv::startDetached(selectServer(*selected));
}

void AppController::setForeground(bool visible)
{
    if (_disposed || (visible == _foreground && visible == _resourceSaving.appVisible()))
        return;
    _foreground = visible;
    // Without a recorded time the run started below is a full refresh, so coming back to the front
    // renews more than the open room.
    if (visible)
        _lastFullRefreshAt.reset();
    // Marks as read only when the messages held were loaded for the open room in this session;
    // while a room just opened is still loading, the scopes differ and nothing is marked.
    if (visible && _messageViewVisible && _phase == AppPhase::signedIn && _session &&
        _session->rooms().currentRoom && activeMessageScope() == _session->timeline().loadedScope)
        _markRoomRead(*_session->rooms().currentRoom, _session->timeline().messages);
    _resourceSaving.setAppVisible(visible);
    // Before the first restore has ended there is nothing to hurry, as the restore makes its own
    // full refresh.
    if (visible && _refreshTimersStarted)
        qv::startDetached(_runAutomaticRefresh());
}

void AppController::setMessageViewVisible(bool visible)
{
    if (_disposed || _signingOut || visible == _messageViewVisible)
        return;
    _messageViewVisible = visible;
    // Messages that came in while the view was hidden stayed unread; showing it again marks them,
    // under the same scope test as in setForeground().
    if (visible && _phase == AppPhase::signedIn && _session && _session->rooms().currentRoom &&
        activeMessageScope() == _session->timeline().loadedScope) {
        _markRoomRead(*_session->rooms().currentRoom, _session->timeline().messages);
        notify();
    }
}

// A 401 or 419 takes the whole sign-in down: transport session, member, game activity, composer
// account, phase and call polling. With another status, such as 503, only the error text changes
// and the member stays signed in. Nobody is notified here, so callers do it once their own state
// is complete.
void AppController::_handleError(const QvApiException& error)
{
    if (_disposed || _signingOut)
        return;
    if (signsOut(error.statusCode())) {
        _server->transport().invalidateSession();
        endSession();
        qv::startDetached(_gameActivity->stop(true));
        _messageComposer->setAccount(std::nullopt, true);
        // Ends the session a second time, which finds none and does nothing, and then sets the
        // signed-out phase, which stops the refresh timers.
        clearSignedInState();
        _callManager->stopIncomingPolling();
    }
    // Kept in the controller and not in the session, so the sign-in page can still say why the
    // member was signed out.
    _error = error.message();
}
