#pragma once
// Study mode, switched on per account: one flag for the bound account, read from
// "study-mode-<account id>.json" when the home binds the service, stored at every change. Stale reads are
// dropped by a generation; writes run one after another, each for the account bound when it was asked.
#include "core/clock.h"
#include "core/serial_queue.h"
#include "services/preferences/preference_file.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

class StudyModeService : public QObject {
    Q_OBJECT
public:
    StudyModeService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent = nullptr);

    // The process-wide service (the standard folder and the system clock); never disposed.
    static StudyModeService& instance();

    bool enabled() const { return _enabled; }
    std::optional<qint64> account() const { return _account; }

    // Binds the account (none or below 1: no account), resets the flag, notifies, then reads the account's
    // stored flag; completes when the read is done or given up (8 s). Binding the bound account does nothing.
    QCoro::Task<void> setAccount(std::optional<qint64> accountId);
    // Sets the flag, notifies and stores it for the bound account; completes when this write and every
    // earlier one have finished or failed. Nothing without a bound account.
    QCoro::Task<void> setEnabled(bool value);
    // Unbinds that account when it is the bound one; the flag drops to false without a notification.
    void releaseAccount(qint64 accountId);
    // Ends a service that is not the process-wide one.
    void dispose();
    bool isDisposed() const { return _disposed; }

    static QString fileName(qint64 accountId);

signals:
    void changed();

private:
    qv::prefs::PreferenceFileRules rules(qint64 accountId) const;
    QCoro::Task<void> write(qint64 accountId, bool value);

    qv::prefs::AppSupportFolder& _folder;
    qv::Clock& _clock;
    bool _enabled = false;
    std::optional<qint64> _account;
    qint64 _generation = 0;
    bool _disposed = false;
    bool _singleton = false;
    qv::SerialQueue _writes;
};
