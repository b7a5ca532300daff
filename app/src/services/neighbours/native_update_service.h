#pragma once
// The updater's start-up hooks: the acknowledgement of an applied update, the start-up check that may begin
// an installation, and the automatic checks. Finding, downloading and installing an update are the
// updater's own and reach this class as a checker.
#include "core/clock.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class NativeUpdateService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 automaticCheckMs = 900000;
    static constexpr qint64 minimumCheckGapMs = 60000;
    // Answers true when it started an installation (the client is about to exit for it).
    using Checker = std::function<QCoro::Task<bool>(bool atStartup)>;

    explicit NativeUpdateService(qv::Clock& clock, Checker checker = {}, QObject* parent = nullptr);
    static NativeUpdateService& instance();
    static void setInstance(NativeUpdateService* service);

    // Records whether the arguments carry "--quorvane-update-recovery" or "--quorvane-update-ack=…".
    // Swallows every error.
    virtual QCoro::Task<void> acknowledgeAppliedUpdate(QStringList arguments);
    // True when an installation has been started; false otherwise, after which the local version is ready.
    // A start that acknowledges an update or recovers from one installs nothing.
    virtual QCoro::Task<bool> checkAndInstallAtStartup();
    // Once: checks every 900 s (a check is skipped when one ran less than 60 s ago).
    virtual void startAutomaticChecks();
    // The application came to the front ("appActivated"): a check, unless one ran less than 60 s ago.
    void appActivated();

    bool acknowledgedOrRecovering() const { return _acknowledgedOrRecovering; }
    bool localVersionReady() const { return _localVersionReady; }
    bool automaticChecksStarted() const { return static_cast<bool>(_timer); }

signals:
    void changed();

private:
    QCoro::Task<void> automaticCheck();

    qv::Clock& _clock;
    Checker _checker;
    std::unique_ptr<qv::Timer> _timer;
    std::optional<qint64> _lastCheckAt;
    bool _acknowledgedOrRecovering = false;
    bool _localVersionReady = false;
};
