#pragma once
// The push shell as the start-up and the controller call it: a memoised initialisation, the server client of
// the signed-in session kept between sign-in and sign-out, and the background handler. Messages arrive by
// polling on this client; nothing here contacts a service unless the platform's kit supports push delivery.
#include "core/json.h"
#include "core/shared_future.h"
#include "services/push/push_messaging_kit.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

class ServerClient;

class NativePushService : public QObject
{
    Q_OBJECT
public:
    // The process-wide service over the kit of this platform, created on first use.
    static NativePushService& instance();

    // The kit must outlive the service; none means this platform's kit (no push delivery).
    explicit NativePushService(PushMessagingKit* kit = nullptr, QObject* parent = nullptr);

    // The first call starts the kit's initialisation; every later call returns the same future.
    qv::SharedFuture<void> initialize();
    // Keeps the signed-in session's server client (none when the replies are scripted), then awaits
    // initialize. Not awaited by the controller.
    QCoro::Task<void> syncForSession(ServerClient* session);
    // Forgets the session's client. `mayTellServer` is false after an account deletion; this client never
    // tells the server either way, there is no registration to remove.
    QCoro::Task<void> unsubscribe(ServerClient* session, bool mayTellServer);

    ServerClient* session() const { return _session; }
    int syncCount() const { return _syncCount; }
    int unsubscribeCount() const { return _unsubscribeCount; }

private:
    QCoro::Task<void> startKit();

    PushMessagingKit& _kit;
    std::optional<qv::SharedFuture<void>> _initialization;
    ServerClient* _session = nullptr;
    int _syncCount = 0;
    int _unsubscribeCount = 0;
};

// Where the kit delivers a push message received in the background: on a platform with push delivery the
// kit is started with its options first; otherwise it returns at once.
QCoro::Task<void> quorvaneFirebaseBackgroundHandler(PushMessagingKit& kit, qv::Json message);
