/*
 * Keeps a member's profile loaded, refreshed and ready for the dialog to display. After start, a
 * timer, the application's state, the route and the controller all lead to load, which fetches the
 * record; content then turns that record into the values the view reads. Results count only while
 * the same account and session are active and the profile is visible, which profileCurrent and
 * profileVisible decide. For the member's own profile, the activity known on this device takes
 * precedence over the server's. The controller and the user id must be set before start.
 */
#include "ui/profile/member_profile_state.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/translation_key.h"
#include "models/game_activity_artwork.h"
#include "services/game_activity/game_activity_icon_loader.h"
#include "models/profile_connection.h"
#include "models/qv_readers.h"
#include "models/qv_user.h"
#include "models/theme_documents.h"
#include "services/api/account/account_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/foundation/profile_theme_palette.h"
#include "ui/profile/link_opening.h"
#include "ui/profile/profile_blocks.h"
#include "ui/servers/members/server_moderation_dialog.h"
#include "ui/servers/server_screens.h"

#include "ui/servers/settings/server_profile_editor.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

namespace qv::profile {

// Also serves as a mark: onProfileAccountChanged compares the error with it to see that the change
// has already been shown.
const QString MemberProfileDialogState::accountChangedMessage =
    QStringLiteral(QV_AS_WRITTEN("Le compte actif a changé. Fermez ce profil."));
const QString MemberProfileDialogState::linkFailureMessage = QStringLiteral(QV_TR_KEY("Impossible d’ouvrir ce lien."));

namespace {

// A text of the record, none when missing, null or not a text; `emptyIsAbsent` also drops "".
std::optional<QString> profileText(const Json& record, const char* key, bool emptyIsAbsent)
{
    const Json& value = models::field(record, key);
    if (!value.is_string())
        return std::nullopt;
    QString text = toQString(value);
    if (emptyIsAbsent && text.isEmpty())
        return std::nullopt;
    return text;
}

// Absence becomes an explicit null, so assigning the result overwrites an older value under the
// same key.
Json optionalJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json optionalJson(const std::optional<qint64>& number)
{
    return number ? Json(*number) : Json(nullptr);
}

} // namespace

// Only the active state counts as resumed; inactive, hidden and suspended do not. The value is
// first set by a state change, and readers take a missing one as resumed.
GuiApplicationLifecycle::GuiApplicationLifecycle(QObject* parent) : ApplicationLifecycle(parent)
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            _resumed = state == Qt::ApplicationActive;
            emit changed();
        });
}

// One set shared by all profile dialogs. A clock or link opener left unset falls back to the
// system's where it is used, and start fills in a missing lifecycle.
MemberProfileServices& MemberProfileServices::current()
{
    static MemberProfileServices services;
    return services;
}

MemberProfileDialogState::MemberProfileDialogState(QObject* parent) : QObject(parent) {}

MemberProfileDialogState::~MemberProfileDialogState()
{
    // Repeating it is harmless when the dialog was already disposed: the timer is gone and the
    // connections are closed.
    dispose();
}

QObject* MemberProfileDialogState::controllerObject() const
{
    return _controller.data();
}

void MemberProfileDialogState::setControllerObject(QObject* controller)
{
    _controller = qobject_cast<AppController*>(controller);
}

void MemberProfileDialogState::setRoute(QvRoute* route)
{
    if (_route == route)
        return;
    // The former route must no longer drive the timer or a pending reload.
    disconnect(_routeConnection);
    _route = route;
    // The route's current status is one of the view's dependencies: the timer follows it.
    if (route)
        _routeConnection = connect(route, &QvRoute::currentChanged, this, [this] {
            syncProfileRefresh();
            reloadAfterEditing();
            emit changed();
        });
    // Before start there is no account to compare with, and start sets the timer itself.
    if (_started)
        syncProfileRefresh();
    emit changed();
}

