/*
 * Turns the session's state into the page the main window shows, and ties the window, the
 * navigator, the global keys and the server client's confirmations to it. A session change reaches
 * refreshShell(), which compares a key of phase, member and theme; when the key differs it
 * replaces the sign-in model, makes or deletes the home model and raises the revision that views
 * watch. The window and the navigator are attached and released separately, so work that needs
 * both tests both. The coroutines take guarded pointers to what they still need after a wait.
 */
#include "ui/shell/root_view_model.h"

#include "quorvane_engine/first_content_frame.h"

#include "core/log.h"
#include "core/stale_guard.h"
#include "services/api/server_client.h"
#include "services/preferences/personal_theme_service.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/release_notes/release_notes_service.h"
#include "services/update/native_update_service.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/foundation/qv_palette.h"
#include "core/detached_task.h"
#include "ui/shell/shell_components.h"
#include "services/preferences/study_mode_service.h"
#include "services/native_channels/native_server_invites.h"

#include <QTimer>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace qv::shell {

namespace {

bool isTextEditor(const QQuickItem* item)
{
    // The parents are searched because the focus may sit on an item inside an editor. Matching by
    // class name through the meta-object also accepts derived types, such as the TextField of Qt
    // Quick Controls. A null item, meaning no focus, gives false.
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
            return true;
        }
    }
    return false;
}

bool ctrlOrMeta(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace

RootViewModel::RootViewModel(ShellSession* session, NativeUpdateService* update, ReleaseNotesService* releaseNotes,
                             HostRestart hostRestart, ShellCallControls* calls, SignInFactory signIn, QObject* parent)
    : QObject(parent), _session(session), _update(update), _releaseNotes(releaseNotes),
      _hostRestart(std::move(hostRestart)), _calls(calls), _signIn(std::move(signIn))
{
    if (!_signIn) {
        _signIn = [](ShellSession& s) { return SignInServices::forSession(s); };
    }
    // First of the set-up: the saved resource-saving preference starts loading (not awaited).
    if (session) {
        session->loadResourceSaving();
    }
    _startup = new StartupPageModel(session, update, this);
    // The notice model keeps this condition and may ask it after the session is gone. The guarded
    // pointer then reads null and the answer is no.
    const QPointer<ShellSession> kept(session);
    _notice = new AppUpdateNoticeModel(
        update, [kept] { return kept && !kept->inCallOrVoiceChannel() && !kept->sending(); }, this);
    installKestriveHook();
    // The order matters: pageFor() reads _key, and syncHome() reads _page. The first shell has to
    // be built here, since refreshShell() rebuilds only when the key or page differs from what is
    // stored.
    _key = currentKey();
    _page = pageFor();
    replaceAuthPage();
    syncHome();
    if (session) {
        connect(session, &ShellSession::changed, this, &RootViewModel::refreshShell);
        connect(session, &ShellSession::callsChanged, this, &RootViewModel::releaseControlChanged);
        connect(session, &ShellSession::callsChanged, _notice, &AppUpdateNoticeModel::mayInstallChanged);
        connect(session, &ShellSession::changed, _notice, &AppUpdateNoticeModel::mayInstallChanged);
    }
    if (update) {
        connect(update, &NativeUpdateService::changed, this, &RootViewModel::releaseControlChanged);
    }
    // The palette depends on the member's theme, part of the key, and on the personal theme, which
    // is a frame source. Forwarding both signals covers a change of either.
    connect(this, &RootViewModel::shellChanged, this, &RootViewModel::paletteChanged);
    connect(this, &RootViewModel::frameChanged, this, &RootViewModel::paletteChanged);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RootViewModel::applicationStateChanged);
    }
    releaseControlChanged();
}

RootViewModel::~RootViewModel()
{
    // The transport holds a callback into this model and the navigator a pointer to the _routes
    // member, so both must let go before the members are destroyed. It is done in the destructor
    // body because attachNavigator() still uses _notice, a child that ~QObject deletes only later.
    clearKestriveHook();
    detachWindow();
    attachNavigator(nullptr);
}

