/*
 * Compares the update server's JSON manifest with the installed version, then either starts the
 * installation or only offers the newer build. Manual, timed, activation and start-up checks all
 * pass through _singleFlight, which lets one operation run at a time and shares its result. Each
 * outcome lands in the same members through _set or _recordFailure, and _runOperation then saves
 * them as a status file. At start-up _readLastFailure must restore that file before the check,
 * because _check uses the failed and deferred versions to avoid repeating an installation by
 * itself. Code resuming after an await tests a StaleGuard or _disposed before it touches members.
 */
#include "services/update/native_update_service.h"

#include "core/app_version.h"
#include "core/atomic_file.h"
#include "core/worker_call.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "core/whole_match.h"
#include "services/http/http_client.h"
#include "services/native_channels/native_channel_error.h"
#include "services/desktop/desktop_services.h"
#include "services/preferences/preference_file.h"
#include "l10n/translation_key.h"

#include <quorvane_engine/method_channel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cstdlib>

namespace {

// A plain pointer that owns nothing by itself: setInstance() may point it at an object held
// elsewhere, and the destructor clears it only when it still refers to the object being destroyed.
NativeUpdateService* s_instance = nullptr;

const UpdateText kInitialTitle = QStringLiteral(QV_TR_KEY("Préparation de Quorvane"));
const UpdateText kInitialMessage = QStringLiteral(QV_TR_KEY("Initialisation du client natif…"));
const QString kStatusFile = QStringLiteral("update-status.json");
// Despite the name, both markers are searched for anywhere in a failure text, so a message that
// quotes helper output after other words is still recognised.
const QString kCancelledPrefix = QStringLiteral("QUORVANE_UPDATE_UAC_CANCELLED:");
const QString kPermissionPrefix = QStringLiteral("QUORVANE_UPDATE_PERMISSION_REQUIRED:");

qv::Json textOrNull(const std::optional<QString>& text)
{
    return text ? qv::Json(qv::toStd(*text)) : qv::Json(nullptr);
}

// The diagnostics and the status file carry the texts as the member read them.
qv::Json textOrNull(const std::optional<UpdateText>& text)
{
    // Saves the displayed wording, not the key and its parameters. That is why _readLastFailure
    // later wraps the saved string with UpdateText::written instead of treating it as a key.
    return text ? qv::Json(qv::toStd(text->shown())) : qv::Json(nullptr);
}

// Whether a failure's text, or a text it quotes, holds a helper's marker.
bool mentions(const UpdateText& text, const QString& marker)
{
    if (text.key.contains(marker))
        return true;
    // A quoted text sits in the parameters, not the key. For an installer marker the key is
    // "Dernière installation de {version} : {detail}" and the helper's output is the "detail"
    // value, so testing the key alone would miss it. Values that are not strings are skipped.
    for (const QVariant& value : text.params) {
        if (value.metaType() == QMetaType::fromType<QString>() && value.toString().contains(marker))
            return true;
    }
    return false;
}

// Fills only the fields left unset, so a caller can replace the clock, folder or exit function one
// at a time. After this call the clock and support folder pointers are not null, which the
// constructor and _workspace rely on.
NativeUpdateEnvironment completed(NativeUpdateEnvironment environment)
{
    if (!environment.clock)
        environment.clock = &qv::Clock::system();
    if (!environment.supportFolder)
        environment.supportFolder = &qv::prefs::AppSupportFolder::standard();
    if (environment.processId == 0)
        environment.processId = QCoreApplication::applicationPid();
    // Qt needs a live QCoreApplication to work out this path, so the application object must exist
    // before a service is built with an empty path.
    if (environment.executablePath.isEmpty())
        environment.executablePath = QCoreApplication::applicationFilePath();
    // _Exit skips static destructors, atexit handlers and stream flushing, so whatever must
    // survive has to be on disk before this is called.
    if (!environment.exitProcess)
        environment.exitProcess = [](int code) { std::_Exit(code); };
    if (!environment.refreshShortcuts)
        environment.refreshShortcuts = [](bool restore) { return WindowsBranding::refreshShortcuts(restore); };
    return environment;
}

} // namespace

