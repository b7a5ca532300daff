#pragma once
// The push channel as the start-up and the controller call it: registering this installation for the
// signed-in session and unsubscribing at sign-out. The push transport itself is its own subsystem's work.
#include <QObject>
#include <qcoro/qcorotask.h>

class NativePushService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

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
