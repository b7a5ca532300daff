/*
 * Decides which running application counts as the game being played, publishes it for the
 * signed-in account and keeps the preferences behind that choice. A timer or an explicit request
 * leads to a scan of the host's snapshot, which fills the application list, picks a selection and
 * hands it to the publication loop; the reply supplies the artwork. Work that waits remembers its
 * generation and owner and compares them afterwards, so a change of account or preference makes
 * older work drop its result. Scans, publications and settings writes each run one at a time.
 * Scans are refused until restoreAndStart or setEnabled has run.
 */
#include "services/game_activity/game_activity_service.h"

#include "l10n/translation_key.h"
#include "core/atomic_file.h"
#include "core/json.h"
#include "core/text_cut.h"
#include "core/time_limit.h"
#include "services/api/qv_api_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <set>

namespace {

const QString kRefreshFailed = QStringLiteral(QV_TR_KEY("Impossible d’actualiser les applications Windows pour le moment."));
const QString kPublishSlow = QStringLiteral(QV_TR_KEY("La publication de l’activité a pris trop de temps."));
const QString kPublishFailed = QStringLiteral(QV_TR_KEY("Impossible de publier l’activité pour le moment."));
const QString kLoadFailed = QStringLiteral(QV_TR_KEY("Les préférences d’activité n’ont pas pu être chargées."));
const QString kSaveFailed = QStringLiteral(QV_TR_KEY("Les préférences d’activité n’ont pas pu être enregistrées."));
// The three messages from here on are thrown in a QvApiException; the ones above are kept in the
// error fields and announced by notify().
const QString kSignInAgain = QStringLiteral(QV_AS_WRITTEN("Reconnectez-vous pour gérer les visuels."));
const QString kInvalidAssociation = QStringLiteral(QV_AS_WRITTEN("Association de jeu invalide."));
const QString kAccountChanged = QStringLiteral(QV_AS_WRITTEN("Le compte actif a changé. Fermez cet éditeur."));

// Backslash, slash and colon keep paths out. The rest are control characters, the line and
// paragraph separators (U+2028, U+2029) and the bidirectional controls (U+202A to U+202E, U+2066
// to U+2069), which could break a line or reorder the text where a name is shown.
bool forbiddenCharacter(char16_t c)
{
    return c == u'\\' || c == u'/' || c == u':' || c <= 0x1F || c == 0x7F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool hasForbiddenCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return forbiddenCharacter(c.unicode()); });
}

// The scan's display-name rule: trimmed, 1 to 120 code units, no path or control characters.
std::optional<QString> safeDisplayName(const qv::Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    // Trimming comes before the character check, so a tab at either end is simply removed here,
    // whereas normalizeExecutable refuses the same text. A tab inside the name rejects it in both.
    const QString name = QString::fromStdString(value.get<std::string>()).trimmed();
    if (name.isEmpty() || name.size() > 120 || hasForbiddenCharacter(name))
        return std::nullopt;
    return name;
}

// Programs that do not count as games: shells, browsers, chat, stores, office tools and the like.
// Entries must be lower case with their extension, because they are compared with the output of
// normalizeExecutable; an entry with a capital letter would never match.
const std::set<QString>& ignoredExecutables()
{
    static const std::set<QString> names = {
        "quorvane_native.exe", "quorvane.exe", "explorer.exe", "shellexperiencehost.exe", "searchhost.exe",
        "searchapp.exe", "startmenuexperiencehost.exe", "applicationframehost.exe", "textinputhost.exe",
        "lockapp.exe", "systemsettings.exe", "taskmgr.exe", "dwm.exe", "mstsc.exe", "credentialuibroker.exe",
        "consent.exe", "powershell.exe", "pwsh.exe", "cmd.exe", "windowsterminal.exe", "conhost.exe",
        "chrome.exe", "msedge.exe", "firefox.exe", "opera.exe", "brave.exe", "vivaldi.exe", "iexplore.exe",
        "arc.exe", "browser.exe", "discord.exe", "discordcanary.exe", "discordptb.exe", "spotify.exe",
        "spotifywebhelper.exe", "spotifylauncher.exe", "slack.exe", "teams.exe", "ms-teams.exe", "skype.exe",
        "telegram.exe", "signal.exe", "whatsapp.exe", "zoom.exe", "stoat.exe", "revolt.exe", "steam.exe",
        "steamwebhelper.exe", "epicgameslauncher.exe", "epicwebhelper.exe", "battle.net.exe", "battlenet.exe",
        "agent.exe", "riotclientservices.exe", "riotclientux.exe", "riotclientuxrender.exe", "ubisoftconnect.exe",
        "upc.exe", "origin.exe", "eadesktop.exe", "eaapp.exe", "galaxyclient.exe", "goggalaxy.exe", "xbox.exe",
        "xboxpcapp.exe", "playnite.desktopapp.exe", "playnite.fullscreenapp.exe", "outlook.exe", "olk.exe",
        "winword.exe", "excel.exe", "powerpnt.exe", "onenote.exe", "notepad.exe", "notepad++.exe", "code.exe",
        "devenv.exe", "rider64.exe", "keepass.exe", "keepassxc.exe", "1password.exe", "bitwarden.exe",
        "protonpass.exe"};
    return names;
}

// The outcome of a shared call, as a task that withTimeout can bound.
template<class T>
QCoro::Task<T> awaitShared(qv::SharedFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        co_await future;
    else
        co_return co_await future;
}

qv::Json optionalJson(const std::optional<qint64>& value)
{
    return value ? qv::Json(*value) : qv::Json(nullptr);
}

} // namespace

// What loadSettings found. No document while failed is false means there was nothing usable to
// read, such as no file yet, and restoreAndStart applies the defaults; failed means that finding
// or reading the file went wrong, which is shown as an error.
struct GameActivityService::LoadedSettings
{
    bool failed = false;
    std::optional<qv::Json> document;
};