// These names go into the diagnostics and the status file. The switch has no default, so a
// compiler can warn when a new phase lacks a name; the final return covers a value outside the
// enum.
QString nativeUpdatePhaseName(NativeUpdatePhase phase)
{
    switch (phase) {
    case NativeUpdatePhase::idle:
        return QStringLiteral("idle");
    case NativeUpdatePhase::checking:
        return QStringLiteral("checking");
    case NativeUpdatePhase::ready:
        return QStringLiteral("ready");
    case NativeUpdatePhase::available:
        return QStringLiteral("available");
    case NativeUpdatePhase::downloading:
        return QStringLiteral("downloading");
    case NativeUpdatePhase::installing:
        return QStringLiteral("installing");
    case NativeUpdatePhase::warning:
        return QStringLiteral("warning");
    }
    return QStringLiteral("idle");
}

// _clock is bound to the clock held in _environment. Members are initialised in declaration order,
// whatever the order written here, so _environment must stay declared before _clock.
NativeUpdateService::NativeUpdateService(NativeUpdateEnvironment environment, QObject* parent)
    : QObject(parent), _environment(completed(std::move(environment))), _clock(*_environment.clock),
      _installedVersion(QString::fromLatin1(qv::kInstalledVersion)),
      _title(kInitialTitle), _message(kInitialMessage)
{
}

NativeUpdateService::~NativeUpdateService()
{
    // A live timer means the lifecycle handler is still installed. dispose() resets the timer and
    // removes the handler itself, so after it this step is skipped.
    if (_automaticTimer)
        _removeLifecycleHandler();
    if (s_instance == this)
        s_instance = nullptr;
}

// Creates the service on first use with an empty environment, which completed() then fills. No
// lock guards the creation, so first use belongs on a single thread.
NativeUpdateService& NativeUpdateService::instance()
{
    if (!s_instance)
        s_instance = new NativeUpdateService(NativeUpdateEnvironment{});
    return *s_instance;
}

void NativeUpdateService::setInstance(NativeUpdateService* service)
{
    s_instance = service;
}

// ---- state ----

void NativeUpdateService::_notify()
{
    // After dispose() the members may still change as a running operation winds down, but
    // listeners no longer hear of it.
    if (!_disposed)
        emit changed();
}

// Every field is stored before the signal goes out, so a listener reading them sees one consistent
// state. _lastResult is copied from _message because the parameter has already been moved from.
// Omitting the progress clears the previous value.
void NativeUpdateService::_set(NativeUpdatePhase phase, UpdateText title, UpdateText message, std::optional<double> progress)
{
    _phase = phase;
    _title = std::move(title);
    _message = std::move(message);
    _progress = progress;
    _lastResult = _message;
    _notify();
}

void NativeUpdateService::_setManifestForTest(std::optional<UpdateManifest> manifest)
{
    _manifest = std::move(manifest);
    _notify();
}

void NativeUpdateService::_setLastErrorForTest(std::optional<QString> error)
{
    _lastError = error ? std::optional<UpdateText>(UpdateText(*error)) : std::nullopt;
    _notify();
}

void NativeUpdateService::_setLastCheckedAtForTest(std::optional<QDateTime> at)
{
    _lastCheckedAt = std::move(at);
    _notify();
}

void NativeUpdateService::_setRunningForTest(bool running)
{
    if (running)
        _running = qv::SharedFuture<bool>();
    else if (_running) {
        // The future is copied out and _running cleared before the value is set, so a waiter that
        // resumes at once finds no operation in progress. _runOperation keeps the same order.
        qv::SharedFuture<bool> future = *_running;
        _running.reset();
        future.setValue(false);
    }
    _notify();
}

void NativeUpdateService::_setRestartPendingForTest(bool pending)
{
    _restartPending = pending;
    _notify();
}

// The flag is set first so that nothing started from here on can emit or begin a check. A second
// call finds both timers gone and does nothing more.
void NativeUpdateService::dispose()
{
    _disposed = true;
    if (_restartTimer) {
        _restartTimer->stop();
        _restartTimer.reset();
    }
    if (_automaticTimer) {
        _automaticTimer->stop();
        _automaticTimer.reset();
        _removeLifecycleHandler();
    }
}