// A snapshot compared as a whole with the previous one, to tell a change of activity from the
// controller's other notifications. Without a signed-in user it is empty.
MemberProfileDialogState::OwnActivity MemberProfileDialogState::ownActivityNow() const
{
    OwnActivity activity;
    if (!_controller || !_controller->user())
        return activity;
    const QvUser& user = *_controller->user();
    activity.name = user.gameActivity();
    activity.steamAppId = user.gameActivitySteamAppId();
    activity.artworkKey = user.gameActivityArtworkKey();
    if (user.gameActivityArtwork())
        activity.artwork = user.gameActivityArtwork()->toJson();
    return activity;
}

void MemberProfileDialogState::start()
{
    if (_started)
        return;
    _started = true;
    // Has to come before the first refresh and load, because profileCurrent is false as long as
    // this is.
    _mounted = true;
    // The account and the session generation are pinned here. A later switch of account, or a new
    // session of the same account, makes profileCurrent false for good.
    if (_controller && _controller->user())
        _accountId = _controller->user()->id();
    if (_controller)
        _profileRevision = _controller->server().transport().sessionGeneration();
    MemberProfileServices& services = MemberProfileServices::current();
    if (!services.lifecycle) {
        // Created once and owned by the application, so it outlives each dialog that connects to
        // it.
        static GuiApplicationLifecycle* application = new GuiApplicationLifecycle(QCoreApplication::instance());
        services.lifecycle = application;
    }
    _lifecycle = services.lifecycle;
    _resumed = _lifecycle->resumed().value_or(true);
    _lifecycleConnection = connect(_lifecycle, &ApplicationLifecycle::changed, this, [this] { onLifecycleChanged(); });
    _ownActivity = ownActivityNow();
    if (_controller && _accountId) {
        // The binding keeps this condition and may ask it late, so it holds a guarded pointer and
        // answers false once the dialog is gone.
        const QPointer<MemberProfileDialogState> self(this);
        _profileApi = std::make_unique<AccountBinding>(_controller->server().transport(), *_accountId,
                                                       [self] { return self && self->profileCurrent() && self->profileVisible(); });
    }
    if (_controller)
        _controllerConnection =
            connect(_controller, &AppController::changed, this, [this] { onProfileAccountChanged(); });
    syncProfileRefresh();
    // The first load is not quiet: its failure is shown as an error.
    load(false);
}

void MemberProfileDialogState::dispose()
{
    // Makes profileCurrent false, so a request still running ends without changing the profile.
    // The request itself is not cancelled.
    _mounted = false;
    _timer.reset();
    disconnect(_lifecycleConnection);
    disconnect(_controllerConnection);
    disconnect(_routeConnection);
}

bool MemberProfileDialogState::profileCurrent() const
{
    // The order matters: the controller and the user are tested before they are read. The
    // controller is a guarded pointer and may vanish before the dialog does.
    return _mounted && _controller && _accountId && _controller->user() && _controller->user()->id() == *_accountId &&
           _controller->server().transport().sessionGeneration() == _profileRevision;
}

bool MemberProfileDialogState::profileVisible() const
{
    // Without a route the profile counts as shown; only the application's state then decides.
    return _resumed && (!_route || _route->current());
}

void MemberProfileDialogState::syncProfileRefresh()
{
    const bool wasRunning = refreshing();
    // The timer is always rebuilt, so each call starts the refresh period afresh. It stays absent
    // while the profile is hidden or no longer current.
    _timer.reset();
    if (_mounted && profileCurrent() && profileVisible()) {
        Clock& clock = MemberProfileServices::current().clock ? *MemberProfileServices::current().clock : Clock::system();
        _timer = clock.createTimer();
        connect(_timer.get(), &Timer::timeout, this, [this] {
            // Tested again at each tick, since the state may have changed without a call to this
            // method.
            if (profileCurrent() && profileVisible())
                load(true);
        });
        _timer->start(refreshPeriodMs, false);
    }
    // The view hears only of a real start or stop, not of a timer replaced by another.
    if (wasRunning != refreshing())
        emit changed();
}