void RootViewModel::applicationStateChanged(Qt::ApplicationState state)
{
    _lifecycle = state;
    // Told before the early return, so that leaving the foreground reaches the session as well as
    // coming back.
    tellForeground();
    if (state != Qt::ApplicationActive) {
        return;
    }
    scheduleWhatsNew();
    if (!_session || _session->phase() == ShellPhase::starting) {
        return;
    }
    startCheckAfterResume();
    if (_session->phase() == ShellPhase::signedIn) {
        _session->refreshGameActivity();
    }
    if (_home) {
        _home->applicationResumed();
    }
}

void RootViewModel::tellForeground()
{
    if (!_session) {
        return;
    }
    // Inactive still counts as resumed: the application may be visible without having the focus.
    // Hidden and suspended do not, and a state never reported counts as resumed. A hidden window
    // overrides all of these, so Active with a minimised window gives false.
    const bool resumed = !_lifecycle || *_lifecycle == Qt::ApplicationActive || *_lifecycle == Qt::ApplicationInactive;
    _session->setForeground(resumed && !_windowHidden);
}

void RootViewModel::windowVisibilityChanged()
{
    if (!_window) {
        return;
    }
    // Before its first exposure the window is not hidden, only not shown yet: the start is not a return.
    const bool exposed = _window->isExposed();
    _windowShownOnce = _windowShownOnce || exposed;
    // Traced: before the first exposure _windowShownOnce is false, so hidden is false although
    // exposed is false too. The first exposure sets the flag for good, and losing the exposure
    // after that gives true.
    const bool hidden = _windowShownOnce &&
                        (!exposed || !_window->isVisible() || _window->visibility() == QWindow::Minimized);
    // Visibility and exposure often report the same change twice; the session hears only of a real
    // move.
    if (hidden == _windowHidden) {
        return;
    }
    _windowHidden = hidden;
    tellForeground();
}

void RootViewModel::startCheckAfterResume()
{
    if (_update) {
        startQuietly(_update->checkAfterResume(), "update check after resume", lcUi());
    }
}

void RootViewModel::addFrameSource(QObject* source)
{
    // The source is known only as a QObject, so the signal is looked up by its name at run time.
    // That is why bumpFrame() has to stay a declared slot and each source needs a signal changed()
    // without arguments.
    connect(source, SIGNAL(changed()), this, SLOT(bumpFrame()));
}

void RootViewModel::setPersonalTheme(PersonalThemeService* service)
{
    _personalTheme = service;
    if (service) {
        addFrameSource(service);
    }
    // Emitted for a null service too, since palette() then falls back to the member's theme at
    // once.
    emit paletteChanged();
}

QVariant RootViewModel::palette() const
{
    // A personal theme that is on but has no content yet is passed over in favour of the member's
    // theme.
    if (_personalTheme && _personalTheme->enabled() && _personalTheme->theme()) {
        return QVariant::fromValue(QvPalette::fromCustom(*_personalTheme->theme()));
    }
    return QVariant::fromValue(QvPalette::fromName(_key.userTheme));
}

void RootViewModel::bumpFrame()
{
    // Raised before the signal, so that a handler reading frameRevision sees the new number.
    ++_frameRevision;
    emit frameChanged();
}

QString RootViewModel::userName() const
{
    return _session ? _session->userDisplayName() : QString();
}

QString RootViewModel::homeError() const
{
    return _session && _page == QLatin1String("home") ? _session->visibleError() : QString();
}

bool RootViewModel::homeRefreshing() const
{
    return _session && _session->refreshing();
}

void RootViewModel::retryHomeRefresh()
{
    if (_session && _page == QLatin1String("home") && !_session->refreshing()) {
        _session->refreshAll();
    }
}

