#pragma once
// The notification service as the start-up and the controller call it. Showing a Windows toast is its own
// subsystem's work; this class keeps the calls and their order.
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

    virtual QCoro::Task<void> initialize();
    // One notification for a new message; the service applies its own preference.
    virtual QCoro::Task<void> showMessage(QString title, QString body, qint64 id, QString subtitle);

private:
    Presenter _presenter;
    bool _initialized = false;
};