void MemberProfileDialogState::onLifecycleChanged()
{
    if (!_mounted || !_lifecycle)
        return;
    _resumed = _lifecycle->resumed().value_or(true);
    syncProfileRefresh();
    // Catches up at once on returning to the foreground instead of waiting a whole period.
    if (profileCurrent() && profileVisible())
        load(true);
}

// Does two jobs on every controller change: it withdraws the profile when the account or session
// is no longer the pinned one, and otherwise copies a changed activity of the member's own into
// the shown record without a request.
void MemberProfileDialogState::onProfileAccountChanged()
{
    if (!_mounted)
        return;
    if (!profileCurrent()) {
        // Later controller changes keep arriving here; once the message stands alone there is
        // nothing left to announce.
        if (_error == accountChangedMessage && !_profile && !_timer)
            return;
        _timer.reset();
        _profile.reset();
        _error = accountChangedMessage;
        emit changed();
        return;
    }
    if (!ownAtCreation())
        return;
    const OwnActivity now = ownActivityNow();
    if (now == _ownActivity)
        return;
    _ownActivity = now;
    // Raised even when no profile is shown yet: a load in progress compares it to learn that its
    // reply may carry an older activity.
    ++_ownActivityRevision;
    if (!_profile)
        return;
    // Edited as a copy and put back whole. Each activity field is written, null included, so
    // nothing of the former game remains beside the new one.
    Json shown = *_profile;
    shown["game_activity"] = optionalJson(now.name);
    const std::optional<QDateTime>& started = _controller->user()->gameActivityStartedAt();
    shown["game_activity_started_at"] =
        started ? Json(started->toUTC().toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
    shown["game_activity_steam_app_id"] = optionalJson(now.steamAppId);
    shown["game_activity_artwork_key"] = optionalJson(now.artworkKey);
    shown["game_activity_artwork"] = now.artwork ? *now.artwork : Json(nullptr);
    _profile = std::move(shown);
    emit changed();
}

void MemberProfileDialogState::load(bool quiet)
{
    // At most one request runs at a time; a tick that falls into a running one is dropped, not
    // queued. An id of 0 or less is never requested.
    if (_loading || !profileCurrent() || !profileVisible() || !_profileApi || _userId <= 0)
        return;
    startQuietly(loadProfile(quiet), "member profile", lcUi());
}

// Replaces the record's activity with the one selected on this device; without a selection the
// name becomes null. It reads the controller and its user unchecked, so the caller must have seen
// profileCurrent hold.
Json MemberProfileDialogState::withLocalActivity(Json record) const
{
    GameActivityService& games = _controller->gameActivity();
    const std::optional<GameActivityApplication>& selected = games.selectedApplication();
    const std::optional<GameActivityArtwork> artwork = games.currentArtwork();
    const std::optional<QString> name = selected ? std::optional<QString>(selected->name) : std::nullopt;
    record["game_activity"] = optionalJson(name);
    // The start time belongs to the activity the account reports. Under another name it would show
    // a wrong duration, so it is removed.
    if (name != _controller->user()->gameActivity())
        record["game_activity_started_at"] = nullptr;
    // An artwork with its own key rules out the Steam id. Otherwise the selected application's id
    // comes first, then the artwork's: a selection with id 10 gives 10, but null once the artwork
    // has a key.
    if (artwork && artwork->artworkKey())
        record["game_activity_steam_app_id"] = nullptr;
    else if (selected && selected->steamAppId)
        record["game_activity_steam_app_id"] = *selected->steamAppId;
    else
        record["game_activity_steam_app_id"] = optionalJson(artwork ? artwork->steamAppId() : std::nullopt);
    // Here the selected application's key takes precedence, and the artwork's key is only the
    // fallback.
    if (selected && selected->artworkKey)
        record["game_activity_artwork_key"] = selected->artworkKey->toStdString();
    else
        record["game_activity_artwork_key"] = optionalJson(artwork ? artwork->artworkKey() : std::nullopt);
    record["game_activity_artwork"] = artwork ? artwork->toJson() : Json(nullptr);
    return record;
}

QCoro::Task<void> MemberProfileDialogState::loadProfile(bool quiet)
{
    // The dialog may be destroyed during the wait, so this is tested before any member is touched
    // again.
    const QPointer<MemberProfileDialogState> self(this);
    _loading = true;
    // Taken before the request, to be compared with the values after it.
    const int activityRevision = _ownActivityRevision;
    const bool localControl = _controller->hasLocalGameActivityControl();
    AccountApi api(*_profileApi);
    // Only a positive server id narrows the request: 7 is sent, while 0 and none both ask for the
    // profile outside a server.
    const std::optional<qint64> scope = _serverId && *_serverId > 0 ? _serverId : std::nullopt;
    std::optional<Json> received;
    std::optional<QString> failure;
    std::optional<int> status;
    // Either outcome is only noted in local variables; acting on it needs the checks that follow
    // the wait.
    try {
        Json reply = co_await api.profile(_userId, scope);
        received = std::move(reply);
    } catch (const QvApiException& error) {
        failure = error.message();
        status = error.statusCode();
    }
    if (!self)
        co_return;
    // Cleared before the next test, because a reply that is then ignored must not block later
    // loads.
    _loading = false;
    // Success and failure are both ignored when the account changed or the profile was hidden
    // meanwhile.
    if (!profileCurrent() || !profileVisible())
        co_return;
    if (failure) {
        applyFailure(*failure, status, quiet);
        co_return;
    }
    Json record = std::move(*received);
    // The local activity wins if this device controlled it before the request or controls it now,
    // or if the activity changed during the wait. In each case the reply may be older than what is
    // known here.
    if (ownAtCreation() && (localControl || _controller->hasLocalGameActivityControl() ||
                            activityRevision != _ownActivityRevision))
        record = withLocalActivity(std::move(record));
    _profile = std::move(record);
    _error.clear();
    emit changed();
}

// Has three outcomes: an asked-for load, or one with nothing shown yet, only reports the error; a
// quiet refresh with an ending status withdraws the profile; another quiet failure keeps it
// without its live parts.
void MemberProfileDialogState::applyFailure(const QString& message, std::optional<int> status, bool quiet)
{
    _error = message;
    if (!quiet || !_profile) {
        emit changed();
        return;
    }
    static const std::vector<int> ending{401, 403, 404, 409, 419};
    // A 404 during a quiet refresh clears the profile and stops the timer. A 500, or a failure
    // without a status, goes on below and the timer keeps trying.
    if (status && std::find(ending.begin(), ending.end(), *status) != ending.end()) {
        _timer.reset();
        _profile.reset();
        emit changed();
        return;
    }
    // Unreachable or failing: the profile stays, without what is live.
    Json shown = *_profile;
    // The member's own activity is known without the server, so its name may stay while the other
    // live fields are cleared.
    const std::optional<GameActivityApplication>& selected = _controller->gameActivity().selectedApplication();
    if (ownAtCreation() && _controller->hasLocalGameActivityControl() && selected)
        shown["game_activity"] = selected->name.toStdString();
    else
        shown["game_activity"] = nullptr;
    for (const char* key : {"game_activity_steam_app_id", "game_activity_artwork_key", "game_activity_artwork",
                            "live_activity", "spotify_activity", "game_activity_started_at"})
        shown[key] = nullptr;
    _profile = std::move(shown);
    emit changed();
}

QObject* MemberProfileDialogState::gameIconLoader() const
{
    if (!_controller || !_profile || !ownAtCreation())
        return nullptr;
    GameActivityService& games = _controller->gameActivity();
    const std::optional<GameActivityApplication>& selected = games.selectedApplication();
    // The icon belongs to the application selected here, so it is offered only while the profile
    // shows that same name.
    if (!selected || profileText(*_profile, "game_activity", true) != selected->name)
        return nullptr;
    // One loader serves as long as the executable stays the same, so repeated reads of the
    // property return the same object.
    if (!_gameIconLoader || _gameIconExecutable != selected->executable) {
        if (_gameIconLoader)
            _gameIconLoader->deleteLater();
        _gameIconExecutable = selected->executable;
        _gameIconLoader = new GameActivityIconLoader(
            [service = QPointer<GameActivityService>(&games), executable = selected->executable]()
                -> QCoro::Task<std::optional<QByteArray>> {
                if (!service)
                    co_return std::nullopt;
                std::optional<QByteArray> bytes = co_await service->readApplicationIcon(executable);
                co_return bytes;
            },
            const_cast<MemberProfileDialogState*>(this));
    }
    return _gameIconLoader;
}

// Builds the whole map anew from the record on each call and stores nothing. Without a profile or
// a controller it is empty, so the view must cope with missing keys.
QVariantMap MemberProfileDialogState::content() const
{
    if (!_profile || !_controller)
        return {};
    const Json& record = *_profile;
    const ApiTransport& transport = _controller->server().transport();
    // A missing path becomes an empty URL. Empty paths count as missing, since the callers drop ""
    // beforehand.
    const auto media = [&transport](const std::optional<QString>& path) {
        return path ? qvMediaImageProvider(transport, *path) : QUrl();
    };
    // Falls back in steps: the account name takes the shown name, which itself takes a fixed word.
    // Only a missing or non-text value triggers this; an empty text is kept.
    const QString name = profileText(record, "username", false).value_or(QStringLiteral(QV_AS_WRITTEN("Membre")));
    const QString accountName = profileText(record, "global_username", false).value_or(name);
    // A record without a presence counts as offline, which also hides its Spotify activity below.
    const QString presence = profileText(record, "presence_status", false).value_or(QStringLiteral("offline"));
    const qint64 signedIn = _controller->user() ? _controller->user()->id() : 0;
    const bool own = signedIn > 0 && signedIn == _userId;

    QVariantMap shown;
    shown[QStringLiteral("name")] = name;
    shown[QStringLiteral("accountName")] = accountName;
    shown[QStringLiteral("personalization")] = jsonToVariant(models::field(record, "personalization"));
    shown[QStringLiteral("color")] = profileText(record, "profile_color", false).value_or(QStringLiteral("#7e8ee7"));
    shown[QStringLiteral("presence")] = presence;
    shown[QStringLiteral("avatar")] = media(profileText(record, "avatar_path", true));
    shown[QStringLiteral("banner")] = media(profileText(record, "banner_path", true));
    const Json& idValue = models::field(record, "id");
    // Some records carry the member under "user_id"; it is read only when "id" is missing or null.
    shown[QStringLiteral("memberId")] = qvInt(idValue.is_null() ? models::field(record, "user_id") : idValue);
    shown[QStringLiteral("serverTag")] = jsonToVariant(models::field(record, "server_tag"));
    shown[QStringLiteral("badges")] = profileBadges(record, media(profileText(record, "team_icon_path", true)));
    shown[QStringLiteral("personalization")] = jsonToVariant(models::mapOrEmpty(models::field(record, "personalization")));
    shown[QStringLiteral("pronouns")] = profileText(record, "pronouns", true).value_or(QString());
    shown[QStringLiteral("customStatus")] = profileText(record, "custom_status", true).value_or(QString());
    shown[QStringLiteral("bio")] = profileText(record, "bio", true).value_or(QString());

    // The server line and the roles.
    shown[QStringLiteral("serverLine")] = QString();
    if (_serverId) {
        // Remains when the server is not among the controller's servers.
        QString serverName = QStringLiteral(QV_AS_WRITTEN("ce serveur"));
        for (const Json& server : _controller->servers())
            if (qvInt(models::field(server, "id")) == *_serverId) {
                serverName = models::textOf(server, "name");
                break;
            }
        shown[QStringLiteral("serverLine")] = QStringLiteral(QV_AS_WRITTEN("Profil sur ")) + serverName;
    }
    // Stricter than the server line above: an id of 0 gives a line but no roles.
    shown[QStringLiteral("showRoles")] = _serverId && *_serverId > 0;
    shown[QStringLiteral("roles")] = qv::servers::serverRoleChips(record);

    // Activity cards: the game by name, Spotify only for a member who shows as present, the live stream.
    shown[QStringLiteral("gameActivity")] = profileText(record, "game_activity", true).value_or(QString());
    const std::optional<QDateTime> started = qvActivityDate(models::field(record, "game_activity_started_at"));
    // An invalid variant, not an empty text, stands for an unknown start.
    shown[QStringLiteral("gameStartedAt")] = started ? QVariant(*started) : QVariant();
    const std::optional<GameActivityArtwork> gameArtwork = GameActivityArtwork::fromPresenceJson(record);
    const std::optional<GameActivityApplication>& sharedHere = _controller->gameActivity().selectedApplication();
    // The executable tells apart two applications of the same name, so the card icon reads again
    // when it changes.
    shown[QStringLiteral("gameIconIdentity")] = ownAtCreation() && sharedHere ? sharedHere->executable : QString();
    // Travels as JSON text, the form GameActivityCards::pictures parses back into an artwork.
    shown[QStringLiteral("gameArtwork")] = gameArtwork ? QString::fromStdString(gameArtwork->toJson().dump()) : QString();
    const bool absent = presence == u"offline" || presence == u"invisible";
    const Json& spotify = models::field(record, "spotify_activity");
    shown[QStringLiteral("spotify")] = !absent && spotify.is_object() ? jsonToVariant(spotify) : QVariant();
    const Json& live = models::field(record, "live_activity");
    shown[QStringLiteral("live")] = live.is_object() ? jsonToVariant(live) : QVariant();

    QVariantList links;
    const Json& linkValues = models::field(record, "profile_links");
    if (linkValues.is_array())
        for (const Json& link : linkValues)
            if (link.is_string()) {
                const QString address = toQString(link);
                links.append(QVariantMap{{QStringLiteral("address"), address},
                                         {QStringLiteral("label"), profileLinkLabel(address)}});
            }
    shown[QStringLiteral("links")] = links;
    QVariantList connections;
    for (const QvProfileConnection& connection : QvProfileConnection::parse(models::field(record, "profile_connections"))) {
        const QvConnectionPlatform* platform = connection.definition();
        // A connection whose platform has no definition has no label to show and is left out.
        if (!platform)
            continue;
        connections.append(QVariantMap{{QStringLiteral("platform"), connection.platform},
                                       {QStringLiteral("label"), platform->label},
                                       {QStringLiteral("address"), connection.url}});
    }
    shown[QStringLiteral("connections")] = connections;

    const Json stats = models::mapOrEmpty(models::field(record, "stats"));
    QVariantList tiles;
    // The tiles and their order are fixed: a record without "stats" still gives all four, with
    // profileStat deciding what each shows.
    const std::pair<const char*, const char*> statKeys[] = {
        {"messages", QV_AS_WRITTEN("Messages")}, {"images", QV_AS_WRITTEN("Images")},
        {"advertisements", QV_AS_WRITTEN("Publicités")}, {"friends", QV_AS_WRITTEN("Amis")}};
    for (const auto& [key, label] : statKeys)
        tiles.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                                 {QStringLiteral("label"), QString::fromUtf8(label)},
                                 {QStringLiteral("value"), profileStat(stats, key)}});
    shown[QStringLiteral("stats")] = tiles;
    QVariantList activities;
    for (const Json& entry : models::mapList(models::field(record, "activities")))
        activities.append(QVariantMap{{QStringLiteral("label"), profileActivityLabel(entry)},
                                      {QStringLiteral("date"), profileActivityDate(profileText(entry, "occurred_at", false))}});
    shown[QStringLiteral("activities")] = activities;
    shown[QStringLiteral("joined")] = joinedLabel(profileText(record, "created_at", false));

    // The actions that apply.
    shown[QStringLiteral("own")] = own;
    // The editor is offered only on the member's own profile, opened from a server, while the
    // controller has server profiles enabled.
    shown[QStringLiteral("canEditServerProfile")] = own && _serverId && _controller->serverProfilesEnabled();

    // The profile's own theme colours the whole dialog.
    if (const std::optional<QvProfileTheme> theme = QvProfileTheme::tryParse(models::field(record, "profile_theme")))
        shown[QStringLiteral("theme")] = QVariant::fromValue(QvProfileThemePalette(*theme));
    return shown;
}

