#pragma once
// The notification centre's list as its dialog shows it: the entries (all, or the unread ones), the texts
// of the empty, unavailable and footer states, and the opening of an entry, one at a time, whose failure
// shows one line above the list.
#include "state/notifications/notification_center_controller.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>

class NotificationCenterPanelModel : public QObject
{
    Q_OBJECT
    // False once the centre is disposed or no longer valid: nothing is drawn.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool unreadOnly READ unreadOnly WRITE setUnreadOnly NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    Q_PROPERTY(bool markAllEnabled READ markAllEnabled NOTIFY changed)
    Q_PROPERTY(bool marking READ marking NOTIFY changed)
    Q_PROPERTY(QString centreError READ centreError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // {id, kind, title, body, time, read} of each listed entry.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    // "list", "empty" or "unavailable".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
public:
    using OpenAction = std::function<QCoro::Task<void>(QvNotificationEntry)>;

    static const QString openFailedText;
    static const QString unavailableText;

    NotificationCenterPanelModel(NotificationCenterController* centre, OpenAction open, QObject* parent = nullptr);

    bool shown() const;
    bool unreadOnly() const { return _unreadOnly; }
    void setUnreadOnly(bool on);
    bool opening() const { return _opening; }
    bool loading() const;
    bool refreshEnabled() const { return shown() && !loading(); }
    bool markAllEnabled() const;
    bool marking() const;
    QString centreError() const;
    QString error() const { return _error; }
    QVariantList entries() const;
    QString body() const;
    QString emptyText() const;
    QString footerText() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void markAll();
    Q_INVOKABLE void markRead(const QString& id);
    // Opens the entry unless an opening runs.
    Q_INVOKABLE void open(const QString& id);
    QCoro::Task<void> openEntry(QString id);

    // "dd/MM/yyyy · HH:mm" in local time, the creation time of an entry or a notified message.
    static QString timeLabel(const QDateTime& utc);

signals:
    void changed();

private:
    std::vector<QvNotificationEntry> listed() const;

    QPointer<NotificationCenterController> _centre;
    OpenAction _open;
    bool _unreadOnly = false;
    bool _opening = false;
    QString _error;
};
