#include "services/push/native_push_service.h"

namespace {
NativePushService* s_push = nullptr;
} // namespace

NativePushService& NativePushService::instance()
{
    if (!s_push)
        s_push = new NativePushService();
    return *s_push;
}

void NativePushService::setInstance(NativePushService* service)
{
    s_push = service;
}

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
