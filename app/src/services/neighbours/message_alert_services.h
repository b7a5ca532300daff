#pragma once
// The notification and push services as the start-up and the controller call them. Showing a Windows toast
// and the push channel are their own subsystems' work; these classes keep the calls and their order.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class NotificationService : public QObject
{
    Q_OBJECT
public:
    struct MessageToast
    {
        QString title;
        QString body;
        qint64 id = 0;
        QString subtitle;
    };
    using Presenter = std::function<QCoro::Task<void>(MessageToast toast)>;

    explicit NotificationService(Presenter presenter = {}, QObject* parent = nullptr);
    static NotificationService& instance();
    static void setInstance(NotificationService* service);

    virtual QCoro::Task<void> initialize();
    // One notification for a new message; the service applies its own preference.
    virtual QCoro::Task<void> showMessage(QString title, QString body, qint64 id, QString subtitle);

private:
    Presenter _presenter;
    bool _initialized = false;
};

class NativePushService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    static NativePushService& instance();
    static void setInstance(NativePushService* service);

    virtual QCoro::Task<void> initialize();
    // Registers this installation for the signed-in session; not awaited by the controller.
    virtual QCoro::Task<void> syncForSession();
    virtual QCoro::Task<void> unsubscribe();

    int syncCount() const { return _syncCount; }
    int unsubscribeCount() const { return _unsubscribeCount; }

private:
    int _syncCount = 0;
    int _unsubscribeCount = 0;
};