// Builds both the text shown as diagnostics and the content of the status file. Absent values are
// written as null so the keys are always present. _readLastFailure looks up several of these keys
// by name, so renaming one here without changing it there loses the state saved by the previous
// run.
QByteArray NativeUpdateService::_diagnosticsJson() const
{
    qv::Json json = qv::Json::object();
    json["installedVersion"] = qv::toStd(_installedVersion);
    json["availableVersion"] = _manifest ? qv::Json(qv::toStd(_manifest->version)) : qv::Json(nullptr);
    json["phase"] = qv::toStd(nativeUpdatePhaseName(_phase));
    // Kept in local time but written in UTC with milliseconds: 14:30 at UTC+2 becomes
    // 12:30:00.000Z.
    json["lastCheckedAt"] = _lastCheckedAt ? qv::Json(qv::toStd(_lastCheckedAt->toUTC().toString(Qt::ISODateWithMs)))
                                           : qv::Json(nullptr);
    json["lastResult"] = textOrNull(_lastResult);
    json["lastError"] = textOrNull(_lastError);
    json["lastFailedVersion"] = textOrNull(_lastFailedVersion);
    json["lastInstallationFailure"] = textOrNull(_lastInstallationFailure);
    json["lastDeferredVersion"] = textOrNull(_lastDeferredVersion);
    json["permissionRequired"] = _permissionRequired;
    json["administratorRequested"] = _administratorRequested;
    json["helperStage"] = textOrNull(_helperStage);
    json["helperExitCode"] = _helperExitCode ? qv::Json(*_helperExitCode) : qv::Json(nullptr);
    return qv::dumpJsonIndented(json, 2);
}

QString NativeUpdateService::diagnostics() const
{
    return QString::fromUtf8(_diagnosticsJson());
}

// ---- operations ----

QCoro::Task<bool> NativeUpdateService::checkForUpdates()
{
    if (_disposed)
        co_return false;
    Operation check = [this] { return _check(false, {}, false); };
    const bool result = co_await _singleFlight(check);
    co_return result;
}

// Used by the timer and by window activation. It gives way to a running operation or a pending
// restart instead of joining it, whereas checkForUpdates() joins and ignores the minimum gap.
QCoro::Task<void> NativeUpdateService::checkAfterResume()
{
    if (_disposed || _running || _restartPending)
        co_return;
    // Uses the monotonic clock, so changing the system time neither blocks nor forces a check.
    // Failed checks set this mark too, so repeated activation does not hammer an unreachable
    // server.
    if (_lastCheckedMonotonicMs && _clock.monotonicMs() - *_lastCheckedMonotonicMs < minimumCheckGapMs)
        co_return;
    (void)co_await checkForUpdates();
}

void NativeUpdateService::startAutomaticChecks()
{
    // The timer doubles as the "already started" mark, so a second call installs neither a second
    // timer nor a second handler.
    if (_disposed || _automaticTimer)
        return;
    _installLifecycleHandler();
    _automaticTimer = _clock.createTimer();
    connect(_automaticTimer.get(), &qv::Timer::timeout, this, [this] { (void)checkAfterResume(); });
    _automaticTimer->start(automaticCheckIntervalMs, false);
}

void NativeUpdateService::_installLifecycleHandler()
{
    if (!_environment.messenger)
        return;
    // The channel keeps the handler, which may be called once the service is gone. The guard is
    // captured by value and asked before `this` is used.
    const qv::StaleGuard alive(this);
    quorvane::engine::MethodChannel(_environment.messenger, lifecycleChannel)
        .setMethodCallHandler([alive, this](const quorvane::engine::MethodCall& call,
                                     std::unique_ptr<quorvane::engine::MethodResult> result) {
            // Answers first, whatever the method, so the sender gets its reply without waiting for
            // a check and even when the guard is stale.
            result->success();
            if (call.method == "appActivated" && alive.stillCurrent())
                (void)checkAfterResume();
        });
}

void NativeUpdateService::_removeLifecycleHandler()
{
    if (_environment.messenger)
        quorvane::engine::MethodChannel(_environment.messenger, lifecycleChannel).setMethodCallHandler({});
}

QCoro::Task<bool> NativeUpdateService::checkAndInstallAtStartup()
{
    // Must finish before the check: it restores _lastFailedVersion and _lastDeferredVersion, which
    // stop _check from installing the same build again at every start.
    if (!_disposed)
        co_await _readLastFailure();
    if (!_disposed && !_updateStart) {
        Operation check = [this] { return _check(true, {}, true); };
        const bool result = co_await _singleFlight(check);
        co_return result;
    }
    // Reached when no check is started. A failure just restored from disk stays on screen instead
    // of being replaced by the ready message.
    if (!_lastError)
        _set(NativeUpdatePhase::ready, QStringLiteral(QV_TR_KEY("Quorvane est prêt")),
             QStringLiteral(QV_TR_KEY("Version locale prête.")), 1.0);
    co_return false;
}