// The server's record as the controller holds it now. An empty map means no server was given or it
// is no longer listed, and editServerProfile then opens nothing.
QVariantMap MemberProfileDialogState::editableServer() const
{
    if (!_controller || !_serverId)
        return {};
    for (const Json& server : _controller->servers())
        if (qvInt(models::field(server, "id")) == *_serverId)
            return jsonToVariant(server).toMap();
    return {};
}

bool MemberProfileDialogState::editServerProfile(QObject* context)
{
    const QVariantMap server = editableServer();
    if (server.isEmpty())
        return false;
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return false;
    auto* dialog = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Profile/ServerProfileEditorRoute.qml")));
    ServerProfileEditorModel* editor = ServerScreens::instance().newProfileEditor(server, dialog);
    // A missing editor is treated like a dialog that failed to open, so both end in the clean-up
    // below.
    QvRoute* route = editor ? qvShowDialog(context, dialog, {}, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(editor)}})
                            : nullptr;
    if (!route) {
        if (dialog->isError())
            qCWarning(lcUi()) << dialog->errors();
        delete dialog;
        return false;
    }
    // The route now owns the component; until this point each failing path had to delete it.
    dialog->setParent(route);
    // Over the profile, which waits: once the editor has closed, the profile shows what was saved. The
    // profile is the topmost route again only after the editor has left the stack, so the load waits for it.
    const QPointer<MemberProfileDialogState> self(this);
    connect(route, &QvRoute::ended, this, [self] {
        if (!self || !self->_mounted)
            return;
        // Both steps are needed: the attempt succeeds if the profile is already on top, and
        // otherwise the flag waits for the route's currentChanged to try again.
        self->_reloadWhenShown = true;
        self->reloadAfterEditing();
    });
    return true;
}

