#include "services/push/native_push_service.h"

QCoro::Task<void> NativePushService::initialize()
{
    co_return;
}

QCoro::Task<void> NativePushService::syncForSession()
{
    ++_syncCount;
    co_return;
}

QCoro::Task<void> NativePushService::unsubscribe()
{
    ++_unsubscribeCount;
    co_return;
}