void RootViewModel::syncHome()
{
    // The home model lives only while the home page shows. When the page is home before and after,
    // as on a change of theme, neither branch runs and the same model stays.
    const bool home = _session && _page == QLatin1String("home");
    if (home && !_home) {
        _home = new HomePageModel(
            _session, _study, [this](std::function<void()> callback) { afterFrame(std::move(callback)); },
            _homeClock ? *_homeClock : Clock::system(), this);
        _home->setAvatarSource(_avatars);
        // The windows the home opens beside the main one (the call window) take the same theme.
        _home->setPalette(palette());
        // The home model is the context object: deleting it ends the connection, so the lambda is
        // not called once _home is null.
        connect(this, &RootViewModel::paletteChanged, _home, [this] { _home->setPalette(palette()); });
        connect(_home, &HomePageModel::globalSearchRequested, this, &RootViewModel::globalSearchRequested);
        if (_inviteMessenger)
            _home->startServerInvites(std::make_unique<NativeServerInvites>(_inviteMessenger));
    } else if (!home && _home) {
        delete _home;
        _home = nullptr;
    }
}

void RootViewModel::setHomeServices(StudyModeService* study, Clock* clock, HomePageModel::AvatarSource avatars)
{
    _study = study;
    _homeClock = clock;
    _avatars = std::move(avatars);
    // The services are handed over when the home model is made, so an existing one has to be made
    // again to get them. Without one, the stored values wait for the next syncHome().
    if (_home) {
        delete _home;
        _home = nullptr;
        syncHome();
        emit shellChanged();
    }
}