GameActivityService::GameActivityService(Publisher publisher, std::function<std::optional<qint64>()> currentOwnerId,
                                         std::function<bool()> sharingAllowed, qv::Clock& clock, FolderLookup folder,
                                         GameActivityChannel* channel, ArtworkClientFactory artworkClients,
                                         QObject* parent)
    : QObject(parent), _publisher(std::move(publisher)), _currentOwnerId(std::move(currentOwnerId)),
      _sharingAllowed(std::move(sharingAllowed)), _clock(clock), _folder(std::move(folder)), _channel(channel),
      _artworkClients(std::move(artworkClients))
{
    // The chain starts with a finished link: writeSettings waits for its predecessor, so without
    // this the first write would never begin.
    _writeChain.setValue();
}

GameActivityService::~GameActivityService() = default;

// ---------------------------------------------------------------------------------------------------------
// Names

std::optional<QString> GameActivityService::normalizeExecutable(const qv::Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString raw = QString::fromStdString(value.get<std::string>());
    // A tab or line break at an end that trimming would remove still rejects the value.
    if (hasForbiddenCharacter(raw))
        return std::nullopt;
    // Lower case makes the result usable as a key: " Game.EXE " and "game.exe" both give
    // "game.exe".
    const QString name = raw.trimmed().toLower();
    // Five is the shortest possible name, one character before the extension: "a.exe" passes and
    // ".exe" alone does not.
    if (name.size() < 5 || name.size() > 160 || !name.endsWith(QLatin1String(".exe")))
        return std::nullopt;
    return name;
}

// Expects the output of normalizeExecutable. The suffix test catches launchers the list does not
// name: "mygamelauncher.exe" is ignored without an entry of its own.
bool GameActivityService::isIgnoredExecutable(const QString& normalized)
{
    return normalized.endsWith(QLatin1String("launcher.exe")) || ignoredExecutables().count(normalized) > 0;
}

// Expects a normalized name, whose last four characters are ".exe": "mygame.exe" gives "mygame".
// The limit is in code points, not code units, so a surrogate pair is not split.
QString GameActivityService::fallbackName(const QString& executable)
{
    return qv::cutCodePoints(executable.left(executable.size() - 4), 60);
}

// ---------------------------------------------------------------------------------------------------------
// Getters

std::optional<GameActivityArtwork> GameActivityService::currentArtwork() const
{
    // Sharing is asked for at each call rather than remembered, so the artwork is withheld as soon
    // as sharing is off, without a scan in between.
    if (!_selected || !_enabled || !_sharingAllowed || !_sharingAllowed())
        return std::nullopt;
    const GameApplication& s = *_selected;
    // The record says what it was obtained for. Any difference from the present selection, such as
    // a new association key on the same process, hides it until a reply for the new values
    // arrives.
    if (_artwork.name != s.name || _artwork.steamAppId != s.steamAppId || _artwork.artworkKey != s.artworkKey ||
        _artwork.processIdentity != s.processIdentity())
        return std::nullopt;
    return _artwork.artwork;
}

// Entries come from the preferences, not from a scan, so they carry process id 0; scanned
// applications have an id of at least 1.
std::vector<GameApplication> GameActivityService::hiddenApplications() const
{
    std::vector<GameApplication> out;
    for (const auto& [executable, name] : _hidden)
        out.push_back(GameApplication{0, executable, name, std::nullopt, std::nullopt});
    return out;
}

std::vector<GameApplication> GameActivityService::associatedApplications() const
{
    std::vector<GameApplication> out;
    for (const auto& [executable, association] : _associations)
        out.push_back(GameApplication{0, executable, association.name, std::nullopt, association.artworkKey});
    return out;
}