// Runs the operation, or joins the one in progress. A joining caller's own operation is dropped,
// so a start-up check that joins a manual one gets that one's result and installs nothing itself.
// A pending restart answers true without running anything.
QCoro::Task<bool> NativeUpdateService::_singleFlight(Operation operation)
{
    if (_restartPending)
        co_return true;
    if (_running) {
        // Copied because _runOperation resets _running before it resolves the future; a reference
        // into the member would dangle.
        const qv::SharedFuture<bool> running = *_running;
        const bool joined = co_await running;
        co_return joined;
    }
    qv::SharedFuture<bool> future;
    // Set before the operation starts, since a QCoro task runs at once up to its first suspension
    // and a nested request must already find it.
    _running = future;
    // Runs on its own, so the operation ends even when this caller stops waiting.
    (void)_runOperation(future, std::move(operation));
    const bool result = co_await future;
    co_return result;
}

QCoro::Task<void> NativeUpdateService::_runOperation(qv::SharedFuture<bool> future, Operation operation)
{
    const qv::StaleGuard alive(this);
    bool result = false;
    try {
        result = co_await operation();
    } catch (...) {
        if (alive.stillCurrent())
            _recordFailure(std::current_exception());
        result = false;
    }
    if (alive.stillCurrent()) {
        // The task starts writing here, whether or not it is awaited below.
        QCoro::Task<void> persisting = _persistStatus();
        // A restart ends the process next: its status must be on disk first. Otherwise the caller (the
        // start-up page among them) goes on while the file is written.
        if (result || _restartPending)
            co_await std::move(persisting);
    }
    if (alive.stillCurrent()) {
        if (_running)
            _running.reset();
        _notify();
    }
    // Resolved last, after _running is cleared, so a resumed caller can start a new operation
    // straight away. It is also set when the service is gone, otherwise the waiters would never
    // resume.
    future.setValue(result);
}

// ---- check ----

QUrl NativeUpdateService::_manifestUri() const
{
    // The trailing slash matters to URL resolution. With a base path of /app the last segment
    // would be replaced, giving /updates/windows/native/latest.json; with /app/ the result is
    // /app/updates/windows/native/latest.json.
    QString base = _environment.serverBaseAddress.toString(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base).resolved(QUrl(QStringLiteral("updates/windows/native/latest.json")));
}

std::unique_ptr<HttpClient> NativeUpdateService::_createClient() const
{
    HttpClientOptions options;
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 30000;
    return std::make_unique<HttpClient>(std::move(options), _environment.transport, &_clock);
}

