#pragma once
// The notification centre of one signed-in member: loads the entries through the member's bound client,
// refreshes them at a fixed cadence, and marks them read once the server confirms. The home creates one per
// account and disposes it when the account changes or the window goes; a result that arrives afterwards
// changes nothing.
#include "core/clock.h"
#include "core/shared_future.h"
#include "state/notifications/notification_entry.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiChannel;

class NotificationCenterController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(int unread READ unread NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool marking READ marking NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    static constexpr int pageSize = 100;
    static constexpr qint64 cadenceMs = 45'000;
    static constexpr qint64 savingCadenceMs = 120'000;

    // `api` is bound to `expectedUserId` and stops with `stillValid`, the same predicate this controller asks.
    NotificationCenterController(std::shared_ptr<ApiChannel> api, std::function<bool()> stillValid,
                                 qint64 expectedUserId, qv::Clock& clock, QObject* parent = nullptr);
    ~NotificationCenterController() override;

    void start(bool resourceSaving);
    void updateCadence(bool resourceSaving);
    // One load at a time: a call while one runs waits for that one. Never fails.
    QCoro::Task<void> refresh();
    QCoro::Task<bool> markRead(QvNotificationEntry entry);
    QCoro::Task<bool> markDisplayedRead();
    void dispose();

    bool current() const;
    int unread() const;
    bool disposed() const { return _disposed; }
    const std::vector<QvNotificationEntry>& entries() const { return _entries; }
    bool available() const { return _available; }
    bool loading() const { return _loading; }
    bool marking() const { return _marking; }
    bool hasMore() const { return _hasMore; }
    QString errorText() const { return _errorText.value_or(QString()); }
    bool timerActive() const;
    qint64 expectedUserId() const { return _expectedUserId; }
    // The bound client, for the home's own actions about an entry ("notification_target").
    const std::shared_ptr<ApiChannel>& api() const { return _api; }

    // For the views: refresh or mark without awaiting.
    Q_INVOKABLE void requestRefresh();
    Q_INVOKABLE void requestMarkRead(const QString& id);
    Q_INVOKABLE void requestMarkDisplayedRead();

    static const QString loadErrorText;
    static const QString markErrorText;

signals:
    void changed();

private:
    QCoro::Task<void> _load();
    QCoro::Task<bool> _mark(QStringList ids);
    bool _sameLoad(int generation) const;

    std::shared_ptr<ApiChannel> _api;
    std::function<bool()> _stillValid;
    qint64 _expectedUserId;
    qv::Clock& _clock;

    std::vector<QvNotificationEntry> _entries;
    bool _available = false;
    bool _loading = false;
    bool _marking = false;
    bool _hasMore = false;
    std::optional<QString> _errorText;
    bool _disposed = false;
    int _generation = 0;
    std::unique_ptr<qv::Timer> _timer;
    std::optional<qv::SharedFuture<void>> _pendingLoad;
    quint64 _loadSerial = 0;
    QSet<QString> _readIds;
};
