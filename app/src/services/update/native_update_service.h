#pragma once
// The self-updater: knows the installed version, asks the server for the newest Windows build, and — when
// asked, or at start-up — downloads, verifies and hands the installation to two helper scripts started
// through the host program. It never replaces its own files: the helpers do, after this process has exited.
// Everything runs on the UI thread; at most one check, download or installation runs at a time.
#include "services/update/update_manifest.h"

#include "core/clock.h"
#include "core/serial_queue.h"
#include "core/shared_future.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class QNetworkAccessManager;

namespace quorvane::engine {
class BinaryMessenger;
class EncodableValue;
}

namespace qv::prefs {
class AppSupportFolder;
}

enum class NativeUpdatePhase { idle, checking, ready, available, downloading, installing, warning };
// "idle", "checking", … as the diagnostics carry it.
QString nativeUpdatePhaseName(NativeUpdatePhase phase);

// The texts of the three installation scripts: the launcher (with its "__DATA__" placeholder), the worker
// and the broker. An installation needs all three.
struct UpdateScriptTexts
{
    QString launcher;
    QString worker;
    QString broker;
};

// What the service is built with. Empty members take the process's own: the system clock, the standard
// support folder, the HTTP client's own transport, this process's id and executable path, the shortcut
// refresh of the branding service, and an immediate exit.
struct NativeUpdateEnvironment
{
    qv::Clock* clock = nullptr;
    // The server's base address (the server client's); the manifest lives under it.
    QUrl serverBaseAddress;
    // The update workspace is "updates/native" inside it.
    qv::prefs::AppSupportFolder* supportFolder = nullptr;
    QNetworkAccessManager* transport = nullptr;
    // The application's end of the host's channels; none: every host call fails as unanswered.
    quorvane::engine::BinaryMessenger* messenger = nullptr;
    qint64 processId = 0;
    QString executablePath;
    UpdateScriptTexts scripts;
    // When set, gives the scripts at the first installation (empty `scripts` until then): they are read
    // and unpacked only by a process that installs.
    std::function<UpdateScriptTexts()> loadScripts;
    // Ends the process when the host cannot do it for the update.
    std::function<void(int exitCode)> exitProcess;
    // The once-per-process shortcut refresh run after an applied update is acknowledged.
    std::function<QCoro::Task<void>(bool restoreSelectedDesktopShortcut)> refreshShortcuts;
};

class NativeUpdateService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* lifecycleChannel = "quorvane/windows_lifecycle";
    static constexpr qint64 automaticCheckIntervalMs = 900000;
    static constexpr qint64 minimumCheckGapMs = 60000;
    static constexpr qint64 restartInspectionIntervalMs = 1000;
    static constexpr qint64 restartDeadlineMs = 120000;
    static constexpr qint64 helperPollMs = 250;
    static constexpr int brokerPolls = 120;
    static constexpr int workerPolls = 480;
    static constexpr qint64 statusFileLimit = 16384;
    // The manifest is a few hundred bytes: a longer reply is refused without being read further.
    static constexpr qsizetype manifestLimit = 65536;
    static constexpr qsizetype launchCommandLimit = 30000;

    explicit NativeUpdateService(NativeUpdateEnvironment environment, QObject* parent = nullptr);
    ~NativeUpdateService() override;

    // Process-wide, created on first use with the process's own environment (no server address, no host
    // channel) unless main installed one before.
    static NativeUpdateService& instance();
    static void setInstance(NativeUpdateService* service);

    // A check without installation; false at once when disposed. Joining a running installation gives its
    // result; a pending restart gives true.
    virtual QCoro::Task<bool> checkForUpdates();
    // The automatic check: skipped when disposed, when an operation runs, when a restart is pending, or when
    // the last check finished less than 60 s ago.
    virtual QCoro::Task<void> checkAfterResume();
    // Once: answers the host's "appActivated" and checks every 900 s.
    virtual void startAutomaticChecks();
    // True when an installation is under way and this process is about to be replaced.
    virtual QCoro::Task<bool> checkAndInstallAtStartup();
    // The installation the member asked for; `canApply` may refuse the restart (none: always allowed).
    virtual QCoro::Task<bool> installAvailableUpdate(std::function<bool()> canApply = {});
    // First step of start-up: confirms to the installer that the new version runs. Never fails.
    virtual QCoro::Task<void> acknowledgeAppliedUpdate(QStringList arguments);
    // The diagnostics JSON (two-space indentation), free of account data, failure texts redacted.
    QString diagnostics() const;
    void dispose();

    NativeUpdatePhase phase() const { return _phase; }
    // The texts below are in the interface language of the moment: a view that reads them again when the
    // language changes shows them in the new one.
    QString title() const { return _title.shown(); }
    QString message() const { return _message.shown(); }
    std::optional<double> progress() const { return _progress; }
    const std::optional<UpdateManifest>& manifest() const { return _manifest; }
    std::optional<QDateTime> lastCheckedAt() const { return _lastCheckedAt; }  // local time
    std::optional<QString> lastError() const { return shownText(_lastError); }
    std::optional<QString> lastResult() const { return shownText(_lastResult); }
    bool operationRunning() const { return _running.has_value(); }
    bool restartPending() const { return _restartPending; }
    bool disposed() const { return _disposed; }
    bool updateStart() const { return _updateStart; }