// Returns true only when _apply does. False covers up to date, offered but not installed, failed
// and abandoned alike, so callers must read the phase to tell them apart. Failures are recorded
// here and do not reach the caller as exceptions.
QCoro::Task<bool> NativeUpdateService::_check(bool installWhenFound, std::function<bool()> canApply,
                                              bool requestAdministrator)
{
    // Every installation asks for Windows authorisation: the flag changes nothing.
    (void)requestAdministrator;
    const qv::StaleGuard alive(this);
    try {
        // Clears only the displayed error. The failed version and its explanation stay, and are
        // put back further down if the server still offers that build.
        _lastError.reset();
        _set(NativeUpdatePhase::checking, QStringLiteral(QV_TR_KEY("Vérification de Quorvane")),
             QStringLiteral(QV_TR_KEY("Recherche d’une mise à jour sécurisée…")));

        const QUrl manifestUri = _manifestUri();
        HttpRequest request;
        request.url = manifestUri;
        QUrlQuery query;
        // The changing value makes each request URL different, so a cache keyed on the URL cannot
        // answer with an old manifest. The query goes on the request only; the manifest is parsed
        // against the bare address.
        query.addQueryItem(QStringLiteral("checked_at"), QString::number(_clock.nowUtc().toMSecsSinceEpoch()));
        request.url.setQuery(query);
        setHttpHeader(request.headers, "Cache-Control", "no-cache");
        std::unique_ptr<HttpClient> client = _createClient();
        std::unique_ptr<HttpStream> stream = co_await client->openStream(request);
        // The service may have been destroyed during the wait, so the guard is asked before any
        // member is read. The same test follows the later waits.
        if (!alive.stillCurrent())
            co_return false;
        if (!stream->status())
            throw HttpError(HttpError::Kind::Protocol, QStringLiteral("no status"));
        if (*stream->status() < 200 || *stream->status() > 299)
            throw UpdateHttpStatusError(*stream->status());
        // Read as it arrives, up to the cap: a huge reply is never held in memory.
        QByteArray body;
        while (const std::optional<QByteArray> block = co_await stream->next()) {
            if (!alive.stillCurrent())
                co_return false;
            body.append(*block);
            // Tested after each block, so at most one block beyond the limit is held. A body of
            // exactly manifestLimit bytes passes.
            if (body.size() > manifestLimit) {
                stream->cancel();
                throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Manifest invalide.")));
            }
        }
        if (!alive.stillCurrent())
            co_return false;
        stream.reset();

        QString text = QString::fromUtf8(body);
        // A byte order mark would make the JSON parser reject the text. Only the first one found
        // is removed.
        const qsizetype mark = text.indexOf(QChar(0xFEFF));
        if (mark >= 0)
            text.remove(mark, 1);
        // A body that is not JSON at all is as invalid as one that is not an object.
        const std::optional<qv::Json> json = qv::tryParseJson(text.toUtf8());
        if (!json || !json->is_object())
            throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Manifest invalide.")));
        UpdateManifest manifest = UpdateManifest::fromJson(*json, manifestUri);
        // dispose() during the transfer ends the check here, before its answer changes the stored
        // state.
        if (_disposed)
            co_return false;

        // Two marks for one moment: the wall clock time is for display and diagnostics, the
        // monotonic one for the gap in checkAfterResume().
        _lastCheckedAt = _clock.nowUtc().toLocalTime();
        _lastCheckedMonotonicMs = _clock.monotonicMs();
        // An equal or older build counts as up to date, so the service never downgrades. With
        // 2.4.0 installed, a manifest for 2.4.0 or 2.3.9 ends here and drops any build offered
        // before.
        if (update_versions::compareVersions(manifest.version, _installedVersion) <= 0) {
            _manifest.reset();
            _set(NativeUpdatePhase::ready, QStringLiteral(QV_TR_KEY("Quorvane est à jour")),
                 UpdateText(QStringLiteral(QV_TR_KEY("Version {version} vérifiée.")),
                            {{QStringLiteral("version"), _installedVersion}}),
                 1.0);
            co_return false;
        }

        // Keep an archive this process already verified for the same build.
        if (_manifest && _manifest->archivePath && _manifest->version == manifest.version &&
            _manifest->sha256 == manifest.sha256 && _manifest->size == manifest.size)
            manifest.archivePath = _manifest->archivePath;
        _manifest = manifest;
        const QString version = manifest.version;
        // An empty optional differs from every string, so with no failure or deferral on record
        // both tests pass. With 2.5.0 recorded as failed, 2.5.0 is only offered, while 2.5.1 is
        // installed.
        if (installWhenFound && version != _lastFailedVersion && version != _lastDeferredVersion) {
            co_await _downloadAndVerify(&manifest);
            if (!alive.stillCurrent())
                co_return false;
            // The download worked on the local copy. Its archive path goes back to the member only
            // if that still describes the same version after the wait.
            if (_manifest && _manifest->version == version)
                _manifest->archivePath = manifest.archivePath;
            const bool applied = co_await _apply(manifest, canApply);
            co_return applied;
        }

        if (version == _lastFailedVersion)
            _lastError = _lastInstallationFailure;
        const QVariantMap versionParam{{QStringLiteral("version"), version}};
        UpdateText message;
        // Deferral is tested first, so a version that is both deferred and failed gets the
        // deferral message, although _lastError still shows the failure.
        if (version == _lastDeferredVersion)
            message = QStringLiteral(
                QV_TR_KEY("Installation reportée. Vous pourrez la relancer explicitement depuis les paramètres."));
        else if (version == _lastFailedVersion)
            message = UpdateText(QStringLiteral(QV_TR_KEY("La dernière installation de {version} a échoué. Consultez "
                                                          "les diagnostics avant de réessayer dans les paramètres.")),
                                 versionParam);
        else
            message = UpdateText(
                QStringLiteral(QV_TR_KEY("Quorvane {version} est disponible. Installez-la quand vous êtes prêt.")),
                versionParam);
        _set(NativeUpdatePhase::available, QStringLiteral(QV_TR_KEY("Mise à jour disponible")), message);
        co_return false;
    } catch (...) {
        // An exception can arrive after the service is gone, so the guard comes before the time
        // marks and the failure are written.
        if (!alive.stillCurrent())
            co_return false;
        _lastCheckedAt = _clock.nowUtc().toLocalTime();
        _lastCheckedMonotonicMs = _clock.monotonicMs();
        _recordFailure(std::current_exception());
        co_return false;
    }
}

