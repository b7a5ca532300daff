// Download, verification and the installation transaction of the self-updater. The application never
// replaces its own files: it prepares one transaction in the update workspace, starts a broker (as the
// member) and an authorised worker through the host, and leaves once the worker has the new build ready.
// From then on the helpers and the application speak only through marker files.
#include "services/update/native_update_service.h"
#include "services/update/archive_code_check.h"

#include "core/app_version.h"
#include "core/atomic_file.h"
#include "core/stale_guard.h"
#include "core/whole_match.h"
#include "services/http/http_client.h"
#include "services/native_channels/native_channel_error.h"
#include "l10n/translation_key.h"

#include <quorvane_engine/encodable_value.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

using quorvane::engine::EncodableMap;
using quorvane::engine::EncodableValue;

namespace {

// A marker for the failure handling, never shown: its prefix turns the failure into a postponed installation
// with a text of its own.
const QString kUacCancelled = QStringLiteral(QV_AS_WRITTEN("QUORVANE_UPDATE_UAC_CANCELLED: autorisation Windows annulée."));
// Thrown by _downloadAndVerify and _apply once the service is disposed or no longer current, so
// the coroutine ends with an exception instead of going on with members it may no longer touch.
const QString kVerificationCancelled = QStringLiteral(QV_TR_KEY("Vérification annulée."));

// Only a permission failure gets a code; 0 means there is none, and fileError turns that into an
// empty optional rather than passing on a false number.
int osCodeOf(const QFileDevice& file)
{
    return file.error() == QFileDevice::PermissionsError ? 13 : 0;
}

UpdateFileSystemError fileError(const QFileDevice& file, const QString& what)
{
    const int code = osCodeOf(file);
    return UpdateFileSystemError(what + QStringLiteral(": ") + file.errorString(),
                                 code ? std::optional<int>(code) : std::nullopt);
}

// A missing file is not an error, so callers can clear leftovers without looking first. A file
// that exists but cannot be removed throws and so ends the download or the installation.
void removeIfExists(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        throw fileError(file, QStringLiteral("remove"));
}

// Writes and flushes the whole text; the helpers only read these files once they are complete.
void writeWhole(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A short write counts as a failure, just like a refused one. The flush is tested here because
    // close() returns nothing, so an error on buffered data would go unnoticed there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush())
        throw fileError(file, QStringLiteral("write"));
    file.close();
}

// toHex writes lowercase digits and the comparisons with manifest.sha256 are case-sensitive, so
// the manifest has to carry its digest in lowercase.
QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Reads through the device in blocks, so a large archive is not held in memory. An unreadable file
// gives an empty optional, which equals no digest, and _downloadAndVerify then fetches the archive
// again.
std::optional<QString> fileSha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

// The text a helper left in a failure marker, shown as written (a huge one is not read).
UpdateText markerText(const QString& path)
{
    // The size is tested before anything is read. A file that has vanished reports size 0, passes
    // this test and then throws at open below.
    if (QFileInfo(path).size() > NativeUpdateService::statusFileLimit)
        return QStringLiteral(QV_TR_KEY("L’assistant de mise à jour a signalé une erreur."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(file, QStringLiteral("read"));
    QString text = QString::fromUtf8(file.readAll());
    // trimmed() does not count U+FEFF as white space, so a byte order mark has to be taken out
    // first or it would stay in front of the message.
    const qsizetype mark = text.indexOf(QChar(0xFEFF));
    if (mark >= 0)
        text.remove(mark, 1);
    return UpdateText::written(text.trimmed());
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Brings two spellings of a path to one form by text alone, without resolving links: on Windows
// "C:\Apps\Q\" and "C:/Apps/./Q" both become "C:/Apps/Q".
QString comparablePath(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool samePathIgnoringCase(const QString& a, const QString& b)
{
    return comparablePath(a).compare(comparablePath(b), Qt::CaseInsensitive) == 0;
}

// The {code} value of a helper's failure: its number, or the word for an unknown one.
QVariant codeText(const EncodableValue* value)
{
    // The pointer may be null when the host's reply has no such key; that case and a value that is
    // not an integer both end at the word below, which stays an UpdateText so that it is worded in
    // the language of the sentence around it.
    const std::optional<std::int64_t> code = value ? value->integer() : std::nullopt;
    if (code)
        return QString::number(*code);
    return QVariant::fromValue(UpdateText(QStringLiteral(QV_TR_KEY("inconnu"))));
}

} // namespace

// ---- download ----

QCoro::Task<void> NativeUpdateService::_downloadAndVerify(UpdateManifest* target)
{
    // Reuses a finished archive or streams a new one into the part file while hashing it, and
    // gives it its final name only once size and digest agree. Success is reported through
    // target->archivePath, every failure through an exception. The target is written after
    // suspensions, so it must outlive this coroutine; the copy keeps the checks on one fixed set
    // of values.
    const qv::StaleGuard alive(this);
    const UpdateManifest manifest = *target;
    _set(NativeUpdatePhase::downloading, QStringLiteral(QV_TR_KEY("Mise à jour disponible")),
         UpdateText(QStringLiteral(QV_TR_KEY("Téléchargement de Quorvane {version}…")),
                    {{QStringLiteral("version"), manifest.version}}),
         0.0);
    const QString workspace = co_await _workspace();
    if (!alive.stillCurrent())
        throw UpdateFormatError(kVerificationCancelled);
    const QString archive = QDir(workspace).filePath(QStringLiteral("quorvane-%1.zip").arg(manifest.version));
    const QString part = archive + QStringLiteral(".part");

    // Partial downloads of earlier runs, of any build, only take room.
    const QStringList stale = QDir(workspace).entryList({QStringLiteral("quorvane-*.zip.part")}, QDir::Files);
    // The pattern also matches the part file of this very version, so a download starts again from
    // the first byte and is not resumed.
    for (const QString& name : stale)
        removeIfExists(QDir(workspace).filePath(name));

    // A complete archive of this build is used again.
    if (QFileInfo(archive).isFile() && QFileInfo(archive).size() == manifest.size &&
        fileSha256Hex(archive) == manifest.sha256) {
        // The length is compared first because it is cheap; the digest is computed only for a file
        // of the right size. On a mismatch the old archive stays in place until its replacement
        // has been verified.
        target->archivePath = archive;
        co_return;
    }

    // Whatever ends the download before its archive is in place leaves no partial file behind.
    struct RemovePartOnFailure
    {
        QString path;
        bool done = false;
        // Locals are destroyed in reverse order, so the QFile declared further down is closed
        // before this runs; Windows would not delete the file while it is still open. A removal
        // that fails is ignored here, and the sweep at the start of the next download tries again.
        ~RemovePartOnFailure()
        {
            if (!done)
                QFile::remove(path);
        }
    } cleanup{part};
    HttpRequest request;
    request.url = manifest.url;
    // The client is declared before the stream, so the stream is destroyed first whichever way the
    // function ends.
    std::unique_ptr<HttpClient> client = _createClient();
    std::unique_ptr<HttpStream> stream = co_await client->openStream(request);
    if (!alive.stillCurrent())
        throw UpdateFormatError(kVerificationCancelled);
    if (!stream->status())
        throw HttpError(HttpError::Kind::Protocol, QStringLiteral("no status"));
    // Any answer outside 200 to 299, such as a 404 or a redirect that was not followed, stops here
    // before the part file is opened, so an error page is not stored as an archive.
    if (*stream->status() < 200 || *stream->status() > 299)
        throw UpdateHttpStatusError(*stream->status());

    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw fileError(file, QStringLiteral("open"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    while (true) {
        // An empty optional marks the end of the stream. Each block goes to the file and to the
        // hash in the same order, so the digest covers exactly the bytes written and the file need
        // not be read again.
        const std::optional<QByteArray> block = co_await stream->next();
        if (!alive.stillCurrent())
            throw UpdateFormatError(kVerificationCancelled);
        if (!block)
            break;
        if (file.write(*block) != block->size())
            throw fileError(file, QStringLiteral("write"));
        hash.addData(*block);
        // With an announced size of 1000 bytes and blocks of 600, the second block brings this to
        // 1200: the loop ends and the size comparison below rejects the download.
        received += block->size();
        // More than announced can only fail the size check: stop before it fills the disk.
        if (received > manifest.size)
            break;
        // 10 MB received of 40 MB gives 0.25. The text beside it counts in units of 1024 × 1024
        // bytes, so 10485760 bytes read as "10.0".
        const double fraction = std::clamp(static_cast<double>(received) / static_cast<double>(manifest.size), 0.0, 1.0);
        _set(NativeUpdatePhase::downloading, QStringLiteral(QV_TR_KEY("Téléchargement de la mise à jour")),
             UpdateText(QStringLiteral(QV_TR_KEY("{size} Mo reçus…")),
                        {{QStringLiteral("size"),
                          QString::number(static_cast<double>(received) / 1024.0 / 1024.0, 'f', 1)}}),
             fraction);
    }
    stream.reset();
    // The flush is checked on its own because close() reports no error. The file must also be
    // closed before the rename below, which Windows refuses while this QFile holds it open.
    if (!file.flush())
        throw fileError(file, QStringLiteral("flush"));
    file.close();
    // Tested before the size so that an empty answer gets its own message instead of the one about
    // a wrong size.
    if (received == 0)
        throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Téléchargement vide.")));
    if (received != manifest.size)
        throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Taille du téléchargement invalide.")));
    if (QString::fromLatin1(hash.result().toHex()) != manifest.sha256)
        throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Vérification de sécurité invalide.")));

    // QFile::rename does not replace an existing file, so an older archive of the same name has to
    // go first. Until `done` is set after the rename, the cleanup still deletes the part file on
    // any failure.
    removeIfExists(archive);
    if (!QFile::rename(part, archive))
        throw UpdateFileSystemError(QStringLiteral("rename the verified archive"));
    cleanup.done = true;
    target->archivePath = archive;
}

// ---- apply ----

bool NativeUpdateService::_canApply(const std::function<bool()>& canApply)
{
    // Asked before the installation and again on every poll while the helpers prepare. A disposed
    // service refuses without touching the phase; an empty function counts as consent; a refusal
    // by the caller puts the phase back to available, so callers need only stop and return false.
    if (_disposed)
        return false;
    if (!canApply || canApply())
        return true;
    _set(NativeUpdatePhase::available, QStringLiteral(QV_TR_KEY("Redémarrage reporté")),
         QStringLiteral(
             QV_TR_KEY("Terminez l’appel ou l’envoi en cours, puis réessayez. La mise à jour reste disponible.")));
    return false;
}

QCoro::Task<bool> NativeUpdateService::_apply(UpdateManifest manifest, std::function<bool()> canApply)
{
    // Disposal ends in an exception, while a refusal by canApply gives false, because _canApply
    // has already shown the postponed state.
    if (_disposed)
        throw UpdateFormatError(kVerificationCancelled);
    if (!_canApply(canApply))
        co_return false;
    _administratorRequested = true;
    _set(NativeUpdatePhase::installing, QStringLiteral(QV_TR_KEY("Installation de la mise à jour")),
         QStringLiteral(QV_TR_KEY("Autorisez uniquement l’assistant d’installation dans la fenêtre de sécurité "
                                  "Windows. Quorvane reste ouvert tant que cette étape n’est pas prête.")),
         1.0);
    const qv::StaleGuard alive(this);
    const bool installed = co_await _install(manifest, canApply, true);
    if (!installed || !alive.stillCurrent() || _disposed)
        co_return false;
    // _install returned true, so the exit has been asked for, yet this process is still running.
    // From here the timer watches whether it really closes. The deadline uses the monotonic clock,
    // so a change of the system time does not move it.
    _restartPending = true;
    _restartDeadlineMs = _clock.monotonicMs() + restartDeadlineMs;
    // Created and connected once, then reused by later attempts; connecting again would run the
    // inspection twice per tick.
    if (!_restartTimer) {
        _restartTimer = _clock.createTimer();
        connect(_restartTimer.get(), &qv::Timer::timeout, this, [this] { (void)_inspectPendingRestart(); });
    }
    _restartTimer->start(restartInspectionIntervalMs, false);
    co_return true;
}

QCoro::Task<bool> NativeUpdateService::_installConfirmed(std::function<bool()> canApply)
{
    _permissionRequired = false;
    // Without a known manifest there is nothing to download yet, so the remembered deferred and
    // failed versions are forgotten and a whole check runs in place of the steps below.
    if (!_manifest) {
        _lastDeferredVersion.reset();
        _lastFailedVersion.reset();
        const bool result = co_await _check(true, canApply, true);
        co_return result;
    }
    _lastError.reset();
    _permissionRequired = false;
    _lastDeferredVersion.reset();
    const qv::StaleGuard alive(this);
    // A copy, because _manifest can be replaced while the download is suspended.
    UpdateManifest manifest = *_manifest;
    co_await _downloadAndVerify(&manifest);
    if (!alive.stillCurrent())
        co_return false;
    // The archive path is written back only if the same version is still on offer; otherwise one
    // version's manifest would point to the archive of another.
    if (_manifest && _manifest->version == manifest.version)
        _manifest->archivePath = manifest.archivePath;
    const bool applied = co_await _apply(manifest, canApply);
    co_return applied;
}

QCoro::Task<bool> NativeUpdateService::installAvailableUpdate(std::function<bool()> canApply)
{
    // Disposal gives a plain false here, unlike in _apply, where it throws.
    if (_disposed)
        co_return false;
    Operation install = [this, canApply] { return _installConfirmed(canApply); };
    const bool result = co_await _singleFlight(install);
    co_return result;
}

// ---- the transaction ----

QCoro::Task<bool> NativeUpdateService::_install(UpdateManifest manifest, std::function<bool()> canApply,
                                                bool withAuthorisation)
{
    // Every installation runs the worker with Windows authorisation.
    (void)withAuthorisation;
    // Returns true only after the exit has been requested, false when the installation is
    // postponed or the service is no longer current, and throws when it fails. The order matters:
    // the archive and the scripts are checked before anything is written, the broker must confirm
    // itself before the worker is launched, and the exit is requested last, so each earlier
    // failure leaves the application open.
    const qv::StaleGuard alive(this);
    if (!manifest.archivePath)
        throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Archive indisponible.")));
    // Code without a signature never reaches the helpers, unless this build is itself a development build;
    // the elevated helper then checks every signature against this build's publisher.
    if (!isDevelopmentBuild(_environment.executablePath)) {
        // An archive the inspection cannot read gives no report and is refused with the same
        // message as unsigned code.
        const std::optional<ArchiveCodeReport> code = inspectArchiveCode(*manifest.archivePath);
        if (!code || !code->unsignedCode.isEmpty())
            throw UpdateFormatError(QStringLiteral(
                QV_TR_KEY("La signature de la nouvelle version ne correspond pas à Quorvane ; installation refusée.")));
    }
    // The loader is dropped once its texts are stored, so it succeeds at most once. If it throws,
    // it is still set and the next attempt loads again. The reference below is taken after this
    // step so that it sees the loaded texts.
    if (_environment.loadScripts) {
        _environment.scripts = _environment.loadScripts();
        _environment.loadScripts = nullptr;
    }
    const UpdateScriptTexts& scripts = _environment.scripts;
    // Without the helpers nothing can be installed; nothing is written or started.
    if (scripts.launcher.isEmpty() || scripts.worker.isEmpty() || scripts.broker.isEmpty())
        throw std::runtime_error("the update helper scripts are not part of this build");

    const QString workspace = co_await _workspace();
    if (!alive.stillCurrent())
        co_return false;
    // Version 1.4.2 at 1700000000000 ms gives "1-4-2-1700000000000000". The time keeps two
    // attempts at the same version apart, so each works with its own marker files.
    QString id = manifest.version;
    id.replace(QLatin1Char('.'), QLatin1Char('-'));
    id += QStringLiteral("-%1").arg(_clock.nowUtc().toMSecsSinceEpoch() * 1000);
    const QString base = QDir(workspace).filePath(QStringLiteral("transaction-") + id);
    const QString workerScript = base + QStringLiteral(".ps1");
    const QString brokerScript = base + QStringLiteral("-broker.ps1");
    const QString ready = base + QStringLiteral(".ready");
    const QString failed = base + QStringLiteral(".failed");
    const QString commit = base + QStringLiteral(".commit.json");
    const QString started = base + QStringLiteral(".started");
    const QString cancelled = base + QStringLiteral(".cancelled");
    const QString brokerReady = base + QStringLiteral(".broker-ready.json");
    const QString workerLaunched = base + QStringLiteral(".worker-launched.json");
    const QFileInfo executable(_environment.executablePath);
    const QString target = executable.absolutePath();
    // The backup lies beside the application folder, not inside it: "C:/Apps/Quorvane" gives
    // "C:/Apps/Quorvane.quorvane-backup-" followed by the id.
    const QString backup = target + QStringLiteral(".quorvane-backup-") + id;

    // The mere existence of a marker is the signal, so a leftover must go before a helper starts:
    // an old ready file, for instance, would end the wait for the worker at once.
    for (const QString& stale : {ready, failed, started, commit})
        removeIfExists(stale);
    // The files must hold exactly the UTF-8 bytes whose digests are handed over in HelperSha256
    // and in the launch command. Another encoding or an added byte order mark here would make the
    // digests disagree.
    writeWhole(workerScript, scripts.worker.toUtf8());
    writeWhole(brokerScript, scripts.broker.toUtf8());

    _set(NativeUpdatePhase::installing, QStringLiteral(QV_TR_KEY("Installation de la mise à jour")),
         QStringLiteral(QV_TR_KEY("Autorisez l’assistant d’installation dans la fenêtre de sécurité Windows. "
                                  "Annuler conserve Quorvane ouvert.")),
         1.0);
    _helperExitCode.reset();
    // The stage names the step being attempted. It moves forward before each step and is not reset
    // on failure, so together with the exit code it tells where an attempt stopped.
    _helperStage = QStringLiteral("starting-user-broker");

    // These values go to both helpers. Each helper then gets its own copy with additions, so that
    // the broker's extra keys do not reach the worker, nor the worker's the broker.
    qv::Json shared = qv::Json::object();
    shared["WaitForPid"] = _environment.processId;
    shared["Archive"] = qv::toStd(native(*manifest.archivePath));
    shared["ExpectedArchiveSha256"] = qv::toStd(manifest.sha256);
    shared["Stage"] = qv::toStd(native(base + QStringLiteral("-stage")));
    shared["Target"] = qv::toStd(native(target));
    shared["Backup"] = qv::toStd(native(backup));
    shared["ExeName"] = qv::toStd(executable.fileName());
    shared["ExpectedVersion"] = qv::toStd(manifest.version);
    shared["Ready"] = qv::toStd(native(ready));
    shared["Failed"] = qv::toStd(native(failed));
    shared["Commit"] = qv::toStd(native(commit));
    shared["Acknowledgement"] = qv::toStd(native(started));
    shared["Cancelled"] = qv::toStd(native(cancelled));
    shared["Log"] = qv::toStd(native(base + QStringLiteral(".log")));
    // Both helpers must receive the same three paths, since these are the files through which they
    // meet; one function keeps the two sets from drifting apart.
    const auto exchange = [&](qv::Json& parameters) {
        parameters["LaunchRequest"] = qv::toStd(native(base + QStringLiteral(".launch-request.json")));
        parameters["LaunchResponse"] = qv::toStd(native(base + QStringLiteral(".launch-response.json")));
        parameters["WorkerFinished"] = qv::toStd(native(base + QStringLiteral(".worker-finished")));
    };
    qv::Json brokerParameters = shared;
    brokerParameters["HelperScript"] = qv::toStd(native(workerScript));
    brokerParameters["HelperSha256"] = qv::toStd(sha256Hex(scripts.worker.toUtf8()));
    exchange(brokerParameters);
    brokerParameters["BrokerReady"] = qv::toStd(native(brokerReady));
    brokerParameters["WorkerLaunched"] = qv::toStd(native(workerLaunched));

    // Swallows its own errors so that the catch block below can call it without losing the
    // exception in flight. Calling it twice is harmless: a timeout cancels and then throws, and
    // the catch block writes the same marker again.
    const auto cancel = [cancelled] {
        try {
            writeWhole(cancelled, QByteArrayLiteral("cancelled"));
        } catch (...) {
            // The helpers also stop on their own time limits.
        }
    };
    // Each helper's own sentence, so that every language words it whole.
    const QString brokerStopped = QStringLiteral(
        QV_TR_KEY("Le relais utilisateur s’est arrêté avant la préparation de la mise à jour (code {code}). "
                  "Quorvane reste ouvert. Consultez les alertes de sécurité Windows."));
    const QString workerStopped = QStringLiteral(
        QV_TR_KEY("L’assistant d’installation s’est arrêté avant la préparation de la mise à jour (code {code}). "
                  "Quorvane reste ouvert. Consultez les alertes de sécurité Windows."));

    try {
        // 5-7: the broker, as the member.
        const qint64 broker = co_await _launchHelper(false, brokerParameters, brokerScript,
                                                     scripts.broker, workspace);
        if (!alive.stillCurrent())
            co_return false;
        // Markers are looked at before the process itself, so a helper that left its failure text
        // and then exited is reported by that text and not by a bare exit code.
        for (int poll = 0; poll < brokerPolls; ++poll) {
            if (exists(failed))
                throw UpdateFormatError(markerText(failed));
            if (exists(brokerReady))
                break;
            co_await _requireRunningHelper(broker, brokerStopped);
            if (!alive.stillCurrent())
                co_return false;
            // Disposed, or the member's work may not be interrupted now.
            if (!_canApply(canApply)) {
                // An ordinary return does not pass through the catch block, so the marker has to
                // be written here or the broker would not learn that the installation was given
                // up.
                cancel();
                co_return false;
            }
            co_await _clock.sleep(helperPollMs);
            if (!alive.stillCurrent())
                co_return false;
        }
        // Looked at once more after the loop, because the file may have appeared during the last
        // sleep.
        if (!exists(brokerReady)) {
            cancel();
            throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Le relais utilisateur ne confirme pas son démarrage. "
                                                             "Quorvane reste ouvert ; consultez les alertes de "
                                                             "sécurité Windows.")));
        }
        const std::optional<QByteArray> readyBytes = qv::readFileCapped(brokerReady, statusFileLimit);
        const std::optional<qv::Json> readyJson = readyBytes ? qv::tryParseJson(*readyBytes) : std::nullopt;
        // The whole text has to match, with at least two numbers after "S-1-": "S-1-5-18" is
        // accepted, "S-1-5" is not.
        static const QRegularExpression sidRule = qv::wholeRegex(QStringLiteral("S-1-(?:[0-9]+-)+[0-9]+"));
        QString sid;
        bool confirmed = false;
        if (readyJson && readyJson->is_object()) {
            const auto pid = readyJson->find("pid");
            const auto sidValue = readyJson->find("sid");
            // The file must name the very process the host launched. Presence and type are tested
            // before each value is read, so a malformed file leaves `confirmed` false instead of
            // throwing. `sid` is filled inside the last test and is used only when that test
            // succeeds.
            confirmed = pid != readyJson->end() && pid->is_number_integer() && pid->get<qint64>() == broker &&
                        sidValue != readyJson->end() && sidValue->is_string() &&
                        qv::wholeMatch(sidRule, sid = qv::toQString(*sidValue));
        }
        if (!confirmed) {
            cancel();
            throw UpdateFormatError(QStringLiteral(QV_TR_KEY("Confirmation du relais utilisateur invalide.")));
        }

        // 8: the worker, with Windows authorisation.
        _helperStage = QStringLiteral("requesting-windows-authorization");
        // Starts again from the shared values, not from the broker's set.
        qv::Json workerParameters = shared;
        exchange(workerParameters);
        workerParameters["ElevatedInstall"] = true;
        // The member whose uninstall entries the worker repairs: the user the broker runs as, which the broker
        // read from its own token.
        workerParameters["RegistrationUserSid"] = qv::toStd(sid);
        const qint64 worker = co_await _launchHelper(true, workerParameters, workerScript, scripts.worker, workspace);
        if (!alive.stillCurrent())
            co_return false;
        // Written atomically because the broker was given this path: it must not find a
        // half-written process number.
        qv::writeFileAtomically(workerLaunched, qv::dumpJson(qv::Json{{"pid", worker}}), QStringLiteral(".part"));

        // 9: until the worker has the new build ready.
        _helperStage = QStringLiteral("verifying-archive-before-exit");
        bool isReady = false;
        for (int poll = 0; poll < workerPolls; ++poll) {
            // The order of the tests decides the outcome: a refusal by the member comes first,
            // then a failure text, then a cancel marker, and only then readiness. A transaction
            // that is both cancelled and ready is therefore not carried on.
            if (!_canApply(canApply)) {
                cancel();
                co_return false;
            }
            if (exists(failed))
                throw UpdateFormatError(markerText(failed));
            if (exists(cancelled)) {
                // A failing broker writes its cancel marker before its failure text: look once more, one
                // poll later, and ask how the broker ended, before reading this as a postponed installation.
                co_await _clock.sleep(helperPollMs);
                if (!alive.stillCurrent())
                    co_return false;
                if (exists(failed))
                    throw UpdateFormatError(markerText(failed));
                // With the last argument set, a broker that ended with code 0 is accepted as
                // having closed in good order; any other ending throws and is shown as a failure
                // instead of a postponement.
                co_await _requireRunningHelper(broker, brokerStopped, true);
                if (!alive.stillCurrent())
                    co_return false;
                // Recorded and not thrown, so the caller sees false, as with any other postponed
                // installation.
                _recordFailure(std::make_exception_ptr(UpdateFormatError(kUacCancelled)));
                cancel();
                co_return false;
            }
            if (exists(ready)) {
                isReady = true;
                break;
            }
            // Both are asked on every turn, since either may stop while the other still runs; each
            // has its own sentence for that case.
            co_await _requireRunningHelper(worker, workerStopped);
            co_await _requireRunningHelper(broker, brokerStopped);
            if (!alive.stillCurrent())
                co_return false;
            co_await _clock.sleep(helperPollMs);
            if (!alive.stillCurrent())
                co_return false;
        }
        if (!isReady) {
            cancel();
            throw UpdateFormatError(QStringLiteral(QV_TR_KEY("L’assistant n’est pas prêt dans le délai prévu. "
                                                             "Quorvane reste ouvert ; vérifiez les autorisations et "
                                                             "les alertes Windows, puis réessayez.")));
        }

        // 10: both helpers still run; the host ends this process.
        co_await _requireRunningHelper(worker, workerStopped);
        co_await _requireRunningHelper(broker, brokerStopped);
        if (!alive.stillCurrent())
            co_return false;
        _helperStage = QStringLiteral("worker-ready-client-exit-requested");
        // Stored before the exit is requested, because _inspectPendingRestart needs both paths
        // after this coroutine and its locals have ended.
        _restartFailedMarker = failed;
        _restartCancelMarker = cancelled;
        co_await _exitForUpdate();
        co_return true;
    } catch (...) {
        // Whatever went wrong after the first launch was attempted, the helpers are told to stop
        // before the same exception goes on to the caller.
        cancel();
        throw;
    }
}

QString NativeUpdateService::_verifiedPowerShellCommand(const QString& scriptFile, const QString& scriptText,
                                                        const qv::Json& parameters) const
{
    qv::Json data = qv::Json::object();
    data["script"] = qv::toStd(QDir::toNativeSeparators(scriptFile));
    // The digest is taken from the text in memory, not from the file on disk, so it describes what
    // this build intended to run.
    data["sha256"] = qv::toStd(sha256Hex(scriptText.toUtf8()));
    data["parameters"] = parameters;
    QString command = _environment.scripts.launcher;
    // Base64 uses no quotes, spaces or backslashes, so the paths in the JSON cannot disturb the
    // quoting of the command they are put into.
    command.replace(QStringLiteral("__DATA__"), QString::fromLatin1(qv::dumpJson(data).toBase64()));
    // Measured on the finished command. Base64 adds a third, so 3000 bytes of JSON take 4000
    // characters, and long paths, repeated across many parameters, reach the limit soonest.
    if (command.size() > launchCommandLimit)
        throw UpdateFormatError(
            QStringLiteral(QV_TR_KEY("Le chemin de préparation est trop long pour l’assistant Windows.")));
    return command;
}

QCoro::Task<qint64> NativeUpdateService::_launchHelper(bool administrator, qv::Json parameters, QString scriptFile,
                                                       QString scriptText, QString workingFolder)
{
    // The parameters of this coroutine are taken by value so that they live in its frame and stay
    // valid while the host's answer is awaited.
    const QString command = _verifiedPowerShellCommand(scriptFile, scriptText, parameters);
    EncodableMap arguments;
    arguments[EncodableValue("command")] = EncodableValue(command.toStdString());
    arguments[EncodableValue("directory")] = EncodableValue(QDir::toNativeSeparators(workingFolder).toStdString());
    arguments[EncodableValue("administrator")] = EncodableValue(administrator);
    const EncodableValue reply = co_await _callHost("launchUpdateHelper", EncodableValue(std::move(arguments)));
    const EncodableValue* error = reply.find("error");
    const EncodableValue* pid = reply.find("pid");
    const std::optional<std::int64_t> errorCode = error ? error->integer() : std::nullopt;
    const std::optional<std::int64_t> processId = pid ? pid->integer() : std::nullopt;
    // This code becomes the cancellation marker, so a declined authorisation is treated as a
    // postponement and not as a refusal by Windows.
    if (errorCode == 1223)
        throw UpdateFormatError(kUacCancelled);
    // Success needs both a positive process number and an explicit error of 0; a reply without an
    // "error" key falls through to the refusal below.
    if (processId && *processId > 0 && errorCode == 0)
        co_return *processId;
    const QString refused =
        administrator ? QStringLiteral(QV_TR_KEY("Windows refuse de lancer l’assistant autorisé (code {code}). Quorvane "
                                                 "reste ouvert. Consultez les alertes de sécurité Windows ; ne "
                                                 "désactivez pas les protections."))
                      : QStringLiteral(QV_TR_KEY("Windows refuse de lancer le relais utilisateur (code {code}). Quorvane "
                                                 "reste ouvert. Consultez les alertes de sécurité Windows ; ne "
                                                 "désactivez pas les protections."));
    throw UpdateFormatError(UpdateText(refused, {{QStringLiteral("code"), codeText(error)}}));
}

QCoro::Task<void> NativeUpdateService::_requireRunningHelper(qint64 processId, QString stopped, bool orEndedCleanly)
{
    const qv::StaleGuard alive(this);
    const EncodableValue reply = co_await _callHost("updateHelperStatus", EncodableValue(std::int64_t(processId)));
    const EncodableValue* running = reply.find("running");
    // A missing "running" value, or one that is not a boolean, counts as stopped. The function
    // returns normally only for a live helper or, when orEndedCleanly is set, for one that ended
    // with code 0.
    if (running && running->is<bool>() && running->get<bool>())
        co_return;
    const EncodableValue* exitCode = reply.find("exitCode");
    const std::optional<std::int64_t> code = exitCode ? exitCode->integer() : std::nullopt;
    if (orEndedCleanly && code == 0)
        co_return;
    // The member is written only while the service is still current; the exception goes out in
    // either case.
    if (alive.stillCurrent())
        _helperExitCode = code;
    throw UpdateFormatError(UpdateText(stopped, {{QStringLiteral("code"), codeText(exitCode)}}));
}

QCoro::Task<void> NativeUpdateService::_exitForUpdate()
{
    bool unanswered = false;
    try {
        (void)co_await _callHost("exitForUpdate", EncodableValue());
    } catch (const NativeChannelError& error) {
        // Any other error goes up to _install, whose catch block cancels the transaction and
        // leaves the application open.
        if (!error.notImplemented())
            throw;
        unanswered = true;
    }
    // Without a host to close the window, the process ends itself so the installer can go on.
    if (unanswered)
        _environment.exitProcess(0);
}

QCoro::Task<EncodableValue> NativeUpdateService::_callHost(std::string method, EncodableValue arguments)
{
    // A missing messenger is reported with the same code as a host that does not know the method,
    // so _exitForUpdate handles both by ending the process itself.
    if (!_environment.messenger)
        throw NativeChannelError(NativeChannelError::notImplementedCode, "no host channel");
    EncodableValue reply =
        co_await invokeNativeMethod(_environment.messenger, lifecycleChannel, std::move(method), std::move(arguments));
    co_return reply;
}

// ---- after the exit was asked for ----

QCoro::Task<void> NativeUpdateService::_inspectPendingRestart()
{
    // Runs on each timer tick. The flag stays set across the suspension in _persistStatus, so a
    // tick that arrives meanwhile returns at once instead of reporting the same failure twice.
    if (_disposed || !_restartPending || _inspecting)
        co_return;
    _inspecting = true;
    const qv::StaleGuard alive(this);
    const bool deadlinePassed = _restartDeadlineMs && _clock.monotonicMs() >= *_restartDeadlineMs;
    std::optional<UpdateText> failure;
    bool giveUp = false;
    UpdateText giveUpText;
    try {
        if (_restartFailedMarker && exists(*_restartFailedMarker))
            failure = markerText(*_restartFailedMarker);
        // With no failure text and time still left there is nothing to decide; the flag is
        // released so that the next tick can look again.
        if (!failure && !deadlinePassed) {
            _inspecting = false;
            co_return;
        }
        // The helpers are told to stop before the failure is reported, so that they do not go on
        // with a transaction the application is about to call failed.
        if (_restartCancelMarker)
            writeWhole(*_restartCancelMarker, QByteArrayLiteral("cancelled"));
        if (!_disposed) {
            giveUp = true;
            giveUpText = failure ? *failure
                                 : UpdateText(QStringLiteral(
                                       QV_TR_KEY("Quorvane ne s’est pas fermé pour installer la mise à jour. Quittez "
                                                 "complètement l’application puis réessayez.")));
        }
    } catch (...) {
        // Before the deadline, a marker that cannot be read or written is passed over and the next
        // tick tries again. After it, the wait ends with this general text, since the helper's own
        // words are out of reach.
        if (!_disposed && deadlinePassed) {
            giveUp = true;
            giveUpText = QStringLiteral(QV_TR_KEY("Redémarrage non terminé ; les diagnostics de l’assistant sont "
                                                  "inaccessibles. Quittez complètement Quorvane puis réessayez."));
        }
    }
    if (giveUp) {
        // The timer and the pending flag are cleared before _persistStatus suspends, so no further
        // inspection begins for this attempt.
        if (_restartTimer)
            _restartTimer->stop();
        _restartPending = false;
        _recordFailure(std::make_exception_ptr(UpdateFormatError(giveUpText)));
        co_await _persistStatus();
    }
    if (alive.stillCurrent())
        _inspecting = false;
}

// ---- the new version's first start ----

QCoro::Task<void> NativeUpdateService::acknowledgeAppliedUpdate(QStringList arguments)
{
    // Either argument marks the start as part of an update, even if no commit file matches later.
    // If the acknowledgement argument occurs several times, the first one counts; what follows the
    // equals sign is the path.
    std::optional<QString> acknowledgementArgument;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--quorvane-update-recovery"))
            _updateStart = true;
        if (argument.startsWith(QLatin1String("--quorvane-update-ack="))) {
            _updateStart = true;
            if (!acknowledgementArgument)
                acknowledgementArgument = argument.mid(int(qstrlen("--quorvane-update-ack=")));
        }
    }
    const qv::StaleGuard alive(this);
    try {
        const QString workspace = co_await _workspace();
        if (!alive.stillCurrent())
            co_return;
        const QString executableFolder = QFileInfo(_environment.executablePath).absolutePath();
        // Hidden and system files are listed too, and the order is left open: the tests below
        // decide which commit file belongs to this start, not its position.
        const QFileInfoList files = QDir(workspace).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QFileInfo& file : files) {
            if (!file.filePath().endsWith(QLatin1String(".commit.json")))
                continue;
            try {
                const std::optional<QByteArray> bytes = qv::readFileCapped(file.filePath(), statusFileLimit);
                if (!bytes)
                    continue;
                QString text = QString::fromUtf8(*bytes);
                const qsizetype mark = text.indexOf(QChar(0xFEFF));
                if (mark >= 0)
                    text.remove(mark, 1);
                const std::optional<qv::Json> json = qv::tryParseJson(text.toUtf8());
                if (!json || !json->is_object())
                    continue;
                const auto version = json->find("version");
                // Commit files of other transactions may still lie in the workspace: one written
                // for 1.4.1 is skipped while 1.4.2 is running.
                if (version == json->end() || !version->is_string() || qv::toQString(*version) != _installedVersion)
                    continue;
                const auto target = json->find("target");
                // The commit must also name the folder this executable runs from, so a second copy
                // of the same version elsewhere does not answer for this one.
                if (target == json->end() || !target->is_string() ||
                    !samePathIgnoringCase(qv::toQString(*target), executableFolder))
                    continue;
                const auto acknowledgement = json->find("acknowledgement");
                // Without a path in the commit file, version 1.4.2 falls back to
                // "installed-1.4.2.ok" in the workspace.
                const QString acknowledgementPath = comparablePath(
                    acknowledgement != json->end() && acknowledgement->is_string()
                        ? qv::toQString(*acknowledgement)
                        : QDir(workspace).filePath(QStringLiteral("installed-%1.ok").arg(_installedVersion)));
                // The file must lie directly in the workspace. The path has been cleaned
                // beforehand, so one that climbs out with ".." shows its real parent and is
                // skipped, as is one in a subfolder.
                if (!QFileInfo(acknowledgementPath).isAbsolute() ||
                    !samePathIgnoringCase(QFileInfo(acknowledgementPath).path(), workspace))
                    continue;
                // If the start named an acknowledgement file, the commit has to agree with it; a
                // start without that argument accepts the first commit that passed the tests
                // above.
                if (acknowledgementArgument &&
                    !samePathIgnoringCase(QFileInfo(*acknowledgementArgument).absoluteFilePath(), acknowledgementPath))
                    continue;
                qv::Json started = qv::Json::object();
                started["version"] = qv::toStd(_installedVersion);
                started["target"] = qv::toStd(QDir::toNativeSeparators(executableFolder));
                started["pid"] = _environment.processId;
                // Written atomically so that a reader does not see partial text; the process
                // number in the suffix keeps two running instances from sharing one temporary
                // file.
                qv::writeFileAtomically(acknowledgementPath, qv::dumpJson(started),
                                        QStringLiteral(".part-%1").arg(_environment.processId));
                (void)_environment.refreshShortcuts(true);
                break;
            } catch (...) {
                // The next commit file may still be the right one.
            }
        }
    } catch (...) {
        // The application starts in any case; the installer rolls back when it hears nothing.
    }
}