signals:
    void changed();

protected:
    // Stores phase, title, message and progress, copies the message into lastResult, notifies.
    void _set(NativeUpdatePhase phase, UpdateText title, UpdateText message, std::optional<double> progress = {});

    // For tests of the views: set what the operations would have set, then notify.
    void _setManifestForTest(std::optional<UpdateManifest> manifest);
    void _setLastErrorForTest(std::optional<QString> error);
    void _setLastCheckedAtForTest(std::optional<QDateTime> at);
    // True leaves an operation running until set back to false.
    void _setRunningForTest(bool running);
    void _setRestartPendingForTest(bool pending);

private:
    using Operation = std::function<QCoro::Task<bool>()>;

    static std::optional<QString> shownText(const std::optional<UpdateText>& text)
    {
        return text ? std::optional<QString>(text->shown()) : std::nullopt;
    }

    void _notify();
    QCoro::Task<bool> _singleFlight(Operation operation);
    QCoro::Task<void> _runOperation(qv::SharedFuture<bool> future, Operation operation);
    QCoro::Task<bool> _check(bool installWhenFound, std::function<bool()> canApply, bool requestAdministrator);
    void _recordFailure(std::exception_ptr error);
    static QString _redactDiagnostic(const QString& text);
    QCoro::Task<void> _persistStatus();
    QCoro::Task<QString> _workspace();
    QCoro::Task<void> _readLastFailure();
    QUrl _manifestUri() const;
    std::unique_ptr<HttpClient> _createClient() const;
    QByteArray _diagnosticsJson() const;

    // Installation.
    QCoro::Task<void> _downloadAndVerify(UpdateManifest* manifest);
    bool _canApply(const std::function<bool()>& canApply);
    QCoro::Task<bool> _installConfirmed(std::function<bool()> canApply);
    QCoro::Task<bool> _apply(UpdateManifest manifest, std::function<bool()> canApply);
    QCoro::Task<bool> _install(UpdateManifest manifest, std::function<bool()> canApply, bool withAuthorisation);
    QCoro::Task<qint64> _launchHelper(bool administrator, qv::Json parameters, QString scriptFile,
                                      QString scriptText, QString workingFolder);
    QString _verifiedPowerShellCommand(const QString& scriptFile, const QString& scriptText,
                                       const qv::Json& parameters) const;
    // Throws the stopped-helper failure unless the helper still runs (or, when allowed, ended with code 0).
    // `stopped` is the failure's key, with a {code} placeholder for the helper's exit code.
    QCoro::Task<void> _requireRunningHelper(qint64 processId, QString stopped, bool orEndedCleanly = false);
    QCoro::Task<void> _exitForUpdate();
    QCoro::Task<void> _inspectPendingRestart();
    QCoro::Task<quorvane::engine::EncodableValue> _callHost(std::string method,
                                                            quorvane::engine::EncodableValue arguments);
    void _installLifecycleHandler();
    void _removeLifecycleHandler();

    NativeUpdateEnvironment _environment;
    qv::Clock& _clock;
    QString _installedVersion;
    std::optional<qv::SharedFuture<bool>> _running;
    // Status writes, one after another in call order (an operation may end before its write has).
    std::shared_ptr<qv::SerialQueue> _statusWrites = std::make_shared<qv::SerialQueue>();
    std::unique_ptr<qv::Timer> _automaticTimer;
    std::unique_ptr<qv::Timer> _restartTimer;
    std::optional<qint64> _restartDeadlineMs;  // on the monotonic clock
    std::optional<QString> _restartFailedMarker;
    std::optional<QString> _restartCancelMarker;
    bool _inspecting = false;
    bool _disposed = false;
    bool _restartPending = false;
    std::optional<UpdateManifest> _manifest;
    std::optional<QDateTime> _lastCheckedAt;
    std::optional<qint64> _lastCheckedMonotonicMs;
    std::optional<UpdateText> _lastError;
    std::optional<UpdateText> _lastResult;
    std::optional<QString> _lastFailedVersion;
    std::optional<UpdateText> _lastInstallationFailure;
    std::optional<QString> _lastDeferredVersion;
    bool _permissionRequired = false;
    bool _administratorRequested = false;
    std::optional<QString> _helperStage;
    std::optional<qint64> _helperExitCode;
    NativeUpdatePhase _phase = NativeUpdatePhase::idle;
    UpdateText _title;
    UpdateText _message;
    std::optional<double> _progress;
    bool _updateStart = false;
};