// The argument is normalized because the keys are: "Game.exe" finds the association stored under
// "game.exe".
std::optional<GameActivityAssociation> GameActivityService::associationFor(const QString& executable) const
{
    const auto normalized = normalizeExecutable(qv::Json(executable.toStdString()));
    if (!normalized)
        return std::nullopt;
    for (const auto& [key, association] : _associations)
        if (key == *normalized)
            return association;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Context

void GameActivityService::notify()
{
    if (!_disposed)
        emit changed();
}

// Tells waiting work whether the situation it started in still holds: the same generation, and the
// same account according to a fresh call of _currentOwnerId. An empty owner never matches, so with
// nobody signed in neither scans nor publications go ahead.
bool GameActivityService::contextMatches(qint64 generation, std::optional<qint64> owner) const
{
    return _generation == generation && owner && _currentOwnerId && _currentOwnerId() == owner;
}

// An explicit request may scan while activity is off, so that the application list can still be
// filled; timed scans need _enabled.
bool GameActivityService::scanMayRun(qint64 generation, std::optional<qint64> owner, bool explicitRequest) const
{
    return !_disposed && _started && (_enabled || explicitRequest) && contextMatches(generation, owner);
}

void GameActivityService::rebind()
{
    const std::optional<qint64> owner = _currentOwnerId ? _currentOwnerId() : std::nullopt;
    // What was published belongs to the previous account, and the new one has nothing to withdraw.
    // The flag is kept when the owner is unchanged, so that a restart can still withdraw the
    // earlier activity.
    if (owner != _associationOwnerId)
        _hasPublishedActivity = false;
    _associationOwnerId = owner;
    _started = true;
}

void GameActivityService::startTimer()
{
    cancelTimer();
    _timer = _clock.createTimer();
    connect(_timer.get(), &qv::Timer::timeout, this, [this] { (void)requestRefresh(false, false); });
    _timer->start(scanPeriodMs, false);
}

void GameActivityService::cancelTimer()
{
    if (_timer) {
        _timer->stop();
        // Deletion is left to the event loop: a scan begun by the timer calls notify(), and a slot
        // there may get here, through setEnabled for instance, while the timer is still emitting
        // its signal.
        _timer.release()->deleteLater();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Operations

QCoro::Task<void> GameActivityService::restoreAndStart()
{
    if (_disposed)
        co_return;
    // A new generation comes first, so that scans and publications still waiting from before find
    // themselves outdated when they resume and do not write into the state reset below.
    const qint64 generation = ++_generation;
    rebind();
    const std::optional<qint64> owner = _associationOwnerId;
    cancelTimer();
    _selected.reset();
    _artwork = {};
    _associations.clear();
    _applications.clear();
    _enabled = false;
    _lastPublicationSucceeded = false;
    _lastPublishedAtMs.reset();
    _lastScanSuccessMs.reset();
    _errorMessage.reset();
    _settingsErrorMessage.reset();

    const QPointer<GameActivityService> self(this);
    // Held by a shared pointer because the load may outlast the wait: it can still write its
    // result after this coroutine has given up and ended.
    auto loaded = std::make_shared<LoadedSettings>();
    const bool inTime = co_await qv::waitAtMost(_clock, boundMs, loadSettings(loaded));
    // If the account or the generation changed during the load, the result belongs to an outdated
    // situation and is dropped. The same happens with nobody signed in; the values reset above
    // then remain.
    if (!self || _disposed || !contextMatches(generation, owner))
        co_return;
    if (!inTime || loaded->failed) {
        _enabled = false;
        _hidden.clear();
        _associations.clear();
        _settingsErrorMessage = kLoadFailed;
    } else {
        applySettings(loaded->document.value_or(qv::Json::object()), owner);
    }
    notify();
    // Still set when the same account had published before this call. That activity is withdrawn
    // first, since its selection was just reset; the request is empty and therefore passes even if
    // the loaded preferences have activity off.
    if (_hasPublishedActivity) {
        co_await publish(std::nullopt, std::nullopt, std::nullopt, true, true);
        if (!self)
            co_return;
    }
    if (contextMatches(generation, owner) && !_disposed && _enabled) {
        startTimer();
        co_await requestRefresh(false, false);
    }
}

// Order matters: the generation and _enabled are set first, since publish and saveSettings read
// them; then the withdrawal starts, then the file is saved, and scanning begins after waiting for
// both. With two quick calls, on then off, the first finds its generation outdated and does not
// start the timer.
QCoro::Task<void> GameActivityService::setEnabled(bool enabled)
{
    if (_disposed)
        co_return;
    const qint64 generation = ++_generation;
    _artwork = {};
    rebind();
    const std::optional<qint64> owner = _associationOwnerId;
    _enabled = enabled;
    cancelTimer();
    _lastPublicationSucceeded = false;
    _lastPublishedAtMs.reset();
    _errorMessage.reset();
    // Reset before publishing: publish copies the selected process into the request, and takeReply
    // expects an empty request to carry none.
    if (!enabled)
        _selected.reset();
    std::optional<qv::SharedFuture<void>> clearing;
    // The task runs from here up to its first wait, so the withdrawal does not stand in line
    // behind the file write.
    if (!enabled)
        clearing = qv::SharedFuture<void>(publish(std::nullopt, std::nullopt, std::nullopt, true, true));
    notify();
    const QPointer<GameActivityService> self(this);
    co_await saveSettings();
    if (clearing)
        co_await *clearing;
    if (!self)
        co_return;
    if (contextMatches(generation, owner) && !_disposed && enabled) {
        startTimer();
        co_await requestRefresh(false, false);
    }
}

// Runs even with activity off, but choose then selects nothing and nothing is published.
QCoro::Task<void> GameActivityService::refresh()
{
    if (_disposed)
        return []() -> QCoro::Task<void> { co_return; }();
    return requestRefresh(true, false);
}

// Fills the application list only; selection, artwork and publication stay as they are. If a full
// scan is requested while this one waits its turn, the two merge into one full scan.
QCoro::Task<void> GameActivityService::discoverApplications()
{
    if (_disposed)
        return []() -> QCoro::Task<void> { co_return; }();
    return requestRefresh(true, true);
}

// The generation moves on and _started drops, so a running scan ends without effect and new ones
// are refused until rebind() runs again. The closing publication needs allowInactive because
// _started is already false, and it is created after the generation step so that it carries the
// new number.
QCoro::Task<void> GameActivityService::stop(bool publishEmpty)
{
    if (_disposed)
        co_return;
    ++_generation;
    _started = false;
    cancelTimer();
    // Clearing the rerun flag ends the loop in runRefresh after the scan it is on.
    _rerunRequested = _explicitPending = _fullScanPending = false;
    _selected.reset();
    _applications.clear();
    notify();
    if (publishEmpty)
        co_await publish(std::nullopt, std::nullopt, std::nullopt, true, true);
}

// Later calls do nothing. The final publication is created after the generation step, which
// outdates everything earlier, and before _disposed is set; from then on notify() is silent and
// the refresh loop stops.
void GameActivityService::dispose()
{
    if (_disposed)
        return;
    ++_generation;
    _started = false;
    cancelTimer();
    _rerunRequested = false;
    _pendingPublication.reset();
    _selected.reset();
    _applications.clear();
    // Sent after disposal as long as the owner is still signed in; nobody waits for it.
    (void)publish(std::nullopt, std::nullopt, std::nullopt, true, true);
    _disposed = true;
    disconnect(this, &GameActivityService::changed, nullptr, nullptr);
}

// Failures are not told apart: an ignored or malformed name, no channel, an error, a timeout and
// an icon above maxIconBytes, which is refused whole rather than cut, all give none.
QCoro::Task<std::optional<QByteArray>> GameActivityService::readApplicationIcon(QString executable)
{
    const auto normalized = normalizeExecutable(qv::Json(executable.toStdString()));
    if (!normalized || isIgnoredExecutable(*normalized) || !_channel || _disposed)
        co_return std::nullopt;
    const qint64 generation = _generation;
    const std::optional<qint64> owner = _associationOwnerId;
    const QPointer<GameActivityService> self(this);
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> read = _channel->readIcon(*normalized);
        bytes = co_await qv::withTimeout(_clock, boundMs, std::move(read));
    } catch (...) {
        co_return std::nullopt;
    }
    // The generation also moves when preferences change, so a read that spans such a change gives
    // none even though the host answered.
    if (!self || _disposed || !contextMatches(generation, owner))
        co_return std::nullopt;
    if (!bytes || bytes->size() > maxIconBytes)
        co_return std::nullopt;
    co_return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// Scans

QCoro::Task<void> GameActivityService::requestRefresh(bool explicitRequest, bool discoverOnly)
{
    if (!scanMayRun(_generation, _associationOwnerId, explicitRequest))
        co_return;
    // Requests merge into flags instead of queuing. Three calls during one scan cause one further
    // scan, explicit if one of the three was, and full unless all of them were discover-only.
    _rerunRequested = true;
    if (explicitRequest)
        _explicitPending = true;
    if (!discoverOnly)
        _fullScanPending = true;
    // The running loop sees the flags set above and goes round once more, so this caller only
    // waits for it. The future is copied because runRefresh clears the member before completing
    // it.
    if (_refreshRun) {
        const qv::SharedFuture<void> running = *_refreshRun;
        co_await running;
        co_return;
    }
    qv::SharedFuture<void> done;
    // Stored before runRefresh is called, which runs at once up to its first wait and may even
    // finish there. Assigned afterwards, a finished run would stay in the member, and later
    // requests would wait on it instead of scanning.
    _refreshRun = done;
    _scanning = true;
    notify();
    (void)runRefresh(done);
    co_await done;
}

QCoro::Task<void> GameActivityService::runRefresh(qv::SharedFuture<void> done)
{
    const QPointer<GameActivityService> self(this);
    std::exception_ptr failure;
    try {
        while (self && _rerunRequested && !_disposed) {
            // Flags are taken and cleared before the scan, so that a request arriving while it
            // waits is seen by the loop's next test. Cleared afterwards, that request would be
            // lost.
            _rerunRequested = false;
            const bool explicitRequest = _explicitPending;
            const bool discoverOnly = !_fullScanPending;
            _explicitPending = _fullScanPending = false;
            co_await scanOnce(explicitRequest, discoverOnly);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The member is emptied before the future completes: a caller that resumes and asks for
    // another refresh must find no run in progress.
    if (self) {
        _refreshRun.reset();
        _scanning = false;
        notify();
    }
    if (failure)
        done.setException(failure);
    else
        done.setValue();
}

// Frees the slot for the next snapshot once the host has answered, well or badly. Errors are
// swallowed because scanOnce awaits the same call and handles them; the comparison leaves the slot
// alone if it holds another call by then.
QCoro::Task<void> GameActivityService::forgetSnapshotWhenDone(qv::SharedFuture<qv::Json> call)
{
    const QPointer<GameActivityService> self(this);
    try {
        co_await call;
    } catch (...) {
    }
    if (self && _pendingSnapshot && *_pendingSnapshot == call)
        _pendingSnapshot.reset();
}

// One pass: snapshot, filtering and sorting, then selection and publication unless only discovery
// is wanted. Whatever is thrown on the way is dealt with after the try block as a failed scan,
// since C++ does not allow co_await inside a catch handler.
QCoro::Task<void> GameActivityService::scanOnce(bool explicitRequest, bool discoverOnly)
{
    const qint64 generation = _generation;
    const std::optional<qint64> owner = _associationOwnerId;
    if (!scanMayRun(generation, owner, explicitRequest))
        co_return;
    const QPointer<GameActivityService> self(this);
    bool failed = false;
    bool clearing = false;
    try {
        if (!_channel)
            throw std::runtime_error("no host channel");
        // A call that timed out earlier is still the one in flight: wait for it rather than queue another.
        qv::SharedFuture<qv::Json> call;
        if (_pendingSnapshot) {
            call = *_pendingSnapshot;
        } else {
            call = qv::SharedFuture<qv::Json>(_channel->snapshot());
            _pendingSnapshot = call;
            (void)forgetSnapshotWhenDone(call);
        }
        QCoro::Task<qv::Json> awaited = awaitShared(call);
        const qv::Json reply = co_await qv::withTimeout(_clock, boundMs, std::move(awaited));
        // An outdated reply is dropped before the list is touched and does not count as a failure.
        if (!self || !scanMayRun(generation, owner, explicitRequest))
            co_return;
        if (!reply.is_object() || !reply.contains("applications") || !reply["applications"].is_array())
            throw std::runtime_error("malformed snapshot");
        const qv::Json foregroundValue = reply.value("foregroundProcessId", qv::Json());
        // 0 stands for no known foreground application and matches nothing, because entries with a
        // process id below 1 are skipped.
        const qint64 foreground = foregroundValue.is_number_integer() ? foregroundValue.get<qint64>() : 0;

        std::vector<GameApplication> found;
        std::set<QString> seen;
        const qv::Json& entries = reply["applications"];
        // The bound counts entries as sent, including those skipped below.
        const size_t count = std::min<size_t>(entries.size(), maxSnapshotEntries);
        for (size_t i = 0; i < count; ++i) {
            const qv::Json& entry = entries[i];
            if (!entry.is_object())
                continue;
            const qv::Json pid = entry.value("processId", qv::Json());
            if (!pid.is_number_integer() || pid.get<qint64>() < 1)
                continue;
            const auto executable = normalizeExecutable(entry.value("executable", qv::Json()));
            if (!executable || isIgnoredExecutable(*executable))
                continue;
            GameApplication application;
            application.processId = pid.get<qint64>();
            application.executable = *executable;
            // A name that fails the display rule does not cost the entry: "mygame.exe" is then
            // listed as "mygame".
            application.name = safeDisplayName(entry.value("name", qv::Json())).value_or(fallbackName(*executable));
            application.steamAppId = GameActivityArtwork::parseSteamAppId(entry.value("steamAppId", qv::Json()));
            // Of several entries with the same process identity, the first in the host's order is
            // kept.
            if (!seen.insert(application.processIdentity()).second)
                continue;
            found.push_back(std::move(application));
        }
        // By name without regard to case, then by process id, so that two processes with the same
        // name keep their order between scans even if the host lists them differently.
        std::stable_sort(found.begin(), found.end(), [](const GameApplication& a, const GameApplication& b) {
            const QString left = a.name.toLower();
            const QString right = b.name.toLower();
            if (left != right)
                return left < right;
            return a.processId < b.processId;
        });
        _applications = found;
        _errorMessage.reset();
        // Recorded before selection and publication: it gives the age of the list, not of the last
        // published activity.
        _lastScanSuccessMs = _clock.monotonicMs();
        if (discoverOnly) {
            notify();
            co_return;
        }
        std::vector<GameApplication> visible;
        for (const GameApplication& application : _applications)
            if (std::none_of(_hidden.begin(), _hidden.end(),
                             [&](const auto& hidden) { return hidden.first == application.executable; }))
                visible.push_back(application);
        std::optional<GameApplication> selection = choose(visible, foreground);
        if (selection) {
            // The association replaces the host's name and drops the Steam id, leaving its own
            // artwork key to decide the picture; process id and executable are carried over
            // unchanged.
            for (const auto& [executable, association] : _associations) {
                if (executable == selection->executable) {
                    selection = GameApplication{selection->processId, selection->executable, association.name,
                                                std::nullopt, association.artworkKey};
                    break;
                }
            }
        }
        const std::optional<QString> identity =
            selection ? std::optional<QString>(selection->processIdentity()) : std::nullopt;
        // Artwork must not outlive a change of process. With an equal identity it is kept, so a
        // periodic scan does not lose the picture.
        if (identity != _artwork.processIdentity)
            _artwork = {};
        _selected = selection;
        notify();
        // An empty selection is passed on too: publish makes it a withdrawal if something had been
        // published, and does nothing otherwise.
        if (_enabled) {
            std::optional<QString> name;
            std::optional<qint64> steam;
            std::optional<QString> key;
            if (selection) {
                name = selection->name;
                steam = selection->steamAppId;
                key = selection->artworkKey;
            }
            co_await publish(name, steam, key);
        }
    } catch (...) {
        failed = true;
    }
    if (!failed || !self || !scanMayRun(generation, owner, explicitRequest))
        co_return;
    _errorMessage = kRefreshFailed;
    // One failed scan does not empty the list. It is dropped, with the published activity, once
    // the last success is at least listKeptMs old; if no scan has succeeded yet there is no age to
    // compare, and nothing is dropped.
    if (_lastScanSuccessMs && _clock.monotonicMs() - *_lastScanSuccessMs >= listKeptMs) {
        _selected.reset();
        _applications.clear();
        clearing = _enabled;
    }
    if (clearing) {
        co_await publish(std::nullopt, std::nullopt, std::nullopt);
        if (!self)
            co_return;
    }
    notify();
}

// Rules in order: nothing when sharing is off; nothing in this scan when the selected process has
// vanished; then the foreground application; then the one already selected. If process 10 is
// selected and the user moves to a browser, which is not in the list, 10 stays. If 10 quits while
// 12 is in front, this scan gives none and the next can choose 12.
std::optional<GameApplication> GameActivityService::choose(const std::vector<GameApplication>& visible,
                                                           qint64 foreground) const
{
    if (!_enabled || !_sharingAllowed || !_sharingAllowed())
        return std::nullopt;
    if (_selected && std::none_of(visible.begin(), visible.end(),
                                  [&](const GameApplication& a) { return a.sameProcess(*_selected); }))
        return std::nullopt;
    for (const GameApplication& application : visible)
        if (application.processId == foreground)
            return application;
    if (_selected)
        for (const GameApplication& application : visible)
            if (application.sameProcess(*_selected))
                return application;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Publication

bool GameActivityService::publicationIsCurrent(const Publication& request) const
{
    // Without allowInactive nothing passes once the service is stopped or disposed. A request with
    // a name also needs activity and sharing to be on at this moment; an empty one does not, since
    // it only withdraws.
    if ((_disposed || !_started) && !request.allowInactive)
        return false;
    if (request.name && !(_enabled && _sharingAllowed && _sharingAllowed()))
        return false;
    return contextMatches(request.generation, request.ownerId);
}

// Puts a request in the slot and waits for the publication loop, at most boundMs; the loop goes on
// by itself when the wait ends first. No name means withdrawal, which returns at once when nothing
// has been published.
QCoro::Task<void> GameActivityService::publish(std::optional<QString> name, std::optional<qint64> steamAppId,
                                               std::optional<QString> artworkKey, bool force, bool allowInactive)
{
    if (!name && !_hasPublishedActivity)
        co_return;
    Publication request;
    request.name = name;
    request.generation = _generation;
    request.ownerId = _associationOwnerId;
    request.force = force;
    request.allowInactive = allowInactive;
    if (name) {
        request.steamAppId = GameActivityArtwork::parseSteamAppId(optionalJson(steamAppId));
        request.artworkKey = GameActivityArtwork::parseArtworkKey(
            artworkKey ? qv::Json(artworkKey->toStdString()) : qv::Json(nullptr));
    }
    if (_selected)
        request.processIdentity = _selected->processIdentity();
    if (!publicationIsCurrent(request))
        co_return;
    // One slot, and the newest request wins: if A is being sent while B and then C arrive, B is
    // overwritten and C goes out after A.
    _pendingPublication = request;
    qv::SharedFuture<void> loop;
    if (_publicationLoop) {
        loop = *_publicationLoop;
    } else {
        // Stored before the loop starts, because the loop may finish within the call and clear the
        // member itself.
        _publicationLoop = loop;
        (void)runPublications(loop);
    }
    QCoro::Task<void> drained = awaitShared(loop);
    (void)co_await qv::waitAtMost(_clock, boundMs, std::move(drained));
}

// Sends requests one after another until the slot is empty. Each is checked again when taken,
// since the account, the generation or the sharing choice may have changed while it waited.
QCoro::Task<void> GameActivityService::runPublications(qv::SharedFuture<void> done)
{
    const QPointer<GameActivityService> self(this);
    while (self && _pendingPublication) {
        const Publication request = *std::exchange(_pendingPublication, std::nullopt);
        if (!publicationIsCurrent(request))
            continue;
        if (!request.name && !_hasPublishedActivity)
            continue;
        // Equal content is not sent again within repeatAfterMs of the last success; after that
        // time it is, so periodic scans renew the activity. A forced request skips this rule.
        if (!request.force && _lastPublicationSucceeded && request.name == _lastName &&
            request.steamAppId == _lastSteamAppId && request.artworkKey == _lastArtworkKey && _lastPublishedAtMs &&
            _clock.monotonicMs() - *_lastPublishedAtMs < repeatAfterMs)
            continue;
        // Set before sending rather than on success: a call that fails or times out may still have
        // reached the server, and a later withdrawal must not be skipped.
        if (request.name)
            _hasPublishedActivity = true;

        // Holds a guarded pointer and its own copy of the request, so it can be called after this
        // service is gone and then answers false.
        std::function<bool()> stillCurrent = [self, request] { return self && self->publicationIsCurrent(request); };
        qv::SharedFuture<QvUser> call;
        if (_publisher && request.ownerId) {
            call = qv::SharedFuture<QvUser>(_publisher(*request.ownerId, stillCurrent, request.name,
                                                       request.artworkKey, request.steamAppId));
        } else {
            call.setException(std::make_exception_ptr(std::runtime_error("no publisher")));
        }
        // This bounded wait only serves to report slowness; the result itself is taken from the
        // same call further down.
        QCoro::Task<QvUser> bounded = awaitShared(call);
        bool timedOut = false;
        try {
            (void)co_await qv::withTimeout(_clock, boundMs, std::move(bounded));
        } catch (const qv::TimeoutError&) {
            timedOut = true;
        } catch (...) {
        }
        if (!self)
            break;
        if (timedOut && publicationIsCurrent(request)) {
            _errorMessage = kPublishSlow;
            notify();
        }
        // The same call is awaited to its end: nothing else is sent meanwhile.
        std::optional<QvUser> member;
        try {
            QvUser reply = co_await call;
            member = std::move(reply);
        } catch (...) {
        }
        if (!self)
            break;
        // No retry here. The values of the last success are left as they are, so a later scan can
        // ask again.
        if (!member) {
            if (publicationIsCurrent(request)) {
                _errorMessage = kPublishFailed;
                notify();
            }
            continue;
        }
        takeReply(request, *member);
        // takeReply may have run slots through notify(), so the request is checked again before
        // its values are remembered.
        if (!publicationIsCurrent(request))
            continue;
        _lastName = request.name;
        _lastSteamAppId = request.steamAppId;
        _lastArtworkKey = request.artworkKey;
        _lastPublishedAtMs = _clock.monotonicMs();
        _lastPublicationSucceeded = true;
        if (!request.name)
            _hasPublishedActivity = false;
    }
    // Cleared before completion, so that a waiter that publishes again starts a new loop instead
    // of joining this finished one.
    if (self)
        _publicationLoop.reset();
    done.setValue();
}

void GameActivityService::takeReply(const Publication& request, const QvUser& member)
{
    if (!publicationIsCurrent(request))
        return;
    // The selection may have changed since the request was sent. The reply is used only if the
    // present selection equals the request in name, Steam id, key and process, or if both are
    // empty.
    const bool matches = _selected ? (_selected->name == request.name && _selected->steamAppId == request.steamAppId &&
                                      _selected->artworkKey == request.artworkKey &&
                                      _selected->processIdentity() == request.processIdentity)
                                   : (!request.name && !request.steamAppId && !request.artworkKey &&
                                      !request.processIdentity);
    if (!matches)
        return;
    const std::optional<GameActivityArtwork>& artwork = member.gameActivityArtwork();
    std::optional<GameActivityArtwork> chosen;
    // The artwork must fit the request: the activity name has to come back unchanged and a
    // requested key has to match. Without a Steam id in the request it is then taken as it is.
    // With one, artwork of the same id fits, as does steamgriddb artwork when no key was requested
    // and the member carries no Steam id. Otherwise chosen stays empty.
    if (member.gameActivity() != request.name)
        chosen = std::nullopt;
    else if (request.artworkKey && (!artwork || artwork->artworkKey() != request.artworkKey))
        chosen = std::nullopt;
    else if (!request.steamAppId)
        chosen = artwork;
    else if (artwork && artwork->steamAppId() == request.steamAppId)
        chosen = artwork;
    else if (!request.artworkKey && artwork && artwork->provider() == QLatin1String("steamgriddb") &&
             !member.gameActivitySteamAppId())
        chosen = artwork;
    _artwork = ArtworkRecord{chosen, request.name, request.steamAppId, request.artworkKey, request.processIdentity};
    notify();
}

// ---------------------------------------------------------------------------------------------------------
// Preferences

QCoro::Task<void> GameActivityService::loadSettings(std::shared_ptr<LoadedSettings> into)
{
    // Preferences are only handed over through the shared result, not applied here, so a load that
    // ends after the wait changes none of them.
    try {
        if (!_folder)
            co_return;
        const QString folder = co_await _folder();
        const QString path = QDir(folder).filePath(QStringLiteral("game-activity.json"));
        _settingsPath = path;
        const QFileInfo info(path);
        if (!info.exists())
            co_return;
        if (info.size() > maxSettingsBytes) {
            into->failed = true;
            co_return;
        }
        const auto bytes = qv::readFileCapped(path, maxSettingsBytes);
        if (!bytes) {
            into->failed = true;
            co_return;
        }
        const auto document = qv::tryParseJson(*bytes);
        if (!document) {
            into->failed = true;
            co_return;
        }
        // Valid JSON of another type, a list for instance, is treated like an absent file: no
        // error, and the defaults apply.
        if (document->is_object())
            into->document = *document;
    } catch (...) {
        into->failed = true;
    }
}

// Reads tolerantly: a value of the wrong type counts as absent, and an entry that does not pass is
// skipped without affecting the others. The switch, the hidden applications and the associations
// are replaced entirely, not merged.
void GameActivityService::applySettings(const qv::Json& document, std::optional<qint64> owner)
{
    const qv::Json enabled = document.value("enabled", qv::Json());
    _enabled = enabled.is_boolean() && enabled.get<bool>();
    _hidden.clear();
    const qv::Json hidden = document.value("hiddenApplications", qv::Json());
    if (hidden.is_array()) {
        const size_t count = std::min<size_t>(hidden.size(), maxHiddenRead);
        for (size_t i = 0; i < count; ++i) {
            const qv::Json& entry = hidden[i];
            // An entry may be a bare string or an object with a name; the string form gets the
            // fallback name.
            const qv::Json raw = entry.is_object() ? entry.value("executable", qv::Json()) : entry;
            const auto executable = normalizeExecutable(raw);
            if (!executable)
                continue;
            const QString name =
                (entry.is_object() ? safeDisplayName(entry.value("name", qv::Json())) : std::nullopt)
                    .value_or(fallbackName(*executable));
            // Two entries may normalize to the same executable, "Game.exe" and "game.exe" for
            // instance. The place of the first and the name of the last are kept.
            auto it = std::find_if(_hidden.begin(), _hidden.end(), [&](const auto& e) { return e.first == *executable; });
            if (it != _hidden.end())
                it->second = name;
            else
                _hidden.emplace_back(*executable, name);
        }
    }
    _associations.clear();
    const qv::Json storedOwner = document.value("associationOwnerId", qv::Json());
    // Associations belong to the account that saved them and are left out for another one, while
    // the switch and the hidden applications apply to whoever is signed in.
    const bool sameOwner = owner && storedOwner.is_number_integer() && storedOwner.get<qint64>() == *owner;
    const qv::Json associations = document.value("artworkAssociations", qv::Json());
    if (sameOwner && associations.is_object()) {
        int taken = 0;
        // The counter also rises for entries skipped by continue, so the bound limits the entries
        // looked at, not those kept.
        for (auto it = associations.begin(); it != associations.end() && taken < maxAssociationsRead; ++it, ++taken) {
            const auto executable = normalizeExecutable(qv::Json(it.key()));
            if (!executable || isIgnoredExecutable(*executable))
                continue;
            const auto association = GameActivityAssociation::tryFromJson(it.value());
            if (!association)
                continue;
            auto existing = std::find_if(_associations.begin(), _associations.end(),
                                         [&](const auto& e) { return e.first == *executable; });
            if (existing != _associations.end())
                existing->second = *association;
            else
                _associations.emplace_back(*executable, *association);
        }
    }
}

// The document is built before the first wait, so it holds the preferences as they were at the
// call, whatever changes later. A failed write reaches the user through _settingsErrorMessage, not
// as an exception.
QCoro::Task<void> GameActivityService::saveSettings()
{
    qv::Json document = qv::Json::object();
    document["version"] = 3;
    document["enabled"] = _enabled;
    qv::Json hidden = qv::Json::array();
    for (const auto& [executable, name] : _hidden)
        hidden.push_back(qv::Json{{"executable", executable.toStdString()}, {"name", name.toStdString()}});
    document["hiddenApplications"] = std::move(hidden);
    document["associationOwnerId"] = optionalJson(_associationOwnerId);
    qv::Json associations = qv::Json::object();
    for (const auto& [executable, association] : _associations)
        associations[executable.toStdString()] = association.toJson();
    document["artworkAssociations"] = std::move(associations);
    const QByteArray bytes = QByteArray::fromStdString(document.dump());

    const QPointer<GameActivityService> self(this);
    // What is written must be readable again: beyond the reading bounds the change is refused and the file
    // stays as it was.
    const bool withinBounds = _hidden.size() <= size_t(maxHiddenRead) &&
                              _associations.size() <= size_t(maxAssociationsRead) &&
                              bytes.size() <= maxSettingsBytes;
    bool written = false;
    if (withinBounds) {
        // Each write waits for the one before it and becomes the predecessor of the next, so a
        // slow earlier write cannot overwrite the content of a later call.
        const qv::SharedFuture<void> previous = _writeChain;
        qv::SharedFuture<void> mine(writeSettings(bytes, previous));
        _writeChain = mine;
        QCoro::Task<void> awaited = awaitShared(mine);
        try {
            // A timeout is reported as a failed save, yet the write stays in the chain and later
            // ones still wait for it.
            co_await qv::withTimeout(_clock, boundMs, std::move(awaited));
            written = true;
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    if (written) {
        _settingsErrorMessage.reset();
    } else {
        _settingsErrorMessage = kSaveFailed;
        notify();
    }
}

QCoro::Task<void> GameActivityService::writeSettings(QByteArray document, qv::SharedFuture<void> previous)
{
    // The predecessor is awaited for order alone; its failure was given to its own caller and must
    // not stop this write.
    try {
        co_await previous;
    } catch (...) {
    }
    // Exceptions from here on are kept in the shared future and reach saveSettings, which turns
    // them into kSaveFailed.
    if (!_folder)
        throw std::runtime_error("no folder");
    const QString folder = co_await _folder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("folder cannot be created");
    const QString path = QDir(folder).filePath(QStringLiteral("game-activity.json"));
    _settingsPath = path;
    co_await qv::AtomicFileWriter::instance().write(path, document, QStringLiteral(".next"));
}

// ---------------------------------------------------------------------------------------------------------
// Hidden applications and associations

QCoro::Task<void> GameActivityService::setApplicationHidden(QString executable, bool hidden)
{
    if (_disposed)
        co_return;
    const auto normalized = normalizeExecutable(qv::Json(executable.toStdString()));
    if (!normalized)
        co_return;
    auto existing = std::find_if(_hidden.begin(), _hidden.end(), [&](const auto& e) { return e.first == *normalized; });
    if (hidden) {
        // The freshest name wins: the running application's, then the one stored earlier, then the
        // fallback. It is stored so that hiddenApplications has a name to give when the program is
        // not running.
        std::optional<QString> name;
        for (const GameApplication& application : _applications)
            if (application.executable == *normalized) {
                name = application.name;
                break;
            }
        if (!name && existing != _hidden.end())
            name = existing->second;
        if (existing != _hidden.end())
            existing->second = name.value_or(fallbackName(*normalized));
        else
            _hidden.emplace_back(*normalized, name.value_or(fallbackName(*normalized)));
    } else if (existing != _hidden.end()) {
        _hidden.erase(existing);
    }
    // Outdates a scan under way, which may have chosen with the old hidden list. It has to precede
    // publish, which copies the generation into its request; the other way round the withdrawal
    // would be dropped as outdated.
    const qint64 generation = ++_generation;
    const std::optional<qint64> owner = _associationOwnerId;
    std::optional<qv::SharedFuture<void>> clearing;
    if (hidden && _selected && _selected->executable == *normalized) {
        _selected.reset();
        clearing = qv::SharedFuture<void>(publish(std::nullopt, std::nullopt, std::nullopt, true, true));
    }
    notify();
    const QPointer<GameActivityService> self(this);
    co_await saveSettings();
    if (clearing)
        co_await *clearing;
    if (!self)
        co_return;
    if (contextMatches(generation, owner) && !_disposed && _enabled)
        co_await requestRefresh(false, false);
}

QCoro::Task<void> GameActivityService::setArtworkAssociation(QString executable,
                                                             std::optional<GameActivityAssociation> association,
                                                             std::optional<qint64> expectedOwner)
{
    if (_disposed)
        co_return;
    // Refusals differ. A stopped service, an invalid association and an expected owner that no
    // longer matches are thrown for the caller to show; a malformed executable, or an account
    // switch that rebind() has not yet taken up, returns quietly.
    if (!_started)
        throw QvApiException(kSignInAgain);
    const auto normalized = normalizeExecutable(qv::Json(executable.toStdString()));
    if (!normalized)
        co_return;
    std::optional<GameActivityAssociation> validated;
    if (association) {
        // The round trip through JSON applies the same parser as applySettings does when the file
        // is read.
        validated = GameActivityAssociation::tryFromJson(association->toJson());
        if (!validated)
            throw QvApiException(kInvalidAssociation, 422);
    }
    if (expectedOwner && expectedOwner != _associationOwnerId)
        throw QvApiException(kAccountChanged);
    const std::optional<qint64> current = _currentOwnerId ? _currentOwnerId() : std::nullopt;
    if (!current || current != _associationOwnerId)
        co_return;
    auto existing =
        std::find_if(_associations.begin(), _associations.end(), [&](const auto& e) { return e.first == *normalized; });
    if (validated) {
        if (existing != _associations.end())
            existing->second = *validated;
        else
            _associations.emplace_back(*normalized, *validated);
    } else if (existing != _associations.end()) {
        _associations.erase(existing);
    }
    const qint64 generation = ++_generation;
    const std::optional<qint64> owner = _associationOwnerId;
    _artwork = {};
    // Makes the next publication go out even if its content equals the last one; its reply is
    // needed to fill the artwork just cleared.
    _lastPublicationSucceeded = false;
    notify();
    const QPointer<GameActivityService> self(this);
    co_await saveSettings();
    if (!self)
        co_return;
    if (contextMatches(generation, owner) && !_disposed && _enabled)
        co_await requestRefresh(false, false);
}

QCoro::Task<void> GameActivityService::removeArtworkAssociations(QString artworkKey)
{
    auto ownerNow = [this]() -> std::optional<qint64> {
        return _started && !_disposed ? _associationOwnerId : std::nullopt;
    };
    const std::optional<qint64> owner = ownerNow();
    if (!owner)
        co_return;
    // Collected first because setArtworkAssociation erases from _associations, which would
    // invalidate the iterator of a loop over it.
    std::vector<QString> executables;
    for (const auto& [executable, association] : _associations)
        if (association.artworkKey == artworkKey)
            executables.push_back(executable);
    const QPointer<GameActivityService> self(this);
    for (const QString& executable : executables) {
        // self is tested first, as ownerNow uses this. Each removal waits for a save and possibly
        // a scan, during which the account may change or the service may stop.
        if (!self || ownerNow() != owner)
            co_return;
        // Looked up again: during an earlier wait this executable may have been given another key,
        // which must stay.
        const auto association = associationFor(executable);
        if (association && association->artworkKey == artworkKey)
            co_await setArtworkAssociation(executable, std::nullopt, owner);
    }
}

// The client is bound to one account. The predicate it receives reads the state at the time it is
// called and turns false on sign-out, a switch of account, stop or disposal, so a client kept
// beyond that point can notice.
std::shared_ptr<GameArtworkClient> GameActivityService::artworkApi()
{
    const std::optional<qint64> owner = _currentOwnerId ? _currentOwnerId() : std::nullopt;
    if (_disposed || !_started || !owner || owner != _associationOwnerId || !_artworkClients)
        throw QvApiException(kSignInAgain);
    const QPointer<GameActivityService> self(this);
    const qint64 bound = *owner;
    return _artworkClients(bound, [self, bound] {
        return self && !self->_disposed && self->_started && self->_currentOwnerId &&
               self->_currentOwnerId() == bound && self->_associationOwnerId == bound;
    });
}