// ---- failures ----

QString NativeUpdateService::_redactDiagnostic(const QString& text)
{
    return qv::redactDiagnostic(text);
}

// Turns an exception into state: it is rethrown to find its type, sorted into a kind, then given a
// text for the member. Handlers are tried from top to bottom, so a derived type has to stay above
// its base. Only UpdateFormatError fills `message`, hence only its text can carry a helper's
// marker.
void NativeUpdateService::_recordFailure(std::exception_ptr error)
{
    enum class Kind { format, httpStatus, httpTimeout, http, fileSystem, hostChannel, other };
    Kind kind = Kind::other;
    UpdateText message;
    int status = 0;
    std::optional<int> osCode;
    try {
        std::rethrow_exception(error);
    } catch (const UpdateFormatError& e) {
        kind = Kind::format;
        message = e.text();
    } catch (const UpdateHttpStatusError& e) {
        kind = Kind::httpStatus;
        status = e.status();
    } catch (const HttpError& e) {
        kind = e.isTimeout() ? Kind::httpTimeout : Kind::http;
    } catch (const UpdateFileSystemError& e) {
        kind = Kind::fileSystem;
        osCode = e.osCode();
    } catch (const qv::FileError&) {
        kind = Kind::fileSystem;
    } catch (const NativeChannelError&) {
        kind = Kind::hostChannel;
    } catch (...) {
        kind = Kind::other;
    }

    // A refused Windows prompt is treated as a postponement: no error is kept, and the version is
    // noted as deferred if a manifest is known. _check then offers that build without installing
    // it by itself.
    if (mentions(message, kCancelledPrefix)) {
        _lastDeferredVersion = _manifest ? std::optional<QString>(_manifest->version) : std::nullopt;
        _lastError.reset();
        _set(NativeUpdatePhase::available, QStringLiteral(QV_TR_KEY("Installation reportée")),
             QStringLiteral(QV_TR_KEY("L’autorisation Windows a été annulée. Quorvane reste ouvert ; aucune "
                                      "installation n’a été remplacée.")));
        return;
    }
    // Permission comes from the helper's marker or from one of three system codes. A file error
    // with another code, or none, gets the general file access text below.
    const bool permission = mentions(message, kPermissionPrefix) ||
                            (kind == Kind::fileSystem && osCode && (*osCode == 5 || *osCode == 13 || *osCode == 740));
    if (permission)
        _permissionRequired = true;
    // Read now because _set at the end replaces the phase with warning.
    const bool duringInstallation = _phase == NativeUpdatePhase::downloading || _phase == NativeUpdatePhase::installing;

    UpdateText text;
    // The order decides which text wins: permission outranks the kind, so a helper message
    // carrying that marker is replaced by the advice on administrator rights. A server answer of
    // 503 gives "HTTP 503".
    if (permission)
        text = QStringLiteral(QV_TR_KEY("Windows refuse les droits nécessaires pour remplacer cette installation. "
                                        "Réessayez avec les droits administrateur. Une élévation ne contourne pas un "
                                        "blocage antivirus ou Smart App Control."));
    else if (kind == Kind::httpStatus)
        text = UpdateText(QStringLiteral(QV_TR_KEY("Le serveur de mise à jour répond HTTP {status}.")),
                          {{QStringLiteral("status"), QString::number(status)}});
    else if (kind == Kind::httpTimeout)
        text = QStringLiteral(QV_TR_KEY("Le serveur de mise à jour ne répond pas dans le délai prévu."));
    else if (kind == Kind::http)
        text = QStringLiteral(QV_TR_KEY("Impossible de joindre le serveur de mise à jour."));
    else if (kind == Kind::format && !message.isEmpty())
        text = message;
    else if (kind == Kind::fileSystem)
        text = QStringLiteral(QV_TR_KEY("Accès aux fichiers de mise à jour refusé. Vérifiez les droits du dossier et "
                                        "les alertes antivirus."));
    else if (kind == Kind::hostChannel)
        text = QStringLiteral(QV_TR_KEY("L’application n’a pas pu se fermer pour terminer la mise à jour."));
    else
        text = QStringLiteral(QV_TR_KEY("La mise à jour a échoué. Consultez les diagnostics et réessayez."));

    // Only what was not written here (a helper's text, a quoted value) can hold a local path.
    const UpdateText redacted = text.mapped(&NativeUpdateService::_redactDiagnostic);
    _lastError = redacted;
    // Only a failure while downloading or installing marks the version as failed. A failed check
    // leaves it unmarked, so a network error does not stop a later automatic installation.
    if (duringInstallation && _manifest) {
        _lastFailedVersion = _manifest->version;
        _lastInstallationFailure = redacted;
    }
    _set(NativeUpdatePhase::warning, QStringLiteral(QV_TR_KEY("Mise à jour non installée")), redacted);
}