void RootViewModel::afterFrame(std::function<void()> callback)
{
    // A given scheduler comes first. An exposed window runs the callback after its next swap,
    // once; the connection is queued because frameSwapped may be emitted on the render thread,
    // while the callback belongs on this object's thread. update() asks for the frame, as an idle
    // window might not draw one. A window that is missing or not exposed would give no frame to
    // wait for, so the next turn of the event loop serves instead.
    if (_frames) {
        _frames(std::move(callback));
    } else if (_window && _window->isExposed()) {
        connect(_window, &QQuickWindow::frameSwapped, this, std::move(callback),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        _window->update();
    } else {
        QTimer::singleShot(0, this, std::move(callback));
    }
}

ShellKey RootViewModel::currentKey() const
{
    // The default key has the starting phase, so without a session pageFor() gives "startup".
    if (!_session) {
        return {};
    }
    return {_session->phase(), _session->userId(), _session->userTheme()};
}

QString RootViewModel::pageFor() const
{
    switch (_key.phase) {
    case ShellPhase::signedIn: return QStringLiteral("home");
    case ShellPhase::signedOut: return QStringLiteral("auth");
    case ShellPhase::starting: break;
    }
    return _session && _session->accountDeletionPending() ? QStringLiteral("deletion") : QStringLiteral("startup");
}

void RootViewModel::replaceAuthPage()
{
    if (_auth) {
        // Deleted later rather than at once, so that code of the old model still on the stack can
        // finish.
        _auth->deleteLater();
    }
    _auth = _session ? new AuthPageModel(_session, _signIn(*_session), this) : nullptr;
}

void RootViewModel::refreshShell()
{
    releaseControlChanged();
    // The session may have another server client by now, so the hook is moved on each change, even
    // when the key stays the same.
    installKestriveHook();
    emit sessionChanged();
    const ShellKey key = currentKey();
    // Example: a new display name leaves phase, id and theme equal, so the views get
    // sessionChanged but keep their shell. Going from signedIn to signedOut changes the key and
    // runs the rebuild below.
    if (key == _key) {
        // The account-deletion page is chosen within the starting phase.
        const QString page = pageFor();
        if (page != _page) {
            _page = page;
            markStartPage();
            ++_shellRevision;
            emit shellChanged();
        }
        return;
    }
    // State first, signal last: pageFor() needs the new key, syncHome() the new page, and views
    // that read page, authPage and home on shellChanged must find them already in agreement.
    _key = key;
    _page = pageFor();
    markStartPage();
    ++_shellRevision;
    replaceAuthPage();
    syncHome();
    emit shellChanged();
}

void RootViewModel::installKestriveHook()
{
    ServerClient* client = _session ? _session->api() : nullptr;
    ApiTransport* api = client ? &client->transport() : nullptr;
    // The transport is compared, not the client, so that repeated session changes do not install
    // the same callback again.
    if (api == _hookedApi) {
        return;
    }
    clearKestriveHook();
    _hookedApi = api;
    if (api) {
        // The transport may call back after this model is gone. The raw pointer is only passed
        // along; confirmKestriveFor() uses it after asking the guard.
        const qv::StaleGuard alive(this);
        api->setKestriveConfirmer(
            [alive, this](QStringList kinds) { return confirmKestriveFor(alive, this, std::move(kinds)); });
    }
}

void RootViewModel::clearKestriveHook()
{
    // Null when the transport was destroyed first; then there is no callback left to take back.
    if (_hookedApi) {
        _hookedApi->setKestriveConfirmer({});
    }
    _hookedApi.clear();
}

void RootViewModel::attachWindow(QQuickWindow* window)
{
    // Attaching the same window again must do nothing, or visibilityChanged would be connected
    // twice.
    if (window == _window) {
        return;
    }
    detachWindow();
    _window = window;
    if (window) {
        window->installEventFilter(this);
        connect(window, &QWindow::visibilityChanged, this, &RootViewModel::windowVisibilityChanged);
        // Called by hand because the signal reports only later changes, while the window may
        // already be shown.
        windowVisibilityChanged();
        markStartPage();
        _mounted = true;
        // The navigator may have come first, while nothing could be scheduled.
        scheduleWhatsNew();
    }
}

void RootViewModel::markStartPage()
{
    // The start-up page gives way within moments to the sign-in page or the home: the work that waits for the
    // first frame on screen (the session bus, the tray icon) waits for that page's.
    if (_window) {
        _window->setProperty(qv::startPageShownProperty, _page == QStringLiteral("startup"));
    }
}

void RootViewModel::detachWindow()
{
    // The window may have been destroyed first. _mounted is cleared in either case, because an
    // open confirmation reads it when it is answered.
    if (_window) {
        _window->removeEventFilter(this);
        disconnect(_window, &QWindow::visibilityChanged, this, &RootViewModel::windowVisibilityChanged);
    }
    _window.clear();
    _mounted = false;
}

void RootViewModel::releaseWindow(QQuickWindow* window, QvNavigator* navigator)
{
    // Both must match. If a newer view has attached its own navigator in the same window, the late
    // release of the older view finds another navigator and leaves the window attached. For one
    // view, call this before releaseNavigator(), which clears _navigator and would make the
    // comparison fail.
    if (window == _window && navigator == _navigator) {
        detachWindow();
    }
}

void RootViewModel::releaseNavigator(QvNavigator* navigator)
{
    if (navigator == _navigator) {
        attachNavigator(nullptr);
    }
}

void RootViewModel::attachNavigator(QvNavigator* navigator)
{
    if (navigator == _navigator) {
        return;
    }
    if (_navigator) {
        _navigator->removeObserver(&_routes);
    }
    _navigator = navigator;
    _notice->setNavigator(navigator);
    // reset() takes over the routes already on the navigator and drops those of the previous one.
    // Unlike a reported change it does not call back, hence the explicit routesChanged() at the
    // end.
    _routes.reset(navigator ? navigator->routes() : std::vector<QvRoute*>{});
    if (navigator) {
        navigator->addObserver(&_routes);
    }
    routesChanged();
}

bool RootViewModel::eventFilter(QObject* watched, QEvent* event)
{
    // Unmapped without a change of state (a window manager's minimising, or none at all): only the exposure
    // tells, and it is already updated when its event arrives.
    if (watched == _window && event->type() == QEvent::Expose) {
        windowVisibilityChanged();
    }
    if (watched == _window && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        KeyInput input;
        input.key = keyEvent->key();
        input.modifiers = keyEvent->modifiers();
        input.nativeScanCode = keyEvent->nativeScanCode();
        input.nativeVirtualKey = keyEvent->nativeVirtualKey();
        input.kind = event->type() == QEvent::KeyRelease ? KeyInput::Kind::up
                     : keyEvent->isAutoRepeat()          ? KeyInput::Kind::repeat
                                                         : KeyInput::Kind::down;
        input.focusInTextField = isTextEditor(_window->activeFocusItem());
        // Returning true stops the event here, so the focused item never sees a consumed shortcut.
        if (handleKey(input)) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool RootViewModel::handleKey(const KeyInput& input)
{
    // This comes before every other shortcut, so even Ctrl+R can reach the field that is recording
    // a key.
    if (_calls && _calls->capturingShortcut()) {
        return false;
    }
    const bool signedIn = _key.phase == ShellPhase::signedIn;
    const bool pressed = input.kind != KeyInput::Kind::up;
    if (input.key == Qt::Key_R && pressed) {
        // Examples: Ctrl+Shift+R restarts when signed in, but not on the sign-in page, where Shift
        // is among the excluded modifiers. Meta+R likewise needs a signed-in member, since the
        // second form asks for Ctrl.
        const Qt::KeyboardModifiers others = Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
        // Signed in: Ctrl or Meta. In every phase: plain Ctrl+R (the frame's own shortcut).
        if ((signedIn && input.kind == KeyInput::Kind::down && ctrlOrMeta(input.modifiers)) ||
            ((input.modifiers & Qt::ControlModifier) && !(input.modifiers & others))) {
            startRestart();
            return true;
        }
    }
    // With no receiver connected, the press goes on and may still match a call shortcut below.
    if (input.key == Qt::Key_K && input.kind == KeyInput::Kind::down && ctrlOrMeta(input.modifiers) && signedIn &&
        _mounted && isSignalConnected(QMetaMethod::fromSignal(&RootViewModel::globalSearchRequested))) {
        emit globalSearchRequested();
        return true;
    }
    if (!_calls) {
        return false;
    }
    const bool inCall = _calls->hasCallOrVoiceChannel();
    // Only the first press counts: these are toggles, and a held key would flip them with every
    // repeat. Typing in a text field must not trigger them either. Mute is tested first and wins
    // if both shortcuts match.
    if (inCall && input.kind == KeyInput::Kind::down && !input.focusInTextField) {
        if (_calls->matchesMuteShortcut(input)) {
            _calls->toggleMute();
            return true;
        }
        if (_calls->matchesDeafenShortcut(input)) {
            _calls->toggleDeafen();
            return true;
        }
    }
    if (!inCall || !_calls->pushToTalkEnabled() || input.focusInTextField) {
        return false;
    }
    const QString setting = _calls->pushToTalkKey();
    // Either Alt key counts; on layouts where the right one is AltGr the toolkit names it apart.
    const bool matches = setting == QLatin1String("control") ? input.key == Qt::Key_Control
                         : setting == QLatin1String("alt")
                             ? input.key == Qt::Key_Alt || input.key == Qt::Key_AltGr
                             : input.key == Qt::Key_Space;
    if (!matches) {
        return false;
    }
    // Never consumed: the key still reaches the focused view.
    _calls->setPushToTalkPressed(pressed);
    return false;
}

void RootViewModel::startRestart()
{
    startQuietly(restartApplication(), "restart", lcUi());
}

QCoro::Task<void> RootViewModel::restartApplication()
{
    // Local copies, because the model may be destroyed during the wait; nothing after the first
    // co_await touches a member.
    const QPointer<ShellSession> session = _session;
    const HostRestart hostRestart = _hostRestart;
    // Starting from unavailable sends a missing host handler down the same path as a host that
    // cannot restart: the session is bootstrapped instead. An exception from the host leaves the
    // coroutine before that fallback.
    HostRestartOutcome outcome = HostRestartOutcome::unavailable;
    if (hostRestart) {
        auto task = hostRestart();
        outcome = co_await std::move(task);
    }
    if (outcome == HostRestartOutcome::unavailable && session) {
        auto task = session->bootstrap();
        co_await std::move(task);
    }
}

QString RootViewModel::kestriveDetectedText(const QStringList& kinds)
{
    const AppLanguage& language = AppLanguage::current();
    // In their fixed order, each one joined to the ones before it.
    const std::pair<const char*, const char*> phrases[] = {
        {"phone", QV_TR_KEY("un numéro de téléphone")},
        {"address", QV_TR_KEY("une adresse probable")},
        {"email", QV_TR_KEY("une adresse e-mail")},
    };
    QString found;
    // The order comes from the table, not from the argument. With kinds {email, phone} the first
    // match sets found to the phone phrase, and the email phrase is then joined to it: "un numéro
    // de téléphone et une adresse e-mail". A kind missing from the table is ignored.
    for (const auto& [kind, phrase] : phrases) {
        if (!kinds.contains(QString::fromLatin1(kind))) {
            continue;
        }
        const QString text = language.text(QString::fromUtf8(phrase));
        found = found.isEmpty() ? text
                                : language.text(QStringLiteral(QV_TR_KEY("{first} et {second}")),
                                                {{QStringLiteral("first"), found}, {QStringLiteral("second"), text}});
    }
    // Reached with an empty list or only unknown kinds; the sentence still needs something to
    // name.
    if (found.isEmpty()) {
        found = language.text(QStringLiteral(QV_TR_KEY("des informations personnelles")));
    }
    return language.text(QStringLiteral(QV_TR_KEY("Kestrive a détecté {found}. Tous les membres autorisés dans ce "
                                                  "salon pourront les lire. Voulez-vous envoyer ce message ?")),
                         {{QStringLiteral("found"), found}});
}

QCoro::Task<bool> RootViewModel::confirmKestriveFor(qv::StaleGuard alive, RootViewModel* model, QStringList kinds)
{
    // The guard is a by-value parameter, so it lives in the coroutine's own frame even if the
    // callback that started it is replaced meanwhile. The model pointer must not be used before
    // this test.
    if (!alive.stillCurrent()) {
        co_return false;
    }
    auto task = model->confirmKestrive(std::move(kinds));
    const bool answer = co_await std::move(task);
    co_return answer;
}

QCoro::Task<bool> RootViewModel::confirmKestrive(QStringList kinds)
{
    // Without a shown view, a navigator and a signed-in member nobody can be asked, and the answer
    // is no.
    if (!_mounted || !_navigator || !_session || _session->phase() != ShellPhase::signedIn || !_session->userId()) {
        co_return false;
    }
    const qv::StaleGuard alive(this);
    // Remembered before the wait, to be compared with the state at the time of the answer.
    const QPointer<ShellSession> session = _session;
    const qint64 userId = *_session->userId();
    const QVariantMap properties{{QStringLiteral("body"), kestriveDetectedText(kinds)}};
    QvRoute* route =
        qvShowDialog(_navigator, shellComponent(_navigator, QStringLiteral("KestriveDialog.qml")), {}, properties);
    if (!route) {
        co_return false;
    }
    auto closed = route->result();
    // A dialog closed without a value gives an empty optional, which counts as no.
    const std::optional<QVariant> answer = co_await std::move(closed);
    const bool send = answer && answer->toBool();
    // The order of the tests matters: the guard comes before _mounted, a member that may no longer
    // exist, and the session pointer before its use. If member 7 was asked and member 9 is signed
    // in when the dialog closes, the ids differ and the result is false.
    co_return send && alive.stillCurrent() && _mounted && session && session->userId() == userId;
}

} // namespace qv::shell
