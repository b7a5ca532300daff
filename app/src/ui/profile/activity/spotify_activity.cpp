/*
 * Drives the Spotify card and the Spotify settings panel, which both depend on the application
 * being in the foreground and their route being on top. The card parses its value again at each
 * sync() and runs its watch only while visible. The panel sends one request at a time: load() or
 * perform() takes a new number and sets a flag, then run() sends the request and stores the reply
 * if number, account, session and visibility still hold. A resume during a request is remembered,
 * and finish() then starts one more load.
 */
#include "ui/profile/activity/spotify_activity.h"

#include "core/detached_task.h"
#include "l10n/translation_key.h"
#include "services/api/activity/streaming_activity_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/transport/account_binding.h"
#include "services/api/transport/api_transport.h"
#include "state/app_controller.h"
#include "ui/profile/activity/spotify_cover_provider.h"
#include "ui/profile/member_profile_state.h"

#include <QLoggingCategory>
#include <QQmlEngine>

Q_LOGGING_CATEGORY(lcStreamingActivity, "quorvane.profile.activity")

namespace qv::profile {

// --- The card.

const QString SpotifyActivityCardState::openFailedMessage = QStringLiteral(QV_TR_KEY("Impossible d’ouvrir Spotify."));

// A change reported by the route watch goes through sync(), so a covered card stops its watch and
// an uncovered one parses its value again.
SpotifyActivityCardState::SpotifyActivityCardState(QObject* parent)
    : ActivityCardState(parent), _route([this] { sync(); })
{
}

// QObject would cut this connection only after the members of this class are gone; cutting it here
// keeps the callback from running on them.
SpotifyActivityCardState::~SpotifyActivityCardState()
{
    disconnect(_lifecycleConnection);
}

void SpotifyActivityCardState::mounting()
{
    SpotifyCoverImageProvider::install(qmlEngine(this));
    ApplicationLifecycle& lifecycle = profileLifecycle();
    // An unknown lifecycle state counts as foreground, otherwise the card would stay hidden until
    // the first change.
    _resumed = lifecycle.resumed().value_or(true);
    _lifecycleConnection = connect(&lifecycle, &ApplicationLifecycle::changed, this, [this] { onLifecycle(); });
}

// Before mounting only the flag is kept, and visibleNow() takes it into account later.
void SpotifyActivityCardState::setHostVisible(bool visible)
{
    if (_hostVisible == visible)
        return;
    _hostVisible = visible;
    if (mounted())
        sync();
}

bool SpotifyActivityCardState::visibleNow() const
{
    return mounted() && _resumed && _route.topmost() && _hostVisible;
}

void SpotifyActivityCardState::sync()
{
    stop();
    // The value is parsed even while the card is hidden; only the watch below depends on
    // visibility.
    _activity = QvSpotifyActivity::parse(value(), now());
    // Only a card on screen in the foreground ticks.
    if (visibleNow() && _activity)
        watch(_activity->expiresAt(), true);
    emit changed();
}

void SpotifyActivityCardState::tick()
{
    // Hidden: the timers stop; shown: the position advances, and the card goes once the observation expired.
    if (!visibleNow()) {
        stop();
    } else if (_activity && _activity->expiresAt() <= now()) {
        forget();
        stop();
    }
    // Position and progress are computed from the clock at each read, so this signal alone moves
    // them forward.
    emit changed();
}

void SpotifyActivityCardState::onLifecycle()
{
    _resumed = profileLifecycle().resumed().value_or(true);
    if (mounted())
        sync();
}

// Tests the expiry itself, so a read between two ticks does not show an expired track.
bool SpotifyActivityCardState::shown() const
{
    return visibleNow() && _activity && _activity->expiresAt() > now();
}

QString SpotifyActivityCardState::title() const { return _activity ? _activity->title() : QString(); }
QString SpotifyActivityCardState::artists() const { return _activity ? _activity->artists().join(QStringLiteral(", ")) : QString(); }
QString SpotifyActivityCardState::album() const { return _activity ? _activity->album() : QString(); }

QString SpotifyActivityCardState::image() const
{
    return _activity && _activity->image() ? _activity->image()->toString(QUrl::FullyEncoded) : QString();
}

QString SpotifyActivityCardState::position() const
{
    return _activity ? QvSpotifyActivity::timeText(_activity->positionAt(now())) : QString();
}

QString SpotifyActivityCardState::duration() const
{
    return _activity ? QvSpotifyActivity::timeText(_activity->durationMs()) : QString();
}

// The casts keep the fraction: 60000 ms of 240000 ms gives 0.25.
double SpotifyActivityCardState::progress() const
{
    return _activity ? double(_activity->positionAt(now())) / double(_activity->durationMs()) : 0.0;
}

// Visibility is tested again after a failed opening, so that the notice does not come from a card
// that has left the screen meanwhile.
void SpotifyActivityCardState::open()
{
    if (visibleNow() && _activity && _activity->expiresAt() > now()) {
        if (!openProfileLink(_activity->trackPage()) && mounted() && visibleNow())
            emit notice(openFailedMessage, 4000);
        return;
    }
    if (mounted())
        sync();
}

// --- The settings panel.

const QString SpotifySettingsState::unavailableMessage =
    QStringLiteral(QV_TR_KEY("Le service Spotify est temporairement indisponible."));
const QString SpotifySettingsState::unreachableMessage = QStringLiteral(QV_TR_KEY("Impossible de joindre Spotify. Réessayez."));
const QString SpotifySettingsState::badLinkMessage = QStringLiteral(QV_TR_KEY("Le lien d’autorisation Spotify reçu est invalide."));
const QString SpotifySettingsState::browserFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’ouvrir le navigateur pour connecter Spotify."));
const QString SpotifySettingsState::authorizationsFailedMessage =
    QStringLiteral(QV_TR_KEY("Impossible d’ouvrir les autorisations Spotify."));

// A route change alters shownNow(), so the view must read the properties again; it does not start
// a load.
SpotifySettingsState::SpotifySettingsState(QObject* parent)
    : AccountPanelState(parent), _route([this] { emit changed(); })
{
}

SpotifySettingsState::~SpotifySettingsState()
{
    disconnect(_lifecycleConnection);
}

void SpotifySettingsState::mounting()
{
    // The account and the session of the first build: the panel works for them only.
    _owner = signedIn();
    // The session generation is kept beside the account, so a new session makes current() false
    // even for the same member.
    if (_controller)
        _revision = _controller->server().transport().sessionGeneration();
    ApplicationLifecycle& lifecycle = profileLifecycle();
    _resumed = lifecycle.resumed().value_or(true);
    _lifecycleConnection = connect(&lifecycle, &ApplicationLifecycle::changed, this, [this] { onLifecycle(); });
}

// The queued call has this object as its context, so Qt drops it if the panel is destroyed first.
// Visibility is judged when the call runs.
void SpotifySettingsState::mounted()
{
    // After the first frame.
    QMetaObject::invokeMethod(this, [this] {
        if (shownNow())
            load();
    }, Qt::QueuedConnection);
}

bool SpotifySettingsState::current() const
{
    return isMounted() && _owner && _controller && _controller->user() && _controller->user()->id() == *_owner
           && _controller->server().transport().sessionGeneration() == _revision;
}

bool SpotifySettingsState::shownNow() const
{
    return current() && _resumed && _route.topmost();
}

// A missing status, a missing key and a value other than JSON true, such as 1 or "true", all read
// as false.
bool SpotifySettingsState::flag(const char* key) const
{
    if (!_status)
        return false;
    const auto it = _status->find(key);
    return it != _status->end() && *it == true;
}

QVariant SpotifySettingsState::activity() const
{
    if (!_status)
        return {};
    const auto it = _status->find("activity");
    return it == _status->end() ? QVariant() : jsonToVariant(*it);
}

void SpotifySettingsState::load()
{
    if (!shownNow() || _loading || _busy)
        return;
    // run() reads the number itself when it starts, so it must be raised before the call.
    const int id = ++_requestId;
    _loading = true;
    _error.clear();
    emit changed();
    startDetached(run(QStringLiteral("spotify_status"), std::nullopt, true));
    Q_UNUSED(id);
}

void SpotifySettingsState::setSharing(bool enabled)
{
    perform(QStringLiteral("spotify_set_sharing"), enabled);
}

void SpotifySettingsState::perform(QString action, std::optional<bool> enabled)
{
    // Disconnecting and switching the sharing off need the schema but not a configured service, so
    // a member can still withdraw. With "configured" false and "schema_available" true,
    // setSharing(false) goes through and setSharing(true) is refused. A missing value does not
    // equal false, so it is not destructive.
    const bool destructive = action == u"spotify_disconnect" || (action == u"spotify_set_sharing" && enabled == false);
    if (!shownNow() || _loading || _busy || !schemaAvailable() || !(ready() || destructive))
        return;
    ++_requestId;
    _busy = true;
    _error.clear();
    emit changed();
    startDetached(run(std::move(action), enabled, false));
}

bool SpotifySettingsState::mayDisconnect() const
{
    return shownNow() && !_loading && !_busy && connected();
}

// The panel may have changed while the confirmation was open; perform() therefore applies its own
// conditions again.
void SpotifySettingsState::disconnectConfirmed()
{
    if (shownNow())
        perform(QStringLiteral("spotify_disconnect"));
}

// Only opens a page and sends no request, so neither the busy flag nor the request number changes.
void SpotifySettingsState::manageAuthorizations()
{
    if (!shownNow() || _loading || _busy)
        return;
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(QvSpotifyHosts::account());
    page.setPath(QStringLiteral("/account/apps/"));
    if (!openProfileLink(page) && isMounted() && shownNow()) {
        _error = authorizationsFailedMessage;
        emit changed();
    }
}

QCoro::Task<void> SpotifySettingsState::run(QString action, std::optional<bool> enabled, bool isLoad)
{
    const QPointer<SpotifySettingsState> self(this);
    const int id = _requestId;
    // Visibility is part of this test, so a reply that arrives while the panel is hidden is not
    // stored.
    const auto stillMine = [self, id] { return self && self->shownNow() && self->_requestId == id; };
    std::optional<QString> failure;
    try {
        AccountBinding binding(_controller->server().transport(), *_owner, stillMine);
        StreamingActivityApi api(binding);
        Json reply;
        // The last branch takes any other action name as a disconnect, so a new action needs its
        // own branch before it.
        if (action == u"spotify_status")
            reply = co_await api.spotifyStatus();
        else if (action == u"spotify_connect")
            reply = co_await api.spotifyConnect();
        else if (action == u"spotify_set_sharing")
            reply = co_await api.spotifySetSharing(enabled.value_or(false));
        else
            reply = co_await api.spotifyDisconnect();
        if (stillMine()) {
            const auto status = reply.is_object() ? reply.find("spotify") : reply.end();
            // The object test comes first and stops the condition before an end iterator could be
            // dereferenced.
            if (!reply.is_object() || status == reply.end() || !status->is_object())
                throw QvApiException(unavailableMessage);
            // The status is stored before the browser step, so a rejected address or a failed
            // opening shows its error beside the new status.
            self->_status = *status;
            emit self->changed();
            if (action == u"spotify_connect") {
                const auto address = reply.find("authorization_url");
                const std::optional<QUrl> uri = qvSpotifyAuthorizationUri(
                    address == reply.end() ? Json() : *address, self->_controller->server().transport().baseUri());
                if (!uri)
                    throw QvApiException(badLinkMessage);
                if (!openProfileLink(*uri))
                    throw QvApiException(browserFailedMessage);
            }
        }
    } catch (const QvApiException& error) {
        // The handlers only record the text, because the panel may be gone; the exceptions thrown
        // above for a bad reply or link also end here.
        failure = error.message();
    } catch (...) {
        failure = unreachableMessage;
    }
    if (!self)
        co_return;
    if (failure && stillMine()) {
        _error = *failure;
        emit changed();
    }
    // The flags depend on current() and not on visibility: a request that ends in the background
    // must still clear them, or load() would refuse from then on.
    if (isLoad) {
        if (current() && _requestId == id)
            _loading = false;
    } else if (current() && _requestId == id) {
        _busy = false;
    }
    finish(id);
}

// Example: load 4 runs, the application leaves and returns, and onLifecycle() sets the pending
// flag; when 4 ends, this starts load 5. The flag is cleared first, so one resume gives one extra
// load.
void SpotifySettingsState::finish(int id)
{
    emit changed();
    if (current() && _requestId == id && _pendingReload && shownNow()) {
        _pendingReload = false;
        load();
    }
}

// Each lifecycle change that finds the panel shown reads the status again, as it may have changed
// in the browser meanwhile.
void SpotifySettingsState::onLifecycle()
{
    _resumed = profileLifecycle().resumed().value_or(true);
    if (!shownNow()) {
        emit changed();
        return;
    }
    if (_loading || _busy)
        _pendingReload = true;
    else
        load();
    emit changed();
}

// Once the account or session differs, the status is dropped and the raised number makes a running
// request outdated. That request no longer clears the flags, so they are cleared here. The owner
// is not renewed, so the panel does not load for the new account.
void SpotifySettingsState::controllerChanged()
{
    if (!isMounted() || current()) {
        emit changed();
        return;
    }
    ++_requestId;
    _status.reset();
    _loading = _busy = _pendingReload = false;
    _error.clear();
    emit changed();
}

} // namespace qv::profile