void MemberProfileDialogState::reloadAfterEditing()
{
    // Called from the editor's end and from each change of the route's status. The first call that
    // finds the profile current and visible uses up the flag, so one edit leads to one reload
    // here.
    if (!_reloadWhenShown || !profileCurrent() || !profileVisible())
        return;
    _reloadWhenShown = false;
    load(false);
}

void MemberProfileDialogState::sendMessage()
{
    if (!_controller || _userId <= 0)
        return;
    startQuietly(startConversation(_userId), "private conversation from a profile", lcUi());
}

QCoro::Task<void> MemberProfileDialogState::startConversation(qint64 memberId)
{
    // The conversation may outlast the dialog, so the pointer is tested before a signal is sent.
    const QPointer<MemberProfileDialogState> self(this);
    std::optional<QString> failure;
    try {
        co_await _controller->startPrivateConversation(memberId);
    } catch (const QvApiException& error) {
        failure = error.message();
    }
    if (!self || !self->_mounted)
        co_return;
    // Success closes the profile; a failure leaves it open with the server's message.
    if (failure)
        emit notice(*failure, 4000);
    else
        emit closeRequested();
}

void MemberProfileDialogState::openLink(const QString& address)
{
    const std::optional<QUrl> url = openableMemberLink(address);
    MemberProfileServices& services = MemberProfileServices::current();
    // A replaced opener also receives only addresses that passed the check. A refused link and an
    // opener that fails give the same notice.
    const bool opened = url && (services.openLink ? services.openLink(*url) : openOutsideLink(*url));
    if (!opened && _mounted)
        emit notice(linkFailureMessage, 4000);
}

} // namespace qv::profile