// ---- files ----

QCoro::Task<QString> NativeUpdateService::_workspace()
{
    const QString support = co_await _environment.supportFolder->path();
    const QString workspace = QDir(support).filePath(QStringLiteral("updates/native"));
    // mkpath also succeeds when the folder already exists, so each caller can ask for the
    // workspace without checking first.
    if (!QDir().mkpath(workspace))
        throw UpdateFileSystemError(QStringLiteral("cannot create the update workspace"));
    co_return workspace;
}

QCoro::Task<void> NativeUpdateService::_persistStatus()
{
    if (_disposed)
        co_return;
    const qv::StaleGuard alive(this);
    try {
        const QString workspace = co_await _workspace();
        if (!alive.stillCurrent() || _disposed)
            co_return;
        // The synced write runs on a worker, after any earlier one: at start-up it sat on the interface
        // thread between the check's answer and the sign-in page.
        std::shared_ptr<qv::SerialQueue> queue = _statusWrites;
        // The JSON is built here, before the job is queued, so the worker reads no members of the
        // service. The process number in the suffix keeps two running instances from sharing a
        // temporary file.
        auto job = [path = QDir(workspace).filePath(kStatusFile), bytes = _diagnosticsJson(),
                    suffix = QStringLiteral(".part-%1").arg(_environment.processId)]() -> QCoro::Task<void> {
            auto write = qv::onWorker([path, bytes, suffix] {
                qv::writeFileAtomically(path, bytes, suffix);
                return true;
            });
            co_await write;
        };
        co_await queue->run(job);
    } catch (...) {
        // The status file is a diagnostic aid: losing it changes nothing else.
    }
}

