/*
 * Starts the push kit at most once per service and remembers the current session's client,
 * counting sync and unsubscribe calls. Syncing records the client before it awaits the shared
 * initialisation, so session() is already up to date while the kit starts. The background handler
 * starts the kit it is given directly, without the service or its remembered future.
 */
#include "services/push/native_push_service.h"

#ifndef QUORVANE_PUSH_API_KEY
#define QUORVANE_PUSH_API_KEY ""
#endif
#ifndef QUORVANE_PUSH_APP_ID
#define QUORVANE_PUSH_APP_ID ""
#endif
#ifndef QUORVANE_PUSH_SENDER_ID
#define QUORVANE_PUSH_SENDER_ID ""
#endif
#ifndef QUORVANE_PUSH_PROJECT_ID
#define QUORVANE_PUSH_PROJECT_ID ""
#endif

namespace {

PushMessagingKit& platformKit()
{
    static NoPushMessagingKit kit;
    return kit;
}

} // namespace

QvFirebaseOptions QvFirebaseOptions::value()
{
    // By position: the order must match the struct's fields, all of them strings. Each macro must
    // expand to a quoted literal for QStringLiteral.
    return {QStringLiteral(QUORVANE_PUSH_API_KEY), QStringLiteral(QUORVANE_PUSH_APP_ID),
            QStringLiteral(QUORVANE_PUSH_SENDER_ID), QStringLiteral(QUORVANE_PUSH_PROJECT_ID)};
}

QCoro::Task<void> NoPushMessagingKit::initializeApp(QvFirebaseOptions)
{
    co_return;
}

NativePushService& NativePushService::instance()
{
    static NativePushService service;
    return service;
}

NativePushService::NativePushService(PushMessagingKit* kit, QObject* parent)
    : QObject(parent), _kit(kit ? *kit : platformKit())
{
}

qv::SharedFuture<void> NativePushService::initialize()
{
    if (!_initialization)
        _initialization.emplace(startKit());
    return *_initialization;
}

QCoro::Task<void> NativePushService::startKit()
{
    if (_kit.supported())
        co_await _kit.initializeApp(QvFirebaseOptions::value());
}

QCoro::Task<void> NativePushService::syncForSession(ServerClient* session)
{
    _session = session;
    ++_syncCount;
    co_await initialize();
}

QCoro::Task<void> NativePushService::unsubscribe(ServerClient*, bool)
{
    // Cleared whichever client is passed in.
    _session = nullptr;
    ++_unsubscribeCount;
    co_return;
}

QCoro::Task<void> quorvaneFirebaseBackgroundHandler(PushMessagingKit& kit, qv::Json)
{
    if (kit.supported())
        co_await kit.initializeApp(QvFirebaseOptions::value());
}
