/*
 * Holds the process-wide notification and push services behind replaceable instances. A
 * notification is passed to the presenter given at construction, while the push service only
 * counts its sync and unsubscribe calls.
 */
#include "services/neighbours/message_alert_services.h"

namespace {
NotificationService* s_notifications = nullptr;
NativePushService* s_push = nullptr;
} // namespace

NotificationService::NotificationService(Presenter presenter, QObject* parent)
    : QObject(parent), _presenter(std::move(presenter))
{
}

NotificationService& NotificationService::instance()
{
    // Created on first use, unless setInstance supplied one before; this default has no presenter,
    // so its showMessage does nothing.
    if (!s_notifications)
        s_notifications = new NotificationService();
    return *s_notifications;
}

void NotificationService::setInstance(NotificationService* service)
{
    // Only the pointer changes: the previous service is not deleted, and null makes the next
    // instance() create a new one.
    s_notifications = service;
}

QCoro::Task<void> NotificationService::initialize()
{
    _initialized = true;
    co_return;
}

QCoro::Task<void> NotificationService::showMessage(QString title, QString body, qint64 id, QString subtitle)
{
    if (!_presenter)
        co_return;
    const MessageToast toast{std::move(title), std::move(body), id, std::move(subtitle)};
    co_await _presenter(toast);
}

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