// Restores what an earlier run learned from two sources: the status file, then the newest
// installer marker, which can replace it. Each has its own error handling, so a damaged status
// file does not hide a marker.
QCoro::Task<void> NativeUpdateService::_readLastFailure()
{
    const qv::StaleGuard alive(this);
    try {
        const QString workspace = co_await _workspace();
        if (!alive.stillCurrent())
            co_return;

        // 1: the status of an earlier run.
        try {
            const std::optional<QByteArray> bytes =
                qv::readFileCapped(QDir(workspace).filePath(kStatusFile), statusFileLimit - 1);
            const std::optional<qv::Json> json = bytes ? qv::tryParseJson(*bytes) : std::nullopt;
            if (json && json->is_object()) {
                // A missing key and a value of the wrong type both give an empty result, so each
                // field can be ignored separately.
                const auto text = [&](const char* key) -> std::optional<QString> {
                    const auto it = json->find(key);
                    if (it == json->end() || !it->is_string())
                        return std::nullopt;
                    return qv::toQString(*it);
                };
                if (const auto deferred = text("lastDeferredVersion"); deferred && update_versions::isVersion(*deferred))
                    _lastDeferredVersion = deferred;
                const auto failed = text("lastFailedVersion");
                // A failure matters only while that version is newer than the installed one. If
                // 2.5.0 failed but 2.5.0 now runs, the record is dropped along with its stage and
                // exit code.
                if (failed && update_versions::isVersion(*failed) &&
                    update_versions::compareVersions(*failed, _installedVersion) > 0) {
                    _lastFailedVersion = failed;
                    const auto permission = json->find("permissionRequired");
                    _permissionRequired = permission != json->end() && permission->is_boolean() &&
                                          permission->get<bool>();
                    // Only these stage names are accepted from the file; other text is ignored, so
                    // the diagnostics do not repeat arbitrary content.
                    static const QStringList stages = {
                        QStringLiteral("starting-user-broker"), QStringLiteral("starting-worker"),
                        QStringLiteral("requesting-windows-authorization"),
                        QStringLiteral("verifying-archive-before-exit"),
                        QStringLiteral("worker-ready-client-exit-requested")};
                    if (const auto stage = text("helperStage"); stage && stages.contains(*stage))
                        _helperStage = stage;
                    const auto exitCode = json->find("helperExitCode");
                    if (exitCode != json->end() && exitCode->is_number_integer())
                        _helperExitCode = exitCode->get<qint64>();
                    const auto failure = text("lastInstallationFailure");
                    // Saved as the member read it then: shown as written.
                    _lastInstallationFailure =
                        failure ? UpdateText::written(_redactDiagnostic(*failure))
                                : UpdateText(QStringLiteral(QV_TR_KEY("La dernière installation a échoué.")));
                    // Replays the saved failure as if it had just happened, which sets _lastError
                    // and the warning phase for the interface.
                    _recordFailure(std::make_exception_ptr(UpdateFormatError(*_lastInstallationFailure)));
                }
            }
        } catch (...) {
            // An unreadable status file still lets the failure markers speak.
        }

        // 2-7: the newest failure marker an installer left behind.
        const QFileInfoList files = QDir(workspace).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        std::optional<QFileInfo> newest;
        for (const QFileInfo& file : files) {
            if (!file.filePath().endsWith(QLatin1String(".failed")))
                continue;
            // On equal times the first file listed is kept.
            if (!newest || file.lastModified() > newest->lastModified())
                newest = file;
        }
        if (!newest)
            co_return;
        // The version is read from the file name: "transaction-2-5-0-77.failed" gives 2.5.0. The
        // hyphen after the third number is required, and a name that does not match ends the
        // search without trying an older marker.
        static const QRegularExpression transaction(QStringLiteral("transaction-([0-9]+)-([0-9]+)-([0-9]+)-"));
        const QRegularExpressionMatch match = transaction.match(newest->fileName());
        if (!match.hasMatch())
            co_return;
        const QString version =
            QStringLiteral("%1.%2.%3").arg(match.captured(1), match.captured(2), match.captured(3));
        if (update_versions::compareVersions(version, _installedVersion) <= 0)
            co_return;
        // The higher version wins. A status file naming 2.6.0 outranks a marker for 2.5.0, while
        // for equal versions the marker goes on to replace the saved text.
        if (_lastFailedVersion && update_versions::compareVersions(*_lastFailedVersion, version) > 0)
            co_return;
        // Recorded before the marker is read, so even an unreadable one prevents an automatic
        // retry of that version.
        _lastFailedVersion = version;
        const std::optional<QByteArray> bytes = qv::readFileCapped(newest->filePath(), statusFileLimit);
        if (!bytes)
            co_return;
        QString text = QString::fromUtf8(*bytes);
        // The cut counts UTF-16 units and comes before the mark and outer spaces are removed, so
        // the final text can be shorter than 1200.
        if (text.size() > 1200)
            text = qv::cutUtf16(text, 1200);
        const qsizetype mark = text.indexOf(QChar(0xFEFF));
        if (mark >= 0)
            text.remove(mark, 1);
        text = text.trimmed();
        _recordFailure(std::make_exception_ptr(UpdateFormatError(
            UpdateText(QStringLiteral(QV_TR_KEY("Dernière installation de {version} : {detail}")),
                       {{QStringLiteral("version"), version}, {QStringLiteral("detail"), text}}))));
        // _recordFailure fills this field only while downloading or installing, so at start-up it
        // is copied from what that call left in _lastError, with redaction already applied.
        _lastInstallationFailure = _lastError;
    } catch (...) {
        // Restoring the last failure is best effort.
    }
}
